#include "app/CardRow.h"

#include <algorithm>
#include <numeric>

namespace {

// The list's text of a name field, which the field holds already when it is
// one plain word; then it is taken over instead of copied.
std::string NameColumnText(std::string &&field)
{
    // Without a comma, a quote, a blank or a control character the comma text
    // is the field itself; start-up meets this for nearly every name.
    const bool plain = std::none_of(field.begin(), field.end(), [](char c) {
        return c == ',' || c == '"' || static_cast<unsigned char>(c) <= ' ';
    });
    if (plain)
        return std::move(field);
    return NameListText(SplitCommaText(field));
}

// Folds only the ASCII small letters; built once.
struct TFoldTable {
    std::array<unsigned char, 256> Byte{};
    constexpr TFoldTable()
    {
        for (int i = 0; i < 256; ++i)
            Byte[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
    }
};

constexpr TFoldTable Fold;

} // namespace

TCardRow MakeCardRow(TPersonRecord record)
{
    TCardRow row;
    row.Texts[ColumnDisplay] = PersonDisplayText(record);
    row.Texts[ColumnBirthday] = CardDateText(record.Birthday);
    row.Texts[ColumnObit] = CardDateText(record.Obit);
    row.Texts[ColumnSex] = SexName(record.Sex);
    row.BirthdayKey = CardDateKey(record.Birthday);
    row.ObitKey = CardDateKey(record.Obit);
    // The record is used up from here on.
    row.Identifier = std::move(record.Identifier);
    row.Texts[ColumnName] = NameColumnText(std::move(record.Name));
    row.Texts[ColumnSurname] = NameColumnText(std::move(record.Surname));
    row.Texts[ColumnPatronymic] = NameColumnText(std::move(record.Patronymic));
    return row;
}

std::uint64_t CardDateKey(std::string_view date)
{
    const TDecodedDate d = DecodeCardDate(date);
    return (std::uint64_t(d.Year) << 32) | (std::uint64_t(d.Month) << 16) | std::uint64_t(d.Day);
}

int CompareCardTexts(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = Fold.Byte[static_cast<unsigned char>(a[i])];
        const unsigned char y = Fold.Byte[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CompareCardRows(int column, const TCardRow &a, const TCardRow &b)
{
    switch (column) {
    case ColumnDisplay:
    case ColumnName:
    case ColumnSurname:
    case ColumnPatronymic:
    case ColumnSex:
        return CompareCardTexts(a.Texts[column], b.Texts[column]);
    case ColumnBirthday:
        return a.BirthdayKey < b.BirthdayKey ? -1 : (a.BirthdayKey > b.BirthdayKey ? 1 : 0);
    case ColumnObit:
        return a.ObitKey < b.ObitKey ? -1 : (a.ObitKey > b.ObitKey ? 1 : 0);
    default:
        return 0;
    }
}

namespace {

// A text column's sort key: the first 16 folded bytes packed big-endian (so
// that comparing the numbers compares the bytes), zeros after the end. Only
// keys that tie and belong to a longer text need the text itself.
struct TTextKey {
    std::uint64_t High = 0;
    std::uint64_t Low = 0;
    std::uint32_t Length = 0;
    int Row = 0;
};

constexpr std::size_t KeyBytes = 16;

TTextKey MakeTextKey(std::string_view text, int row)
{
    TTextKey key;
    key.Length = std::uint32_t(std::min<std::size_t>(text.size(), 0xFFFFFFFFu));
    key.Row = row;
    const std::size_t n = std::min(text.size(), KeyBytes);
    for (std::size_t i = 0; i < KeyBytes; ++i) {
        const std::uint64_t byte = i < n ? Fold.Byte[static_cast<unsigned char>(text[i])] : 0;
        if (i < 8)
            key.High |= byte << (8 * (7 - i));
        else
            key.Low |= byte << (8 * (15 - i));
    }
    return key;
}

} // namespace

std::vector<int> SortedOrder(const std::vector<TCardRow> &rows, int column)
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
        std::sort(keys.begin(), keys.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        for (std::size_t i = 0; i < keys.size(); ++i)
            order[i] = keys[i].second;
        return order;
    }
    if (!textColumn) {
        std::iota(order.begin(), order.end(), 0);
        return order;
    }

    std::vector<TTextKey> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys.push_back(MakeTextKey(rows[i].Texts[std::size_t(column)], int(i)));
    std::sort(keys.begin(), keys.end(), [&](const TTextKey &a, const TTextKey &b) {
        if (a.High != b.High)
            return a.High < b.High;
        if (a.Low != b.Low)
            return a.Low < b.Low;
        // Equal in their first 16 bytes: two texts no longer than that are
        // equal up to the shorter one's end, and the shorter comes first.
        if (a.Length <= KeyBytes && b.Length <= KeyBytes)
            return a.Length < b.Length;
        return CompareCardTexts(rows[std::size_t(a.Row)].Texts[std::size_t(column)],
                                rows[std::size_t(b.Row)].Texts[std::size_t(column)]) < 0;
    });
    for (std::size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].Row;
    return order;
}
