/*
 * Tests the card-date helpers, which work on dates stored as DD.MM.YYYY text with zeros for
 * unknown parts. The helpers turn these into display text, decode them to numbers and encode
 * numbers back, convert to and from day counts, widen partial dates into spans of days, and
 * compare them. Each test runs a table of inputs and expected outputs. CalendarDayCounts also
 * checks that DateToCardDate, CardDateToDate and DayNumber agree on the same day count.
 */
#include "store/CardDate.h"
#include "store/CardStore.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(CardDate, DisplayText)
{
    struct {
        const char *Date;
        const char *Text;
    } const cases[] = {
        {"00.00.0000", ""},
        {"15.03.0000", ""},  // an unknown year hides day and month
        {"00.00.1950", "1950 год"},
        {"17.00.1950", "1950 год"},  // an unknown month hides the day
        {"00.12.1950", "Декабрь 1950 года"},
        {"00.01.0005", "Январь 5 года"},
        {"05.03.1950", "05.03.1950"},
        {"29.02.2000", "29.02.2000"},
        // No calendar date: shown as the numbers stored, never hidden.
        {"31.02.1950", "31.02.1950"},
        {"15.13.1950", "15.13.1950"},
        {"29.02.1900", "29.02.1900"},
        {"00.13.1950", "13.1950"},
        {"00.99.9999", "99.9999"},
        // Garbage reads as unknown parts.
        {"", ""},
        {"garbage", ""},
        {"xx.yy.1950", "1950 год"},
        {"1.2.1950", "50 год"},
        {"-1.-1.-100", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CardDateText(c.Date), c.Text) << c.Date;
        // The appending form leaves what is there alone.
        std::string text = "x";
        // The appending form must give the same text after an existing prefix.
        AppendCardDateText(text, c.Date);
        EXPECT_EQ(text, std::string("x") + c.Text) << c.Date;
    }
}

TEST(CardDate, DecodeAndEncode)
{
    struct {
        const char *Date;
        unsigned Year, Month, Day;
    } const decoded[] = {
        {"05.03.1950", 1950, 3, 5},
        {"1.2.1950", 50, 0, 0},  // the pieces are fixed places, not fields
        {"00.00.0000", 0, 0, 0},
        {"", 0, 0, 0},
        {"31.1", 0, 1, 31},
        {"+1.-2. 195", 0, 0, 0},
        {"99.99.9999", 9999, 99, 99},
    };
    for (const auto &c : decoded) {
        const TDecodedDate d = DecodeCardDate(c.Date);
        EXPECT_EQ(d.Year, c.Year) << c.Date;
        EXPECT_EQ(d.Month, c.Month) << c.Date;
        EXPECT_EQ(d.Day, c.Day) << c.Date;
    }

    struct {
        unsigned Year, Month, Day;
        const char *Date;
    } const encoded[] = {
        {0, 0, 0, "00.00.0000"},
        {5, 7, 3, "03.07.0005"},
        {1950, 3, 0, "00.03.1950"},
        {65500, 12, 31, "31.12.9999"},  // the date dialog allows years up to 65500
        {4294967295u, 100, 1000, "99.99.9999"},
    };
    for (const auto &c : encoded)
        EXPECT_EQ(EncodeCardDate(c.Year, c.Month, c.Day), c.Date);

    EXPECT_EQ(ZeroPadded(0, 3), "000");
    EXPECT_EQ(ZeroPadded(42, 4), "0042");
    // 12345 does not fit in four digits and becomes 9999; a width of 0 gives an empty string.
    EXPECT_EQ(ZeroPadded(12345, 4), "9999");
    EXPECT_EQ(ZeroPadded(7, 0), "");
    EXPECT_EQ(ZeroPadded(4294967295u, 12), "004294967295");
}

TEST(CardDate, CalendarDayCounts)
{
    struct {
        double Days;
        const char *Date;
    } const cases[] = {
        {0, "30.12.1899"},
        {1, "31.12.1899"},
        {2, "01.01.1900"},
        {-1, "29.12.1899"},
        {-1.75, "29.12.1899"},  // the time of day does not move the date
        {36526, "01.01.2000"},
        {36585, "29.02.2000"},
        {45356.6, "05.03.2024"},
        {-693593, "01.01.0001"},
        {2958465, "31.12.9999"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DateToCardDate(c.Days), c.Date) << c.Days;
        EXPECT_EQ(CardDateToDate(c.Date), std::trunc(c.Days)) << c.Date;
        const TDecodedDate d = DecodeCardDate(c.Date);
        EXPECT_EQ(DayNumber(d.Year, d.Month, d.Day), std::trunc(c.Days)) << c.Date;
    }
    // Counts outside that range, NaN and infinity all give the all-zero date.
    for (double outside : {-693594.0, 2958466.0, 1e300, -1e300, std::nan(""), double(INFINITY)})
        EXPECT_EQ(DateToCardDate(outside), "00.00.0000") << outside;
    // Partial and impossible dates convert to 0.
    for (const char *partial : {"29.02.1900", "00.03.1950", "15.00.1950", "15.03.0000", "32.01.1950", "31.04.1950",
                                "15.13.1950", "garbage"})
        EXPECT_EQ(CardDateToDate(partial), 0) << partial;
}

// A partial date allows every day of its month or year; an impossible day or
// month counts as unknown.
TEST(CardDate, SpansOfPartialDates)
{
    struct {
        // An impossible day widens to its month and an impossible month to its year. An unknown
        // year gives no span, and each end's Number must match CardDateToDate of its text.
        const char *Date;
        const char *First, *Last;  // empty: no span
    } const cases[] = {
        {"05.03.1950", "05.03.1950", "05.03.1950"},
        {"00.03.1950", "01.03.1950", "31.03.1950"},
        {"00.02.1900", "01.02.1900", "28.02.1900"},
        {"00.02.2000", "01.02.2000", "29.02.2000"},
        {"29.02.1900", "01.02.1900", "28.02.1900"},
        {"31.04.1950", "01.04.1950", "30.04.1950"},
        {"00.00.1950", "01.01.1950", "31.12.1950"},
        {"15.13.1950", "01.01.1950", "31.12.1950"},
        {"00.00.0001", "01.01.0001", "31.12.0001"},
        {"31.12.9999", "31.12.9999", "31.12.9999"},
        {"15.03.0000", "", ""},
        {"garbage", "", ""},
    };
    for (const auto &c : cases) {
        const TDateSpan span = CardDateSpan(c.Date);
        ASSERT_EQ(span.Known, *c.First != 0) << c.Date;
        if (!span.Known)
            continue;
        for (const auto &[day, text] : {std::pair(span.First, c.First), std::pair(span.Last, c.Last)}) {
            EXPECT_EQ(EncodeCardDate(unsigned(day.Year), unsigned(day.Month), unsigned(day.Day)), text) << c.Date;
            EXPECT_EQ(day.Number, CardDateToDate(text)) << c.Date;
        }
    }

    // Ages in full years: the birthday itself completes one.
    const TCalendarDay birth = CalendarDay(1900, 3, 15);
    // The birthday itself completes a year, a date before birth counts -1, and 29 February to 28
    // February of the next year is still 0.
    EXPECT_EQ(FullYearsBetween(birth, CalendarDay(1950, 3, 14)), 49);
    EXPECT_EQ(FullYearsBetween(birth, CalendarDay(1950, 3, 15)), 50);
    EXPECT_EQ(FullYearsBetween(birth, CalendarDay(1899, 3, 16)), -1);
    EXPECT_EQ(FullYearsBetween(CalendarDay(2000, 2, 29), CalendarDay(2001, 2, 28)), 0);
}

TEST(CardDate, Ordering)
{
    // A partial date sorts before the first day of its period, an unknown year sorts before any
    // year, and empty text equals the all-zero date.
    EXPECT_LT(CompareCardDates("00.00.1950", "01.01.1950"), 0);
    EXPECT_LT(CompareCardDates("31.12.1949", "00.00.1950"), 0);
    EXPECT_LT(CompareCardDates("00.00.0000", "00.00.0001"), 0);
    EXPECT_GT(CompareCardDates("02.01.1950", "01.01.1950"), 0);
    EXPECT_EQ(CompareCardDates("05.03.1950", "05.03.1950"), 0);
    EXPECT_EQ(CompareCardDates("", "00.00.0000"), 0);

    TPersonRecord a, b;
    a.Birthday = "00.00.1950";
    b.Birthday = "00.00.1900";
    a.Obit = "01.01.2000";
    b.Obit = "02.01.2000";
    // Key 3 compares births (1950 after 1900) and key 4 compares deaths; every other key compares
    // equal.
    EXPECT_GT(ComparePersonsByDate(3, a, b), 0);
    EXPECT_LT(ComparePersonsByDate(4, a, b), 0);
    for (int other : {0, 1, 2, 5, -1})
        EXPECT_EQ(ComparePersonsByDate(other, a, b), 0);
}
