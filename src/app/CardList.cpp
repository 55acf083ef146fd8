/*
 * Serves the card list to Qt views from a vector of TCardRow. Display text becomes a QString only
 * when a cell asks for it; captions and widths come from the fixed column table. Each change goes
 * through a method that emits the matching model signals. SetRows and Clear reset the model,
 * Append inserts, Remove removes, and Replace and RefreshAll signal changed data. Sort reorders
 * under layout signals and moves persistent indexes along. SetIdentifier emits nothing. Row,
 * Replace, SetIdentifier and Remove index Rows directly, so callers pass a row in range.
 */
#include "app/CardList.h"


namespace {

struct TColumn {
    const char *Caption;
    int Width;
};

// Entries follow the column numbers: entry 0 is column 0, and so on.
const TColumn Columns[CardListColumnCount] = {
    {"Общее", 150},  {"Имя", 100},         {"Фамилия", 150}, {"Отчество", 150},
    {"День рождения", 100}, {"День смерти", 100}, {"Пол", 75},
};

} // namespace

TCardListModel::TCardListModel(QObject *parent) : QAbstractTableModel(parent) {}

int TCardListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children in this flat table.
    return parent.isValid() ? 0 : int(Rows.size());
}

int TCardListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : CardListColumnCount;
}

QVariant TCardListModel::data(const QModelIndex &index, int role) const
{
    // Every role but display gives an empty QVariant, as does a row past the end.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(Rows.size()))
        return {};
    const std::string_view text = Rows[std::size_t(index.row())].Text(index.column());
    // The view points into the row's own text, decoded from UTF-8 at draw time.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QVariant TCardListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= CardListColumnCount)
        return {};
    return QString::fromUtf8(Columns[section].Caption);
}

Qt::ItemFlags TCardListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TCardListModel::SetRows(std::vector<TCardRow> rows)
{
    beginResetModel();
    Rows = std::move(rows);
    endResetModel();
}

void TCardListModel::Clear()
{
    SetRows({});
}

int TCardListModel::Append(TCardRow row)
{
    const int at = int(Rows.size());
    // The insertion is announced before push_back and closed after it, as Qt's model protocol
    // requires.
    beginInsertRows({}, at, at);
    Rows.push_back(std::move(row));
    endInsertRows();
    return at;
}

void TCardListModel::Replace(int row, TCardRow content)
{
    Rows[std::size_t(row)] = std::move(content);
    // Covers every column of this one row.
    emit dataChanged(index(row, 0), index(row, CardListColumnCount - 1));
}

void TCardListModel::SetIdentifier(int row, std::string_view identifier)
{
    // old is a reference into Rows, and texts are views into it. renamed must be fully built
    // before Rows[row] is overwritten, because that assignment ends old's content. No dataChanged
    // is emitted.
    const TCardRow &old = Rows[std::size_t(row)];
    std::array<std::string_view, CardListColumnCount> texts;
    for (int column = 0; column < CardListColumnCount; ++column)
        texts[std::size_t(column)] = old.Text(column);
    TCardRow renamed(identifier, texts);
    renamed.BirthdayKey = old.BirthdayKey;
    renamed.ObitKey = old.ObitKey;
    renamed.ListPosition = old.ListPosition;
    Rows[std::size_t(row)] = std::move(renamed);
}

std::vector<std::string> TCardListModel::RefreshAll(const std::string &storagePath)
{
    std::vector<std::string> failures = RefreshCardRows(storagePath, Rows, CardListThreads(Rows.size()));
    // With no rows, index(-1, …) would be invalid, so no signal is sent.
    if (!Rows.empty())
        emit dataChanged(index(0, 0), index(int(Rows.size()) - 1, CardListColumnCount - 1));
    return failures;
}

void TCardListModel::Remove(int row)
{
    beginRemoveRows({}, row, row);
    Rows.erase(Rows.begin() + row);
    endRemoveRows();
}

void TCardListModel::Sort(int column)
{
    // order[i] is the old row that goes to position i. With order {2,0,1}, old row 2 becomes row
    // 0, and newRowOf becomes {1,2,0}.
    const std::vector<int> order = SortedOrder(Rows, column, CardListThreads(Rows.size()));

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<TCardRow> sorted;
    sorted.reserve(Rows.size());
    std::vector<int> newRowOf(Rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Rows keeps moved-from rows until it is replaced two lines down.
        sorted.push_back(std::move(Rows[std::size_t(order[i])]));
        newRowOf[std::size_t(order[i])] = int(i);
    }
    Rows = std::move(sorted);
    // Only the selection and the current row hold persistent indexes: a handful.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before)
        after.push_back(index(newRowOf[std::size_t(old.row())], old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

const char *TCardListModel::ColumnCaption(int column)
{
    // No range check: column must lie within the column table.
    return Columns[column].Caption;
}

int TCardListModel::ColumnWidth(int column)
{
    return Columns[column].Width;
}
