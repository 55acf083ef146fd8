// The card list's model: a vector of rows, converted to QString only when a
// visible cell is drawn, so that 100,000 cards stay cheap to hold and show.
#pragma once

#include "list/logic/CardRow.h"
#include "list/logic/CardSearch.h"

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

    // Rows are numbered as shown: a search may hide some of them (see SetSearch).
    const TCardRow &Row(int row) const { return Rows[std::size_t(Shown[std::size_t(row)])]; }
    int Count() const { return int(Shown.size()); }
    // Every row, the hidden ones too, in the list's order.
    const std::vector<TCardRow> &AllRows() const { return Rows; }
    int TotalCount() const { return int(Rows.size()); }

    // Replaces every row at once (one model reset, no per-row signals); the
    // search in force decides which are shown.
    void SetRows(std::vector<TCardRow> rows);
    void Clear();
    // Appends a row at the end and shows it, whatever the search; returns its number.
    int Append(TCardRow row);
    // Replaces the content of one row in place; it stays shown.
    void Replace(int row, TCardRow content);
    // Replaces the content of a row of AllRows, shown or not.
    void ReplaceInAll(std::size_t rowOfAll, TCardRow content);
    // Gives a row of AllRows another identifier and keeps what it shows.
    void SetIdentifier(std::size_t rowOfAll, std::string_view identifier);
    // Reads every row's card again (RefreshCardRows, on as many threads as
    // pay off) and redraws; returns the errors of the cards that could not be
    // read, in row order.
    std::vector<std::string> RefreshAll(const std::string &storagePath);
    void Remove(int row);
    // Sorts ascending by the column, rows that compare equal by identifier,
    // and applies the search again; selection and current row follow their rows.
    void Sort(int column);
    // Shows only the rows in which every word of the typed text starts a word
    // of their texts (CardSearch.h); an empty text shows every row. The
    // selection and the current row stay on their rows while these are shown.
    void SetSearch(std::string_view typed);
    const std::string &Search() const { return search_; }

    // The captions and widths of the seven columns.
    static const char *ColumnCaption(int column);
    static int ColumnWidth(int column);

private:
    // The rows of Rows the shown rows of the indexes are.
    std::vector<int> RowsOfAll(const QModelIndexList &indexes) const;
    // Points the persistent indexes at the rows of Rows they stood on, or
    // nowhere when these are no longer shown.
    void MovePersistentIndexes(const QModelIndexList &before, const std::vector<int> &sourceOf);
    // The rows the search lets through, in order.
    std::vector<int> ShownRows() const;

    std::vector<TCardRow> Rows;
    std::vector<int> Shown;  // the row of Rows each shown row is
    std::string search_;
    std::vector<TSearchTerm> terms_;
};
