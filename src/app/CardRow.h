// One row of the card list, without widgets: what the list shows for a card
// and the order a header click puts the rows in.
#pragma once

#include "store/CardStore.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int CardListColumnCount = 7;

// Column numbers of the card list.
enum TCardColumn : int {
    ColumnDisplay = 0,
    ColumnName = 1,
    ColumnSurname = 2,
    ColumnPatronymic = 3,
    ColumnBirthday = 4,
    ColumnObit = 5,
    ColumnSex = 6,
};

struct TCardRow {
    std::string Identifier;
    std::array<std::string, CardListColumnCount> Texts;  // UTF-8, one per column
    // The dates as read at the last refresh, as sort keys (see CardDateKey), so
    // that sorting by a date column reads no card.
    std::uint64_t BirthdayKey = 0;
    std::uint64_t ObitKey = 0;
};

// The row a card gives: its identifier, the seven column texts and the dates.
TCardRow MakeCardRow(TPersonRecord record);

// A key that orders card dates exactly as CompareCardDates does: by year, then
// month, then day, unknown parts counting as 0.
std::uint64_t CardDateKey(std::string_view date);

// Byte-wise comparison in which only a..z count as A..Z; every other byte,
// Cyrillic ones included, counts as itself. The shorter text comes first when
// one is the start of the other. Negative, zero or positive.
int CompareCardTexts(std::string_view a, std::string_view b);

// The card list's comparison for a sort column: texts for columns 0 to 3 and
// 6, dates for 4 and 5, equal for any other column (none chosen yet).
int CompareCardRows(int column, const TCardRow &a, const TCardRow &b);

// The row numbers in the order a sort by the column gives: the same order as
// sorting with CompareCardRows (rows that compare equal in any order), but
// fast for 100,000 rows, whose texts lie scattered over memory.
std::vector<int> SortedOrder(const std::vector<TCardRow> &rows, int column);
