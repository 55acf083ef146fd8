#include "list/logic/CardRow.h"

#include "list/logic/CardSearch.h"
#include "store/CardDate.h"
#include "store/CardStore.h"
#include "store/Collation.h"
#include "store/CommaText.h"
#include "store/DisplayText.h"
#include "store/StorageScan.h"
#include "store/StoreError.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <system_error>
#include <thread>

namespace {

// Appends the list's text of a name field: NameListText of the field split
// as comma text. A field without a comma, a quote, a blank or a control
// character is its own single item, so it is shown as it is without
// splitting; start-up meets this for nearly every name.
void AppendNameColumnText(std::string &out, std::string_view field)
{
    const bool plain = std::none_of(field.begin(), field.end(), [](char c) {
        return c == ',' || c == '"' || static_cast<unsigned char>(c) <= ' ';
    });
    if (plain)
        out += field;
    else
        out += NameListText(SplitCommaText(field));
}

// What a search finds in a card's details: the places and the values of
// occupations, estates and titles, and every citation's one-line text (the
// archival cipher).
void AppendDetailsSearch(std::string &out, const TCardDetails &details)
{
    const auto add = [&out](std::string_view text) {
        if (!text.empty()) {
            AppendSearchFolded(out, text);
            out += '\n';
        }
    };
    const auto cite = [&](const std::vector<TCitation> &citations) {
        for (const TCitation &c : citations)
            add(CitationText(details, c));
    };
    for (const TEvent &e : details.Events) {
        add(e.Place);
        if (e.Kind == TEventKind::Occupation || e.Kind == TEventKind::Estate || e.Kind == TEventKind::Title)
            add(e.Description);
        cite(e.Citations);
    }
    cite(details.Citations);
    for (const TNameDetails &n : details.Names)
        cite(n.Citations);
    for (const TRelationDetails &r : details.Relations)
        cite(r.Citations);
}

const std::string DetailsFileName(CardDetailsFileName);

// The card's details, or none when it has no file or it cannot be read (the
// list shows the card all the same).
bool ReadDetailsQuietly(const std::string &storagePath, const std::string &identifier, TCardDetails &details)
{
    try {
        details = ReadCardDetails(storagePath, identifier);
        return true;
    } catch (const TStoreError &) {
        return false;
    }
}

} // namespace

TCardRow::TCardRow(std::string identifier, std::uint32_t listPosition)
    : ListPosition(listPosition), Packed(std::move(identifier))
{
    Ends.fill(std::uint32_t(Packed.size()));
}

TCardRow::TCardRow(std::string_view identifier, const std::array<std::string_view, CardListColumnCount> &texts)
{
    Packed = identifier;
    Ends[0] = std::uint32_t(Packed.size());
    for (std::size_t column = 0; column < texts.size(); ++column) {
        Packed += texts[column];
        Ends[column + 1] = std::uint32_t(Packed.size());
    }
    for (int column = ColumnName; column < CardListColumnCount; ++column) {
        AppendSearchFolded(Search, Text(column));
        Search += '\n';
    }
}

void TCardRow::SetIdentifier(std::string_view identifier)
{
    std::string packed(identifier);
    packed.append(Packed, Ends[0], std::string::npos);
    const std::uint32_t shift = std::uint32_t(identifier.size()) - Ends[0];
    for (std::uint32_t &end : Ends)
        end += shift;  // unsigned wrap-around gives the right sum when it is shorter
    Packed = std::move(packed);
}

void FillCardRow(TCardRow &row, const TPersonRecord &record, const TCardDetails *details)
{
    // The identifier and the texts are put one after the other in this
    // thread's buffer, which keeps its capacity from row to row, and copied
    // into the row at once (the row stays whole if anything fails before).
    thread_local std::string buffer;
    buffer.assign(record.Identifier);
    std::array<std::uint32_t, 1 + CardListColumnCount> ends;
    std::size_t piece = 0;
    auto end = [&] { ends[piece++] = std::uint32_t(buffer.size()); };
    end();
    AppendPersonDisplayText(buffer, record);
    end();
    AppendNameColumnText(buffer, record.Name);
    end();
    AppendNameColumnText(buffer, record.Surname);
    end();
    AppendNameColumnText(buffer, record.Patronymic);
    end();
    AppendCardDateValueText(buffer, record.Birthday, record.BirthdayDate);
    end();
    AppendCardDateValueText(buffer, record.Obit, record.ObitDate);
    end();
    buffer += SexName(record.Sex);
    end();
    row.Packed.assign(buffer);
    row.Ends = ends;
    // The raw name fields hold every variant, where the columns show two at most.
    row.Search.clear();
    for (std::string_view text : {std::string_view(record.Surname), std::string_view(record.Name),
                                  std::string_view(record.Patronymic), row.Text(ColumnBirthday),
                                  row.Text(ColumnObit), row.Text(ColumnSex)}) {
        AppendSearchFolded(row.Search, text);
        row.Search += '\n';
    }
    // The wording of a date ("в 1858 г. 32 лет") is found as well; only a
    // date kept beside the card's plain one has any.
    for (const auto &[date, kept] : {std::pair{std::string_view(record.Birthday), std::string_view(record.BirthdayDate)},
                                     std::pair{std::string_view(record.Obit), std::string_view(record.ObitDate)}}) {
        if (kept.empty())
            continue;
        const TDateValue value = CardDateValue(date, kept);
        if (!value.Text.empty()) {
            AppendSearchFolded(row.Search, value.Text);
            row.Search += '\n';
        }
    }
    if (details)
        AppendDetailsSearch(row.Search, *details);
    row.BirthdayKey = CardDateValueSortKey(record.Birthday, record.BirthdayDate);
    row.ObitKey = CardDateValueSortKey(record.Obit, record.ObitDate);
}

TCardRow MakeCardRow(const TPersonRecord &record, const TCardDetails *details)
{
    TCardRow row;
    FillCardRow(row, record, details);
    return row;
}

TCardRow MakeCardRow(const std::string &storagePath, const TPersonRecord &record)
{
    TCardDetails details;
    const bool read = ReadDetailsQuietly(storagePath, record.Identifier, details);
    return MakeCardRow(record, read ? &details : nullptr);
}

std::vector<std::string> RefreshCardRows(const std::string &storagePath, std::vector<TCardRow> &rows,
                                         unsigned threads)
{
    // After a sort the rows stand in another order than the listing's, and
    // reading the cards in that order would cost the system more.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> listed(rows.size());  // position, row
    for (std::size_t i = 0; i < rows.size(); ++i)
        listed[i] = {rows[i].ListPosition, std::uint32_t(i)};
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> names;
    names.reserve(rows.size());
    for (const auto &[position, row] : listed)
        names.emplace_back(rows[row].Identifier());

    TScanOptions options;
    options.Fields = TPersonFields::Shown;
    options.Threads = threads;
    TStorageScan scan(storagePath, names, std::move(options));
    // A card that cannot be read gives a blank row.
    std::vector<std::vector<std::pair<std::size_t, std::string>>> failures(scan.Threads());  // row, error text
    scan.Run([&](TScannedCard &card) {
        const std::size_t row = listed[card.Index].second;
        if (!card.Error.empty())
            failures[card.Worker].emplace_back(row, card.Error);
        // Most cards have no details file: a failed open is all they cost.
        TCardDetails details;
        bool withDetails = false;
        try {
            std::string text;
            withDetails = card.ReadFile(DetailsFileName.c_str(), text);
            if (withDetails)
                details = ParseCardDetails(text);
        } catch (const TStoreError &) {
            // A details file that cannot be read adds nothing to the search.
        }
        FillCardRow(rows[row], card.Record, withDetails ? &details : nullptr);
    });

    std::vector<std::pair<std::size_t, std::string>> failed;
    for (auto &some : failures)
        std::move(some.begin(), some.end(), std::back_inserter(failed));
    std::sort(failed.begin(), failed.end());
    std::vector<std::string> texts;
    texts.reserve(failed.size());
    for (auto &[row, text] : failed)
        texts.push_back(std::move(text));
    return texts;
}

unsigned CardListThreads(std::size_t rowCount)
{
    return ScanThreads(rowCount);
}

int CompareCardTexts(std::string_view a, std::string_view b)
{
    return CompareCollated(a, b);
}

int CompareCardRows(int column, const TCardRow &a, const TCardRow &b)
{
    switch (column) {
    case ColumnDisplay:
    case ColumnName:
    case ColumnSurname:
    case ColumnPatronymic:
    case ColumnSex:
        return CompareCardTexts(a.Text(column), b.Text(column));
    case ColumnBirthday:
        return a.BirthdayKey < b.BirthdayKey ? -1 : (a.BirthdayKey > b.BirthdayKey ? 1 : 0);
    case ColumnObit:
        return a.ObitKey < b.ObitKey ? -1 : (a.ObitKey > b.ObitKey ? 1 : 0);
    default:
        return 0;
    }
}

namespace {

// A text column's sort key: its start in the collation's order, and where
// the text lies, for the keys that tie.
struct TTextKey {
    TCollationKey Start;
    std::string_view Text;
    int Row = 0;
};

TTextKey MakeTextKey(std::string_view text, int row)
{
    return {CollationKey(text), text, row};
}

// Rows that compare equal: by identifier, so that sorting again, or after a
// reload, gives the same order.
bool IdentifierLess(const std::vector<TCardRow> &rows, int a, int b)
{
    return rows[std::size_t(a)].Identifier() < rows[std::size_t(b)].Identifier();
}

// -1, 0 or 1 as the column texts of the keys compare.
int CompareTextKeys(const TTextKey &a, const TTextKey &b)
{
    if (a.Start.High != b.Start.High)
        return a.Start.High < b.Start.High ? -1 : 1;
    if (a.Start.Low != b.Start.Low)
        return a.Start.Low < b.Start.Low ? -1 : 1;
    return CompareCollated(a.Text, b.Text);
}

// Sorts the keys; with more than one thread, each half on a thread of its
// own, then one merge.
template <class TKey, class TLess>
void SortKeys(std::vector<TKey> &keys, TLess less, unsigned threads)
{
    const auto middle = keys.begin() + std::ptrdiff_t(keys.size() / 2);
    std::thread helper;
    if (threads > 1) {
        try {
            helper = std::thread([&] { std::sort(middle, keys.end(), less); });
        } catch (const std::system_error &) {
            // No thread to be had: all on this one.
        }
    }
    if (!helper.joinable()) {
        std::sort(keys.begin(), keys.end(), less);
        return;
    }
    std::sort(keys.begin(), middle, less);
    helper.join();
    std::inplace_merge(keys.begin(), middle, keys.end(), less);
}

} // namespace

std::vector<int> SortedOrder(const std::vector<TCardRow> &rows, int column, unsigned threads)
{
    std::vector<int> order(rows.size());
    const bool textColumn = column == ColumnDisplay || column == ColumnName || column == ColumnSurname ||
                            column == ColumnPatronymic || column == ColumnSex;
    if (column == ColumnBirthday || column == ColumnObit) {
        // The keys side by side: sorting them touches no row.
        std::vector<std::pair<std::uint64_t, int>> keys;
        keys.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            keys.emplace_back(column == ColumnBirthday ? rows[i].BirthdayKey : rows[i].ObitKey, int(i));
        SortKeys(
            keys,
            [&rows](const auto &a, const auto &b) {
                return a.first != b.first ? a.first < b.first : IdentifierLess(rows, a.second, b.second);
            },
            threads);
        for (std::size_t i = 0; i < keys.size(); ++i)
            order[i] = keys[i].second;
        return order;
    }
    if (!textColumn) {
        // No sort column: the order stays as it is.
        std::iota(order.begin(), order.end(), 0);
        return order;
    }

    std::vector<TTextKey> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys.push_back(MakeTextKey(rows[i].Text(column), int(i)));
    SortKeys(
        keys,
        [&rows](const TTextKey &a, const TTextKey &b) {
            const int compared = CompareTextKeys(a, b);
            return compared != 0 ? compared < 0 : IdentifierLess(rows, a.Row, b.Row);
        },
        threads);
    for (std::size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].Row;
    return order;
}
