/*
 * Tests the card list's row logic: the text order used for sorting, the per-column row comparison
 * and SortedOrder built on it, the filling of rows from person records, and RefreshCardRows
 * reading a folder of cards on several threads. Helpers build records (Person, TrickyRecord),
 * write a storage of cards into a test folder, and read it one card at a time to give the rows and
 * errors the threaded reads must match. Shuffles use fixed seeds, so every run sees the same input
 * while no test can pass merely by keeping the input order.
 */
#include "list/logic/CardRow.h"
#include "store/DateValue.h"
#include "common/TestFolder.h"
#include "store/CardDate.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/CodePage.h"
#include "store/CommaText.h"
#include "store/DisplayText.h"
#include "store/StoreError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>
#include <regex>
#include <vector>

namespace {

// Gives -1, 0 or 1, since the comparisons promise only a sign: Sign(-42) is 0 - 1 = -1.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

struct TTextCase {
    const char *A;
    const char *B;
    int Expected;  // sign of CompareCardTexts(A, B)
};

class CompareCardTextsTest : public testing::TestWithParam<TTextCase> {};

TEST_P(CompareCardTextsTest, OrdersAsRussianReadersDo)
{
    const TTextCase &c = GetParam();
    EXPECT_EQ(Sign(CompareCardTexts(c.A, c.B)), c.Expected) << c.A << " / " << c.B;
    // The swapped pair must give the opposite sign; a comparison that put each text first would
    // break the strict order std::sort needs.
    EXPECT_EQ(Sign(CompareCardTexts(c.B, c.A)), -c.Expected) << c.B << " / " << c.A;
}

// Case counts only when texts otherwise tie, so "Я" comes after "а": Я is the last letter whatever
// its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareCardTextsTest,
    testing::Values(
        // Ё with Е, inside the alphabet; small letters with capitals.
        TTextCase{"Абрамов", "Ёжикова", -1}, TTextCase{"Ёжикова", "Ежов", -1}, TTextCase{"Ежов", "Ёлкин", -1},
        TTextCase{"ёлка", "Жуков", -1}, TTextCase{"Я", "а", 1}, TTextCase{"яма", "Ёж", 1},
        TTextCase{"иванов", "Иванова", -1}, TTextCase{"smith", "SMITHS", -1}, TTextCase{"Ab", "abc", -1},
        TTextCase{"abd", "ABC", 1},
        // Texts equal but for Ё and case: Е before Ё, then capitals first, then the bytes.
        TTextCase{"Елкин", "Ёлкин", -1}, TTextCase{"ёлкин", "Елкин", 1}, TTextCase{"Иванов", "иванов", -1},
        TTextCase{"Smith", "smith", -1}, TTextCase{"", "", 0}, TTextCase{"Ёж", "Ёж", 0},
        // Signs and digits before letters, Cyrillic before Latin, any other letter after both.
        TTextCase{"", "a", -1}, TTextCase{"1812", "Август", -1}, TTextCase{"[x", "z", -1}, TTextCase{"_", "a", -1},
        TTextCase{"Яков", "Adams", -1}, TTextCase{"Zorn", "Ørsted", -1}, TTextCase{"Ярцев", "Їжак", -1},
        // Bytes that are no UTF-8 after every letter, and equal only to themselves.
        TTextCase{"я", "\xFF", -1}, TTextCase{"\xFE", "\xFF", -1}));

// The identifier holds both dates, so each row in a test is told apart and the expected order can
// be read back by identifier.
TPersonRecord Person(const char *birthday, const char *obit = "00.00.0000")
{
    TPersonRecord record;
    record.Identifier = std::string("card ") + birthday + " " + obit;
    // A card date, or a date's text form (a Julian day, "около").
    SetBirthValue(record, ParseDateValue(birthday).value_or(PlainDateValue(birthday)));
    // The death date gets the same fallback as the birth date: text that is no card date is kept
    // as a plain date value.
    SetDeathValue(record, ParseDateValue(obit).value_or(PlainDateValue(obit)));
    return record;
}

// Sorts the rows by the column and returns their identifiers.
std::vector<std::string> SortedIdentifiers(std::vector<TCardRow> rows, int column)
{
    // The seed is fixed, so a failing run repeats.
    std::mt19937 shuffle(7);
    std::shuffle(rows.begin(), rows.end(), shuffle);
    // CompareCardRows gives a three-way result; "< 0" turns it into the less-than std::sort
    // expects.
    std::sort(rows.begin(), rows.end(),
              [column](const TCardRow &a, const TCardRow &b) { return CompareCardRows(column, a, b) < 0; });
    std::vector<std::string> identifiers;
    for (const TCardRow &row : rows)
        identifiers.push_back(std::string(row.Identifier()));
    return identifiers;
}

// Unknown parts count as smaller than any known one: 00.00.0000 comes first, then 00.00.1950,
// 00.03.1950 and 12.03.1950.
TEST(CompareCardRowsTest, DateColumnsOrderByYearMonthDayWithUnknownPartsFirst)
{
    const std::vector<const char *> ascending{"00.00.0000", "00.00.1950", "00.03.1950", "12.03.1950",
                                              "01.01.1951", "00.00.2001"};
    std::vector<TCardRow> byBirth, byObit;
    std::vector<std::string> expectedBirth, expectedObit;
    for (const char *date : ascending) {
        byBirth.push_back(MakeCardRow(Person(date)));
        expectedBirth.push_back(std::string(byBirth.back().Identifier()));
        // The death column must look at the death date only.
        byObit.push_back(MakeCardRow(Person("31.12.1999", date)));
        expectedObit.push_back(std::string(byObit.back().Identifier()));
    }
    EXPECT_EQ(SortedIdentifiers(byBirth, ColumnBirthday), expectedBirth);
    EXPECT_EQ(SortedIdentifiers(byObit, ColumnObit), expectedObit);
}

// Dates sort by the day they were: a Julian 1 January 1900 is 13 January.
TEST(CompareCardRowsTest, DateColumnsOrderByTheTrueDay)
{
    // JULIAN 01.01.1900 is 13 January, so it falls between 10.01 and 14.01; JULIAN 29.02.1900
    // falls before 14.03. BEF and ABT of a year come before the bare year, and AFT 00.04 comes
    // last.
    const std::vector<const char *> ascending{"BEF 00.00.1900",    "ABT 00.00.1900", "00.00.1900",
                                              "10.01.1900",        "JULIAN 01.01.1900", "14.01.1900",
                                              "JULIAN 29.02.1900", "14.03.1900",      "AFT 00.04.1900"};
    std::vector<TCardRow> rows;
    std::vector<std::string> expected;
    for (const char *date : ascending) {
        rows.push_back(MakeCardRow(Person(date)));
        expected.push_back(std::string(rows.back().Identifier()));
    }
    EXPECT_EQ(SortedIdentifiers(rows, ColumnBirthday), expected);
    // SortedIdentifiers sorts a copy, so rows is still in input order and rows[4] is the Julian
    // date, shown with its Gregorian day in parentheses.
    EXPECT_EQ(rows[4].Text(ColumnBirthday), "1 (13) января 1900");
    EXPECT_EQ(rows[1].Text(ColumnBirthday), "около 1900");
}

TEST(CompareCardRowsTest, DateColumnsCompareNumbersNotDisplayTexts)
{
    // By display text "Декабрь 1950 года" would come before "Март 1950 года".
    const TCardRow march = MakeCardRow(Person("00.03.1950"));
    const TCardRow december = MakeCardRow(Person("00.12.1950"));
    EXPECT_LT(CompareCardRows(ColumnBirthday, march, december), 0);
    // Equal dates compare equal, however the display texts are made.
    EXPECT_EQ(CompareCardRows(ColumnBirthday, march, MakeCardRow(Person("00.03.1950"))), 0);
}

// Each record is given a later date but an earlier or later text, so a column that fell back to
// dates would give the wrong sign.
TEST(CompareCardRowsTest, TextColumnsUseTheirOwnTextAndNoColumnMeansEqual)
{
    TPersonRecord a = Person("00.00.1900");
    a.Name = "Борис";
    a.Surname = "Яковлев";
    // Sex 2 shows as "Женский", which sorts before "Мужской".
    a.Sex = 2;
    TPersonRecord b = Person("00.00.1800");
    b.Name = "Анна";
    b.Surname = "Абрамов";
    b.Sex = 1;
    const TCardRow rowA = MakeCardRow(a), rowB = MakeCardRow(b);
    EXPECT_GT(CompareCardRows(ColumnName, rowA, rowB), 0);
    EXPECT_GT(CompareCardRows(ColumnSurname, rowA, rowB), 0);
    EXPECT_GT(CompareCardRows(ColumnDisplay, rowA, rowB), 0);
    EXPECT_LT(CompareCardRows(ColumnSex, rowA, rowB), 0);  // "Женский" before "Мужской"
    // Indexes that name no column leave every pair tied.
    for (int column : {-1, 7, 100})
        EXPECT_EQ(CompareCardRows(column, rowA, rowB), 0) << column;
}

// SortedOrder must return a permutation of the row indexes in the order CompareCardRows gives, for
// every column and on one or two threads.
TEST(SortedOrderTest, GivesTheOrderOfTheComparisonForEveryColumn)
{
    // Texts that tie in their first 16 bytes, differ only after them, differ
    // only in letter case or length, hold NUL bytes, or are empty.
    const std::string base = "Константинов";  // 24 bytes
    // 40 copies of each surname give many ties, so the identifier tie-break is exercised on every
    // column.
    const std::vector<std::string> texts{
        "", "a", "A", "ab", "AB\0", std::string("AB\0", 3) + "x", "abcdefghijklmnop", "ABCDEFGHIJKLMNOP",
        "abcdefghijklmnopq", "abcdefghijklmnoq", "abcdefghijklmno", base, base + "а", base + "ич",
        base.substr(0, 16), base.substr(0, 15), base.substr(0, 17), "Ёж", "яма", "ёлка", "zz", "[x", "_y",
        std::string(20, 'z'), std::string(20, 'Z') + "a", std::string("\0\0", 2),
        std::string("ab") + std::string(14, '\0') + "cd"};  // the key of "ab", and longer
    const std::vector<const char *> dates{"00.00.0000", "00.00.1950", "00.03.1950", "12.03.1950", "01.01.1951"};
    std::vector<TCardRow> rows;
    std::mt19937 random(3);
    for (int copy = 0; copy < 40; ++copy)
        for (const std::string &text : texts) {
            std::array<std::string_view, CardListColumnCount> cells;
            for (std::string_view &cell : cells)
                cell = texts[random() % texts.size()];
            cells[ColumnSurname] = text;
            // The identifier is the row's index in decimal; ties are checked by comparing these
            // strings, so "10" comes before "9".
            TCardRow row(std::to_string(rows.size()), cells);
            // The row is built from cell texts alone, so the date sort keys are set directly from
            // card dates.
            row.BirthdayKey = CardDateSortKey(dates[random() % dates.size()]);
            row.ObitKey = CardDateSortKey(dates[random() % dates.size()]);
            rows.push_back(row);
        }
    // Shuffled so the rows are not already in any column's order.
    std::shuffle(rows.begin(), rows.end(), random);

    for (unsigned threads : {1u, 2u})
        for (int column = -1; column <= CardListColumnCount; ++column) {
            std::vector<int> order = SortedOrder(rows, column, threads);
            ASSERT_EQ(order.size(), rows.size());
            for (std::size_t i = 1; i < order.size(); ++i) {
                const TCardRow &before = rows[std::size_t(order[i - 1])], &after = rows[std::size_t(order[i])];
                const int compared = CompareCardRows(column, before, after);
                ASSERT_LE(compared, 0) << "column " << column << " at " << i << " on " << threads << " threads";
                // Ties keep one order, by identifier, so that a sort again does not shuffle them.
                if (compared == 0 && column >= 0 && column < CardListColumnCount) {
                    ASSERT_LT(before.Identifier(), after.Identifier()) << "column " << column << " at " << i;
                }
            }
            // Once sorted, the indexes must be exactly 0 to n-1, so each row appears once.
            std::sort(order.begin(), order.end());
            for (std::size_t i = 0; i < order.size(); ++i)
                ASSERT_EQ(order[i], int(i));
        }
}

TEST(MakeCardRowTest, NameColumnsShowTheFieldSplitAsCommaText)
{
    // The last item of the split list is shown first and the earlier ones in parentheses: "Анна,"
    // splits into "Анна" and an empty item, giving " (Анна)"; quotes keep "Анна Мария" as one
    // item; a tab splits like a blank.
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},
        {"Анна", "Анна"},
        {" Анна ", "Анна"},
        {"Анна,", " (Анна)"},
        {"\"Анна Мария\",Маша", "Маша (Анна Мария)"},
        {"a\tb", "b (a)"},
    };
    for (const auto &[field, shown] : cases) {
        TPersonRecord record;
        record.Name = field;
        EXPECT_EQ(MakeCardRow(record).Text(ColumnName), shown) << field;
    }
}

TEST(MakeCardRowTest, FillsEveryColumnFromTheRecord)
{
    TPersonRecord record;
    record.Identifier = "240305-140709";
    record.Name = "Анна Мария";  // a blank outside quotes splits the list too
    record.Surname = "Иванова,Петрова";
    record.Patronymic = "Сергеевна";
    record.Birthday = "00.03.1950";
    // The month and day are known but the year is 0000.
    record.Obit = "15.03.0000";
    record.Sex = 2;
    const TCardRow row = MakeCardRow(record);
    EXPECT_EQ(row.Identifier(), "240305-140709");
    EXPECT_EQ(row.Text(ColumnDisplay), PersonDisplayText(record));
    // "Анна Мария" splits at the blank into "Анна" and "Мария", so the last, "Мария", is shown
    // first.
    EXPECT_EQ(row.Text(ColumnName), "Мария (Анна)");
    EXPECT_EQ(row.Text(ColumnSurname), "Петрова (Иванова)");
    EXPECT_EQ(row.Text(ColumnPatronymic), "Сергеевна");
    EXPECT_EQ(row.Text(ColumnBirthday), "Март 1950 года");
    EXPECT_EQ(row.Text(ColumnObit), "");  // the year is not stated
    EXPECT_EQ(row.Text(ColumnSex), "Женский");
}

// Names, dates and sexes that take every path of the display rules.
const std::vector<std::string> TrickyNames{"", "Анна", " Анна ", "Анна,", "\"Анна Мария\",Маша", "a\tb",
                                           "Иванова,Петрова,Сидорова", "\"\"", ",", std::string(40, 'x')};
// Besides good dates: an empty text, 31 February, month 13, a date with no year and text that is
// no date.
const std::vector<std::string> TrickyDates{"00.00.0000", "", "00.00.1950", "00.03.1950", "12.03.1950",
                                           "31.02.1950", "15.03.0000", "00.13.1950", "garbage"};
// 5 and -1 are outside the values the other tests use.
const std::vector<int> TrickySexes{0, 1, 2, 5, -1};

// The i-th of many different tricky records.
TPersonRecord TrickyRecord(std::size_t i)
{
    TPersonRecord record;
    record.Identifier = "card " + std::to_string(i);
    // Each field steps through its list at its own rate (i, i/3, i/7, i/5, i/2), so 400 records
    // mix the values in many combinations.
    record.Name = TrickyNames[i % TrickyNames.size()];
    record.Surname = TrickyNames[(i / 3) % TrickyNames.size()];
    record.Patronymic = TrickyNames[(i / 7) % TrickyNames.size()];
    record.Birthday = TrickyDates[i % TrickyDates.size()];
    record.Obit = TrickyDates[(i / 5) % TrickyDates.size()];
    record.Sex = TrickySexes[(i / 2) % TrickySexes.size()];
    return record;
}

TEST(MakeCardRowTest, TextsAreThoseOfTheDisplayRulesAlsoInAUsedRow)
{
    // One row is refilled for all 400 records, so FillCardRow must replace every text of the
    // record before, including when a long text is followed by an empty one.
    TCardRow used;
    for (std::size_t i = 0; i < 400; ++i) {
        const TPersonRecord record = TrickyRecord(i);
        FillCardRow(used, record);  // over the texts of the record before
        EXPECT_EQ(used, MakeCardRow(record)) << i;
        EXPECT_EQ(used.Identifier(), record.Identifier);
        EXPECT_EQ(used.Text(ColumnDisplay), PersonDisplayText(record)) << i;
        EXPECT_EQ(used.Text(ColumnName), NameListText(SplitCommaText(record.Name))) << i;
        EXPECT_EQ(used.Text(ColumnSurname), NameListText(SplitCommaText(record.Surname))) << i;
        EXPECT_EQ(used.Text(ColumnPatronymic), NameListText(SplitCommaText(record.Patronymic))) << i;
        EXPECT_EQ(used.Text(ColumnBirthday), CardDateText(record.Birthday)) << i;
        EXPECT_EQ(used.Text(ColumnObit), CardDateText(record.Obit)) << i;
        EXPECT_EQ(used.Text(ColumnSex), SexName(record.Sex)) << i;
    }
}

// A storage of tricky cards, some of which cannot be read and some without
// person.ini. Returns the identifiers of the unreadable ones.
std::vector<std::string> WriteTrickyStorage(const TTestFolder &folder, std::size_t count)
{
    std::vector<std::string> unreadable;
    for (std::size_t i = 0; i < count; ++i) {
        const TPersonRecord r = TrickyRecord(i);
        // A person.ini made as a directory cannot be read as a file: cards 13, 110, 207 and on
        // every 97 after.
        if (i % 97 == 13) {
            std::filesystem::create_directories(folder.MakeCard(r.Identifier) + "/person.ini");
            unreadable.push_back(r.Identifier);
        } else if (i % 89 == 7) {
            // A card folder with no person.ini; the refresh test shows such a card reads as a
            // nameless person, not as an error.
            folder.MakeCard(r.Identifier);
        } else {
            // CRLF lines, with keys and a section the row does not use, so reading must skip them.
            const std::string ini = "[Main]\r\nName=" + r.Name + "\r\nSurname=" + r.Surname + "\r\nPatronymic=" +
                                    r.Patronymic + "\r\nBirthday=" + r.Birthday + "\r\nObit=" + r.Obit +
                                    "\r\nSex=" + std::to_string(r.Sex) + "\r\nMother=m\r\n\r\n[Children]\r\nChild0=c\r\n";
            // The card's text is written in the code page, as the converter's name says.
            folder.MakeCard(r.Identifier, Utf8ToCp1251(ini).c_str());
        }
    }
    return unreadable;
}

// What reading the cards one by one gives: LoadPerson's record of each, a
// blank row for a card that cannot be read, and the errors in row order.
std::vector<TCardRow> ReadOneByOne(const std::string &storage, const std::vector<std::string> &identifiers,
                                   std::vector<std::string> &failures)
{
    // A failed card still gets a row, blank but for its identifier, so rows and identifiers stay
    // aligned.
    std::vector<TCardRow> rows;
    for (const std::string &identifier : identifiers) {
        try {
            rows.push_back(MakeCardRow(LoadPerson(identifier, storage)));
        } catch (const TStoreError &failure) {
            failures.emplace_back(failure.what());
            TPersonRecord blank;
            blank.Identifier = identifier;
            rows.push_back(MakeCardRow(blank));
        }
    }
    return rows;
}

TEST(RefreshCardRowsTest, AnyNumberOfThreadsGivesTheRowsAndErrorsOfReadingOneByOne)
{
    TTestFolder folder;
    // Among 1500 cards, 13, 110, ... 1468 are unreadable: 16 cards.
    const std::vector<std::string> unreadable = WriteTrickyStorage(folder, 1500);
    // The identifiers come in the listing's order, which is the row order the errors must follow.
    const std::vector<std::string> identifiers = ListCardFolders(folder.Storage());
    std::vector<std::string> expectedFailures;
    const std::vector<TCardRow> expected = ReadOneByOne(folder.Storage(), identifiers, expectedFailures);
    ASSERT_EQ(expectedFailures.size(), unreadable.size());

    // Read in row order, and in a listing order that is not the rows' (as
    // after a sort).
    std::vector<std::uint32_t> shuffled(identifiers.size());
    std::iota(shuffled.begin(), shuffled.end(), 0u);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    for (bool listed : {false, true})
        for (unsigned threads : {1u, 2u, 3u, 8u, 5000u}) {
            std::vector<TCardRow> rows;
            for (std::size_t i = 0; i < identifiers.size(); ++i)
                rows.emplace_back(identifiers[i], listed ? shuffled[i] : 0u);
            // The errors must come in row order whatever the thread count.
            const std::vector<std::string> failures = RefreshCardRows(folder.Storage(), rows, threads);
            EXPECT_EQ(failures, expectedFailures) << threads << " threads, listed " << listed;
            EXPECT_TRUE(rows == expected) << threads << " threads, listed " << listed;
        }

    std::vector<TCardRow> none;
    // No rows give no errors.
    EXPECT_TRUE(RefreshCardRows(folder.Storage(), none, 4).empty());
}

TEST(RefreshCardRowsTest, RefreshingFilledRowsReadsTheCardsAsTheyAreNow)
{
    TTestFolder folder;
    WriteTrickyStorage(folder, 1200);
    std::vector<TCardRow> rows;
    for (const std::string &identifier : ListCardFolders(folder.Storage()))
        rows.emplace_back(identifier);
    // First fill: every row now holds its card's texts.
    RefreshCardRows(folder.Storage(), rows, 3);

    // Texts that grow, shrink and become readable; a card that goes away.
    folder.MakeCard("card 10", Utf8ToCp1251("[Main]\r\nSurname=" + std::string(300, 'z') + "\r\n").c_str());
    // An empty person.ini, read as a card with no fields.
    folder.MakeCard("card 600", "");
    // Card 13's person.ini was made as an empty directory, so removing it leaves a card without
    // person.ini, which reads without error.
    std::filesystem::remove(folder.Storage() + "/card 13/person.ini");
    std::filesystem::remove_all(folder.Storage() + "/card 1100");
    // The iterator is kept because the row's identifier changes on refresh; the refresh updates
    // rows in place and adds none.
    const auto gone = std::find_if(rows.begin(), rows.end(), [](const TCardRow &row) { return row.Identifier() == "card 1100"; });
    ASSERT_NE(gone, rows.end());

    const std::vector<std::string> failures = RefreshCardRows(folder.Storage(), rows, 3);
    // Of 1200 cards, 13 are unreadable (13 to 1177, step 97); card 13 now reads, leaving 12.
    EXPECT_EQ(failures.size(), 12u);  // the other unreadable cards still are
    for (const TCardRow &row : rows) {
        if (row.Identifier() == "card 10") {
            EXPECT_EQ(row.Text(ColumnSurname), std::string(300, 'z'));
        } else if (row.Identifier() == "card 600" || row.Identifier() == "card 13") {
            EXPECT_EQ(row, MakeCardRow(LoadPerson(std::string(row.Identifier()), folder.Storage())));
            EXPECT_EQ(row.Text(ColumnDisplay), NamelessPersonText);
        }
    }
    // The card that went away reads as a blank card with a fresh identifier.
    EXPECT_TRUE(std::regex_match(std::string(gone->Identifier()), std::regex(R"(\d{6}-\d{6})"))) << gone->Identifier();
    EXPECT_EQ(gone->Text(ColumnDisplay), NamelessPersonText);
    EXPECT_EQ(gone->Text(ColumnSex), SexName(0));
}

} // namespace

// Renaming to a shorter, longer and empty identifier must leave every column text and the search
// text as they were.
TEST(MakeCardRowTest, ARenamedRowKeepsWhatItShowsAndWhatASearchFinds)
{
    TPersonRecord record;
    record.Identifier = "Иванов Пётр";
    record.Surname = "Иванов";
    record.Name = "Пётр,Петя,Петруша";
    record.Birthday = "00.09.1901";
    TCardRow row = MakeCardRow(record);
    const TCardRow original = row;
    for (const char *identifier : {"x", "a much longer folder name than before", ""}) {
        row.SetIdentifier(identifier);
        EXPECT_EQ(row.Identifier(), identifier);
        for (int column = 0; column < CardListColumnCount; ++column)
            EXPECT_EQ(row.Text(column), original.Text(column)) << column;
        EXPECT_EQ(row.SearchText(), original.SearchText());
    }
    // Every name variant is there to be found, not only the two the column shows.
    EXPECT_NE(original.SearchText().find("петя"), std::string_view::npos);
    // The birth date is found by its shown month and year in small letters.
    EXPECT_NE(original.SearchText().find("сентябрь 1901"), std::string_view::npos);
}
