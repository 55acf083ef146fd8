// The card list's model: a vector of rows, converted to QString only when a
// visible cell is drawn, so that 100,000 cards stay cheap to hold and show.
#pragma once

#include "app/CardRow.h"

#include <QAbstractTableModel>
#include <string>
#include <string_view>
#include <vector>

class TCardListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TCardListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const TCardRow &Row(int row) const { return Rows[std::size_t(row)]; }
    int Count() const { return int(Rows.size()); }

    // Replaces every row at once (one model reset, no per-row signals).
    void SetRows(std::vector<TCardRow> rows);
    void Clear();
    // Appends a row at the end; returns its number.
    int Append(TCardRow row);
    // Replaces the content of one row in place.
    void Replace(int row, TCardRow content);
    // Gives the row another identifier and keeps what it shows.
    void SetIdentifier(int row, std::string_view identifier);
    // Reads every row's card again (RefreshCardRows, on as many threads as
    // pay off) and redraws; returns the errors of the cards that could not be
    // read, in row order.
    std::vector<std::string> RefreshAll(const std::string &storagePath);
    void Remove(int row);
    // Sorts ascending by the column; selection and current row follow their rows.
    void Sort(int column);

    // The captions and widths of the seven columns.
    static const char *ColumnCaption(int column);
    static int ColumnWidth(int column);

private:
    std::vector<TCardRow> Rows;
};
