/*
 * Serves the card list to Qt views as a flat table: every row lives in Rows, and Shown maps each
 * visible row number to its index in Rows, so a search hides rows without moving them. SetSearch
 * and Sort rebuild Shown between layoutAboutToBeChanged and layoutChanged. Before the rebuild,
 * RowsOfAll records which row of Rows each persistent index stood on; afterwards,
 * MovePersistentIndexes points each index back at that row. Append, Replace and Remove keep Shown
 * in step with Rows by hand.
 */
#include "list/CardList.h"

#include "list/logic/CardSearch.h"

#include <algorithm>
#include <numeric>

namespace {

struct TColumn {
    const char *Caption;
    int Width;
};

// Indexed by column number, the same number data passes to TCardRow::Text; ColumnCaption and
// ColumnWidth read it without a range check.
const TColumn Columns[CardListColumnCount] = {
    {"Общее", 150},  {"Имя", 100},         {"Фамилия", 150}, {"Отчество", 150},
    {"День рождения", 100}, {"День смерти", 100}, {"Пол", 75},
};

} // namespace

TCardListModel::TCardListModel(QObject *parent) : QAbstractTableModel(parent) {}

int TCardListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows and columns.
    return parent.isValid() ? 0 : int(Shown.size());
}

int TCardListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : CardListColumnCount;
}

QVariant TCardListModel::data(const QModelIndex &index, int role) const
{
    // An index past the end of Shown yields an empty variant instead of reading outside Shown.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(Shown.size()))
        return {};
    const std::string_view text = Row(index.row()).Text(index.column());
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
    // Shown is rebuilt from the search in force, so new rows come up already filtered.
    Shown = ShownRows();
    endResetModel();
}

void TCardListModel::Clear()
{
    SetRows({});
}

int TCardListModel::Append(TCardRow row)
{
    // The new row goes at the end of Shown even when the search would hide it, which can leave
    // Shown unsorted. Example: with Shown {0, 3} and 5 rows, the appended Rows index 5 becomes
    // shown row 2.
    const int at = int(Shown.size());
    beginInsertRows({}, at, at);
    Rows.push_back(std::move(row));
    Shown.push_back(int(Rows.size()) - 1);
    endInsertRows();
    return at;
}

void TCardListModel::Replace(int row, TCardRow content)
{
    // row is a shown row number, mapped through Shown; it is not range-checked.
    Rows[std::size_t(Shown[std::size_t(row)])] = std::move(content);
    emit dataChanged(index(row, 0), index(row, CardListColumnCount - 1));
}

void TCardListModel::ReplaceInAll(std::size_t rowOfAll, TCardRow content)
{
    Rows[rowOfAll] = std::move(content);
    // A linear search, and only a row that is shown gets a dataChanged.
    const auto shown = std::find(Shown.begin(), Shown.end(), int(rowOfAll));
    if (shown != Shown.end()) {
        const int row = int(shown - Shown.begin());
        emit dataChanged(index(row, 0), index(row, CardListColumnCount - 1));
    }
}

void TCardListModel::SetIdentifier(std::size_t rowOfAll, std::string_view identifier)
{
    // No signal is emitted, since the header says the row keeps what it shows.
    Rows[rowOfAll].SetIdentifier(identifier);
}

std::vector<std::string> TCardListModel::RefreshAll(const std::string &storagePath)
{
    std::vector<std::string> failures = RefreshCardRows(storagePath, Rows, CardListThreads(Rows.size()));
    if (!Shown.empty())
        emit dataChanged(index(0, 0), index(int(Shown.size()) - 1, CardListColumnCount - 1));
    return failures;
}

void TCardListModel::Remove(int row)
{
    beginRemoveRows({}, row, row);
    const int removed = Shown[std::size_t(row)];
    Rows.erase(Rows.begin() + removed);
    Shown.erase(Shown.begin() + row);
    // Entries of Shown above the erased row of Rows move down by one. Example: Shown {1, 4, 6},
    // removing shown row 1 (Rows 4), leaves {1, 5}.
    for (int &shown : Shown)
        if (shown > removed)
            --shown;
    endRemoveRows();
}

std::vector<int> TCardListModel::ShownRows() const
{
    std::vector<int> shown;
    // With no terms every row is shown, as 0 to size - 1.
    if (terms_.empty()) {
        shown.resize(Rows.size());
        std::iota(shown.begin(), shown.end(), 0);
        return shown;
    }
    for (std::size_t i = 0; i < Rows.size(); ++i)
        if (SearchMatches(Rows[i].SearchText(), terms_))
            shown.push_back(int(i));
    return shown;
}

void TCardListModel::Sort(int column)
{
    // order[i] is the old Rows index that moves to place i.
    const std::vector<int> order = SortedOrder(Rows, column, CardListThreads(Rows.size()));

    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    // Taken while Shown still maps to the old order, so the entries are old Rows indexes.
    std::vector<int> sourceOf = RowsOfAll(before);

    std::vector<TCardRow> sorted;
    sorted.reserve(Rows.size());
    // newRowOf inverts order. Example: order {2, 0, 1} gives newRowOf {1, 2, 0}.
    std::vector<int> newRowOf(Rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(Rows[std::size_t(order[i])]));
        newRowOf[std::size_t(order[i])] = int(i);
    }
    Rows = std::move(sorted);
    // Recomputed from the search, which also puts Shown back in ascending order.
    Shown = ShownRows();
    for (int &source : sourceOf)
        source = newRowOf[std::size_t(source)];
    MovePersistentIndexes(before, sourceOf);
    emit layoutChanged();
}

void TCardListModel::SetSearch(std::string_view typed)
{
    search_ = typed;
    std::vector<TSearchTerm> terms = SearchTerms(typed, ProgramSearchVariants());
    // Unchanged terms need no layout change, though search_ keeps the new text.
    if (terms == terms_)
        return;
    // Typing on at the end of the words only narrows what is shown: then
    // only the rows shown now need to be looked at. A word that became a
    // name of the dictionary brings its other forms, which may show more.
    bool narrowing = !terms_.empty() && terms.size() >= terms_.size();
    for (std::size_t i = 0; narrowing && i < terms_.size(); ++i)
        narrowing = terms[i].Word.starts_with(terms_[i].Word) &&
                    (terms[i].Variants.empty() || terms[i].Variants == terms_[i].Variants);
    terms_ = std::move(terms);

    std::vector<int> shown;
    if (narrowing) {
        for (int row : Shown)
            if (SearchMatches(Rows[std::size_t(row)].SearchText(), terms_))
                shown.push_back(row);
    } else {
        shown = ShownRows();
    }

    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    // Must read the old Shown, so it comes before Shown is replaced.
    const std::vector<int> sourceOf = RowsOfAll(before);
    Shown = std::move(shown);
    MovePersistentIndexes(before, sourceOf);
    emit layoutChanged();
}

std::vector<int> TCardListModel::RowsOfAll(const QModelIndexList &indexes) const
{
    // Only the selection and the current row hold persistent indexes: a handful.
    std::vector<int> rows;
    rows.reserve(std::size_t(indexes.size()));
    for (const QModelIndex &index : indexes)
        rows.push_back(Shown[std::size_t(index.row())]);
    return rows;
}

void TCardListModel::MovePersistentIndexes(const QModelIndexList &before, const std::vector<int> &sourceOf)
{
    // Shown may hold rows appended after the search out of order: look for
    // them from the end, where they are, when the binary search fails.
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int source = sourceOf[std::size_t(i)];
        auto at = std::lower_bound(Shown.begin(), Shown.end(), source);
        if (at == Shown.end() || *at != source)
            at = std::find(Shown.begin(), Shown.end(), source);
        // A row no longer shown gets an invalid index; the column is kept.
        after.push_back(at == Shown.end() ? QModelIndex() : index(int(at - Shown.begin()), before[i].column()));
    }
    changePersistentIndexList(before, after);
}

const char *TCardListModel::ColumnCaption(int column)
{
    return Columns[column].Caption;
}

int TCardListModel::ColumnWidth(int column)
{
    return Columns[column].Width;
}
