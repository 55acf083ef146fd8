#include "app/CardRow.h"

#include <algorithm>

namespace {

std::string NameColumnText(std::string_view field)
{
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

TCardRow MakeCardRow(const TPersonRecord &record)
{
    TCardRow row;
    row.Identifier = record.Identifier;
    row.Texts[ColumnDisplay] = PersonDisplayText(record);
    row.Texts[ColumnName] = NameColumnText(record.Name);
    row.Texts[ColumnSurname] = NameColumnText(record.Surname);
    row.Texts[ColumnPatronymic] = NameColumnText(record.Patronymic);
    row.Texts[ColumnBirthday] = CardDateText(record.Birthday);
    row.Texts[ColumnObit] = CardDateText(record.Obit);
    row.Texts[ColumnSex] = SexName(record.Sex);
    row.BirthdayKey = CardDateKey(record.Birthday);
    row.ObitKey = CardDateKey(record.Obit);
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
