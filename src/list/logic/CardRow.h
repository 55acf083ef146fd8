// One row of the card list, without widgets: what the list shows for a card,
// reading the cards of many rows, and the order a header click puts them in.
#pragma once

#include "store/CardDetails.h"
#include "store/CardStore.h"
#include "store/DateValue.h"

#include <array>
#include <cstddef>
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

class TCardRow {
public:
    TCardRow() = default;
    // A row holding only the identifier, every text empty.
    explicit TCardRow(std::string identifier, std::uint32_t listPosition = 0);
    // A row holding the identifier and the seven texts.
    TCardRow(std::string_view identifier, const std::array<std::string_view, CardListColumnCount> &texts);

    std::string_view Identifier() const { return Piece(0); }
    // The column's text, UTF-8.
    std::string_view Text(int column) const { return Piece(std::size_t(column) + 1); }
    // What a search looks through (see CardSearch.h): every variant of the
    // names, the texts of the dates and the sex, and the places, occupations
    // and archive ciphers of the card's events, folded at the last refresh.
    std::string_view SearchText() const { return Search; }
    // Names another card folder and keeps everything the row shows.
    void SetIdentifier(std::string_view identifier);

    // The dates as read at the last refresh, as sort keys by the true day
    // (see DateSortKey), so that sorting by a date column reads no card.
    std::uint64_t BirthdayKey = 0;
    std::uint64_t ObitKey = 0;
    // The card folder's place in the storage folder's listing when the list
    // was loaded (0 for rows added since): RefreshCardRows reads the cards in
    // this order, the one in which the system lists, reads and caches them,
    // and so the fastest. Not part of what the row shows, and so not compared.
    std::uint32_t ListPosition = 0;

    bool operator==(const TCardRow &other) const
    {
        return Packed == other.Packed && Ends == other.Ends && BirthdayKey == other.BirthdayKey &&
               ObitKey == other.ObitKey && Search == other.Search;
    }

private:
    friend void FillCardRow(TCardRow &row, const TPersonRecord &record, const TCardDetails *details);

    std::string_view Piece(std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : Ends[i - 1];
        return std::string_view(Packed).substr(begin, Ends[i] - begin);
    }

    // The identifier and the seven texts back to back: one allocation per row,
    // which a refresh of the row reuses, and a row that is cheap to move.
    std::string Packed;
    std::array<std::uint32_t, 1 + CardListColumnCount> Ends{};
    std::string Search;
};

// Sets the row's identifier, its seven column texts and its dates from the
// record. Uses only the fields that TPersonFields::Shown reads.
// The details, when given, add what a search finds in them.
void FillCardRow(TCardRow &row, const TPersonRecord &record, const TCardDetails *details = nullptr);
// The row a card gives.
TCardRow MakeCardRow(const TPersonRecord &record, const TCardDetails *details = nullptr);
// The same with the card's details read from the storage folder (a file that
// cannot be read adds nothing).
TCardRow MakeCardRow(const std::string &storagePath, const TPersonRecord &record);

// Reads every row's card again and fills the row from it: for each row, the
// record LoadPerson gives for the identifier the row holds, and its details. A card that cannot
// be read gives a blank row that keeps its identifier, and the error's text is
// returned, in row order. The cards are read in the order of ListPosition by
// one scan of the storage folder (StorageScan.h) on `threads` threads; the
// rows come out the same for any number. Any other exception is thrown again
// once every thread has ended.
std::vector<std::string> RefreshCardRows(const std::string &storagePath, std::vector<TCardRow> &rows,
                                         unsigned threads);
// The threads worth using to read or sort that many rows: one per processor
// the program may run on, fewer for short lists.
unsigned CardListThreads(std::size_t rowCount);

// The card list's order of texts: CompareCollated (Russian order, Ё with Е,
// capitals with small letters). Negative, zero or positive.
int CompareCardTexts(std::string_view a, std::string_view b);

// The card list's comparison for a sort column: texts for columns 0 to 3 and
// 6, dates for 4 and 5, equal for any other column (none chosen yet).
int CompareCardRows(int column, const TCardRow &a, const TCardRow &b);

// The row numbers in the order a sort by the column gives: the same order as
// sorting with CompareCardRows, rows that compare equal by identifier, but
// fast for 100,000 rows, whose texts lie scattered over memory. With more
// than one thread the two halves are sorted at once.
std::vector<int> SortedOrder(const std::vector<TCardRow> &rows, int column, unsigned threads = 1);
