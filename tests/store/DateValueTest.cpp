/*
 * Exercises the date store: turning a day of the Julian, Gregorian, Hebrew or French Republican
 * calendar into a TTrueDay count and back, the day interval a partial or qualified TDateValue
 * covers, and sort keys that order values by that day. It also covers the canonical text written
 * by FormatDateValue and read by ParseDateValue, the Russian display text, and ParseDateText for
 * typed input with its error messages. Every expected day is given as a Gregorian dd.mm.yyyy
 * string made by the helpers at the top.
 */
#include "store/DateValue.h"

#include <gtest/gtest.h>

namespace {

using C = TCalendar;
using Q = TDateQualifier;

// A month or day of 0 means unknown, so Part(1850) is the year alone and formats as 00.00.1850;
// dual marks a double year such as 1737/38, with y the earlier year.
TDatePart Part(unsigned y, unsigned m = 0, unsigned d = 0, bool dual = false)
{
    return TDatePart{std::uint16_t(y), std::uint16_t(m), std::uint16_t(d), dual};
}

// The second part and the wording default to empty; the wording is the free text that follows " |
// " in the canonical form.
TDateValue Value(C calendar, Q qualifier, TDatePart first, TDatePart second = {}, std::string text = {})
{
    return TDateValue{calendar, qualifier, first, second, std::move(text)};
}

// Renders a true day through GregorianDate and EncodeCardDate as dd.mm.yyyy, the form every
// expected day in these tests uses.
std::string Gregorian(TTrueDay day)
{
    const TDecodedDate d = GregorianDate(day);
    return EncodeCardDate(d.Year, d.Month, d.Day);
}

// The Gregorian day a day of a calendar is.
std::string Converted(C calendar, int y, int m, int d)
{
    // TrueDay gives an empty optional for a day the calendar lacks, such as Gregorian 29.02.1900
    // or Adar II in a Hebrew common year, shown here as none.
    const auto day = TrueDay(calendar, y, m, d);
    return day ? Gregorian(*day) : "none";
}

}  // namespace

TEST(DateValue, CalendarsConvertToTheTrueDay)
{
    // The Julian cases trace the growing gap: 28.02.1700 is ten days behind (10.03), only Julian
    // has 29.02.1700, and from 1 March 1700 the gap is eleven days (12.03). It grows to twelve
    // from 1800 and thirteen from 1900, while Julian 1.1.1 lands two days earlier, on 30.12.0000.
    struct {
        C Calendar;
        int Y, M, D;
        const char *Gregorian;
    } const cases[] = {
        // The Julian calendar falls a day further behind on 1 March of 1700, 1800, 1900.
        {C::Julian, 1582, 10, 4, "14.10.1582"},
        {C::Julian, 1700, 2, 28, "10.03.1700"},
        {C::Julian, 1700, 2, 29, "11.03.1700"},
        {C::Julian, 1700, 3, 1, "12.03.1700"},
        {C::Julian, 1800, 2, 29, "12.03.1800"},
        {C::Julian, 1800, 3, 1, "13.03.1800"},
        {C::Julian, 1900, 1, 1, "13.01.1900"},
        {C::Julian, 1900, 2, 28, "12.03.1900"},
        {C::Julian, 1900, 2, 29, "13.03.1900"},  // a Julian day only
        {C::Julian, 1900, 3, 1, "14.03.1900"},
        // The Russian switch: 31 January 1918 was followed by 14 February.
        {C::Julian, 1918, 1, 31, "13.02.1918"},
        {C::Julian, 1918, 2, 1, "14.02.1918"},
        {C::Julian, 1, 1, 1, "30.12.0000"},
        {C::Gregorian, 1900, 2, 29, "none"},
        {C::Gregorian, 2000, 2, 29, "29.02.2000"},
        {C::Gregorian, 1, 1, 1, "01.01.0001"},
        {C::Gregorian, 9999, 12, 31, "31.12.9999"},
        // Hebrew: Rosh Hashanah, Passover, Adar II of a leap year.
        {C::Hebrew, 5784, 1, 1, "16.09.2023"},
        {C::Hebrew, 5600, 1, 5, "13.09.1839"},
        {C::Hebrew, 5784, 8, 15, "23.04.2024"},
        {C::Hebrew, 5784, 7, 1, "11.03.2024"},
        {C::Hebrew, 5783, 7, 1, "none"},  // no Adar II in a common year
        // French Republican: 1 Vendémiaire I, 18 Brumaire VIII, the last extra day of year III.
        {C::French, 1, 1, 1, "22.09.1792"},
        {C::French, 8, 2, 18, "09.11.1799"},
        {C::French, 3, 13, 6, "22.09.1795"},
        {C::French, 4, 13, 6, "none"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Converted(c.Calendar, c.Y, c.M, c.D), c.Gregorian)
            << int(c.Calendar) << " " << c.D << "." << c.M << "." << c.Y;
    // Every day of four centuries goes to the true day and back in both civil calendars.
    for (TTrueDay day = *TrueDay(C::Gregorian, 1699, 1, 1); day < *TrueDay(C::Gregorian, 2101, 1, 1); ++day) {
        // The span 1699 to 2100 crosses the Julian-only leap days of 1700, 1800 and 1900 and the
        // Gregorian leap day of 2000; a day decoded in either calendar must encode back to the
        // same day, so the mappings are checked as inverses there.
        const TDecodedDate g = GregorianDate(day), j = JulianDate(day);
        ASSERT_EQ(TrueDay(C::Gregorian, g.Year, g.Month, g.Day), day);
        ASSERT_EQ(TrueDay(C::Julian, j.Year, j.Month, j.Day), day);
    }
}

TEST(DateValue, IntervalsOfPartialAndQualifiedDates)
{
    // The intervals show how widening works: About adds five years on each side of the whole year
    // (1850 gives 1845 to 1855), Estimated adds five years around the exact day, and Calculated
    // adds one year. Before and To open back to 01.01.0001, After runs to 31.12.9999, and Between
    // puts reversed bounds in order.
    struct {
        // A day or month the calendar lacks widens to the enclosing month or year. The double year
        // 1737/38 covers Julian 1 January to 24 March 1738, which is Gregorian 12.01 to 04.04 with
        // the eleven-day gap.
        TDateValue Value;
        const char *First, *Last;  // Gregorian, or nullptr for no interval
    } const cases[] = {
        {Value(C::Gregorian, Q::Exact, Part(1850)), "01.01.1850", "31.12.1850"},
        {Value(C::Gregorian, Q::Exact, Part(1900, 2)), "01.02.1900", "28.02.1900"},
        {Value(C::Julian, Q::Exact, Part(1900, 2)), "13.02.1900", "13.03.1900"},
        {Value(C::Gregorian, Q::Exact, Part(1950, 2, 31)), "01.02.1950", "28.02.1950"},  // no such day: the month
        {Value(C::Gregorian, Q::Exact, Part(1950, 13, 1)), "01.01.1950", "31.12.1950"},  // no such month: the year
        {Value(C::Gregorian, Q::Exact, Part(0, 3, 15)), nullptr, nullptr},
        {Value(C::Gregorian, Q::About, Part(1850)), "01.01.1845", "31.12.1855"},
        {Value(C::Gregorian, Q::Estimated, Part(1850, 6, 1)), "01.06.1845", "01.06.1855"},
        {Value(C::Gregorian, Q::Calculated, Part(1850)), "01.01.1849", "31.12.1851"},
        {Value(C::Gregorian, Q::Before, Part(1900)), "01.01.0001", "31.12.1900"},
        {Value(C::Gregorian, Q::To, Part(1900)), "01.01.0001", "31.12.1900"},
        {Value(C::Julian, Q::After, Part(1900, 1, 1)), "13.01.1900", "31.12.9999"},
        {Value(C::Gregorian, Q::Between, Part(1840), Part(1845)), "01.01.1840", "31.12.1845"},
        {Value(C::Gregorian, Q::FromTo, Part(1840, 3), Part(1845)), "01.03.1840", "31.12.1845"},
        {Value(C::Gregorian, Q::Between, Part(1845), Part(1840)), "01.01.1840", "31.12.1845"},
        {Value(C::Gregorian, Q::Between, Part(0), Part(1845)), "01.01.0001", "31.12.1845"},
        // A double year: 1 January to 24 March of the later year, Julian.
        {Value(C::Julian, Q::Exact, Part(1737, 0, 0, true)), "12.01.1738", "04.04.1738"},
        {Value(C::Julian, Q::Exact, Part(1737, 3, 8, true)), "19.03.1738", "19.03.1738"},
        {Value(C::Hebrew, Q::Exact, Part(5784)), "16.09.2023", "02.10.2024"},
        {Value(C::Gregorian, Q::Exact, {}, {}, "в детстве"), nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const TDayInterval interval = DateInterval(c.Value);
        const std::string shown = FormatDateValue(c.Value);
        // A null First marks the cases with no interval: year 0 with a day and month, or wording
        // with no date at all.
        if (!c.First) {
            EXPECT_FALSE(interval.Known) << shown;
            continue;
        }
        // ASSERT rather than EXPECT stops this case before First and Last of an unknown interval
        // are compared.
        ASSERT_TRUE(interval.Known) << shown;
        EXPECT_EQ(Gregorian(interval.First), c.First) << shown;
        EXPECT_EQ(Gregorian(interval.Last), c.Last) << shown;
    }
}

TEST(DateValue, SortKeysOrderByTheTrueDay)
{
    // A Julian 1 January 1900 is 13 January: after a Gregorian 10 January, before the 14th.
    const auto key = [](C c, Q q, TDatePart p) { return DateSortKey(Value(c, q, p)); };
    EXPECT_LT(CardDateSortKey("10.01.1900"), key(C::Julian, Q::Exact, Part(1900, 1, 1)));
    EXPECT_LT(key(C::Julian, Q::Exact, Part(1900, 1, 1)), CardDateSortKey("14.01.1900"));
    // Julian 29.02.1900, a day the Gregorian calendar lacks, is Gregorian 13.03.1900 and must key
    // before 14.03.1900, so keys follow the true day rather than the written numbers.
    EXPECT_LT(key(C::Julian, Q::Exact, Part(1900, 2, 29)), CardDateSortKey("14.03.1900"));
    // At the same first day: before, about, exact, a range, after.
    EXPECT_LT(key(C::Gregorian, Q::Before, Part(1850)), key(C::Gregorian, Q::About, Part(1850)));
    // A plain card date of a bare year, 00.00.1850, plays the exact case here, sitting between
    // About and a Between range starting in 1850.
    EXPECT_LT(key(C::Gregorian, Q::About, Part(1850)), CardDateSortKey("00.00.1850"));
    EXPECT_LT(CardDateSortKey("00.00.1850"), DateSortKey(Value(C::Gregorian, Q::Between, Part(1850), Part(1851))));
    EXPECT_LT(DateSortKey(Value(C::Gregorian, Q::Between, Part(1850), Part(1851))),
              key(C::Gregorian, Q::After, Part(1850)));
    // PlainDateValue turns a card string into a value whose key equals the card key, so plain and
    // structured dates interleave in one sort.
    EXPECT_EQ(DateSortKey(PlainDateValue("05.03.1950")), CardDateSortKey("05.03.1950"));

    // Plain card dates keep the order of year, month, day (unknown parts
    // first), also those the calendar does not have.
    const char *ordered[] = {"00.00.0000", "15.00.0000", "00.03.0000", "10.05.0000", "31.12.1849",
                             "00.00.1850", "17.00.1850", "00.01.1850", "01.01.1850", "31.01.1850",
                             "00.02.1850", "28.02.1850", "29.02.1850", "31.02.1850", "00.03.1850",
                             "31.12.1850", "32.12.1850", "00.13.1850", "05.13.1850", "00.99.1850",
                             "00.00.1851", "31.12.9999"};
    // The list holds days no calendar has, such as 29.02.1850, 31.02, 32.12 and months 13 and 99.
    // The key and CompareCardDates must still order every neighbouring pair strictly, comparing
    // the month before the day, so 15.00.0000 comes before 00.03.0000.
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_LT(CardDateSortKey(ordered[i]), CardDateSortKey(ordered[i + 1])) << ordered[i];
        EXPECT_LT(CompareCardDates(ordered[i], ordered[i + 1]), 0) << ordered[i];
    }
}

TEST(DateValue, TextFormGivesTheValueBack)
{
    struct {
        TDateValue Value;
        const char *Text;
    } const cases[] = {
        {Value(C::Gregorian, Q::Exact, Part(1850, 1, 12)), "12.01.1850"},
        {Value(C::Gregorian, Q::Exact, {}), "00.00.0000"},
        {Value(C::Julian, Q::Exact, Part(1850, 1, 12), {}, "12 янв. 1850 по ст. ст."),
         "JULIAN 12.01.1850 | 12 янв. 1850 по ст. ст."},
        {Value(C::Gregorian, Q::About, Part(1850)), "ABT 00.00.1850"},
        {Value(C::Gregorian, Q::Calculated, Part(1850)), "CAL 00.00.1850"},
        {Value(C::Gregorian, Q::Estimated, Part(1850)), "EST 00.00.1850"},
        {Value(C::Gregorian, Q::Before, Part(1900)), "BEF 00.00.1900"},
        {Value(C::Gregorian, Q::After, Part(1900)), "AFT 00.00.1900"},
        {Value(C::Gregorian, Q::Between, Part(1840), Part(1845)), "BET 00.00.1840 AND 00.00.1845"},
        {Value(C::Gregorian, Q::FromTo, Part(1840, 3), Part(1845)), "FROM 00.03.1840 TO 00.00.1845"},
        {Value(C::Gregorian, Q::From, Part(1840)), "FROM 00.00.1840"},
        {Value(C::Gregorian, Q::To, Part(1840)), "TO 00.00.1840"},
        {Value(C::Julian, Q::Exact, Part(1137, 3, 8, true)), "JULIAN 08.03.1137/38"},
        {Value(C::Julian, Q::About, Part(1999, 0, 0, true)), "JULIAN ABT 00.00.1999/00"},
        {Value(C::Hebrew, Q::Exact, Part(5600, 1, 5)), "HEBREW 05.01.5600"},
        {Value(C::French, Q::Between, Part(3, 1, 1), Part(3, 13, 6)), "FRENCH_R BET 01.01.0003 AND 06.13.0003"},
        {Value(C::Gregorian, Q::Exact, {}, {}, "в детстве | и потом"), "00.00.0000 | в детстве | и потом"},
        {Value(C::Gregorian, Q::Exact, Part(0, 2, 31)), "31.02.0000"},
    };
    // The layout the cases trace: a calendar word (JULIAN, HEBREW, FRENCH_R) for non-Gregorian
    // values, then the qualifier, then dd.mm.yyyy parts with a /yy suffix for a double year (1999
    // gives /00), then the wording after the first " | ". That wording may itself hold " | ".
    for (const auto &c : cases) {
        EXPECT_EQ(FormatDateValue(c.Value), c.Text);
        // Parsing accepts only that exact layout. Lowercase words, doubled or edge spaces, a
        // qualifier before the calendar, a BET or FROM without its proper second part, a bare
        // year, or an empty wording after the bar all give nullopt.
        EXPECT_EQ(ParseDateValue(c.Text), c.Value) << c.Text;
    }
    // Nothing but the canonical form is read.
    for (const char *bad : {"", "1850", "12.1.1850", " 12.01.1850", "12.01.1850 ", "abt 00.00.1850",
                            "ABT  00.00.1850", "BET 00.00.1840", "BET 00.00.1840 TO 00.00.1845",
                            "ABT JULIAN 00.00.1850", "12.01.1850/52", "12.01.1850 |", "12.01.1850 | ",
                            "FROM 00.00.1840 TO", "00.00.1840 AND 00.00.1845", "JULIAN"})
        EXPECT_EQ(ParseDateValue(bad), std::nullopt) << bad;
}

TEST(DateValue, DisplayText)
{
    // A Julian day is paired with its Gregorian twin: 12 (24) января when only the day differs, 20
    // января (1 февраля) when the month differs too, and a whole second date when the year
    // differs. The year-250 day, and year-only or month-only Julian values, get just the (ст. ст.)
    // mark.
    struct {
        TDateValue Value;
        const char *Text;
    } const cases[] = {
        // Plain card dates as before.
        {Value(C::Gregorian, Q::Exact, Part(1850)), "1850 год"},
        {Value(C::Gregorian, Q::Exact, Part(1850, 3)), "Март 1850 года"},
        {Value(C::Gregorian, Q::Exact, Part(1850, 1, 12)), "12.01.1850"},
        {Value(C::Gregorian, Q::Exact, {}), ""},
        // Julian days in both styles.
        {Value(C::Julian, Q::Exact, Part(1850, 1, 12)), "12 (24) января 1850"},
        {Value(C::Julian, Q::Exact, Part(1850, 1, 20)), "20 января (1 февраля) 1850"},
        {Value(C::Julian, Q::Exact, Part(1850, 12, 25)), "25 декабря 1850 (6 января 1851)"},
        {Value(C::Julian, Q::Exact, Part(1137, 3, 8, true)), "8 (15) марта 1137/38"},
        {Value(C::Julian, Q::Exact, Part(250, 3, 8)), "8 марта 250 (ст. ст.)"},
        {Value(C::Julian, Q::Exact, Part(1850)), "1850 год (ст. ст.)"},
        {Value(C::Julian, Q::Exact, Part(1850, 1)), "Январь 1850 года (ст. ст.)"},
        {Value(C::Hebrew, Q::Exact, Part(5600, 1, 5)), "5 тишрея 5600 (евр.)"},
        {Value(C::Hebrew, Q::Exact, Part(5784, 7)), "Адар II 5784 года (евр.)"},
        {Value(C::French, Q::Exact, Part(8, 2, 18)), "18 брюмера 8 (респ.)"},
        // Qualified dates.
        {Value(C::Gregorian, Q::About, Part(1850)), "около 1850"},
        {Value(C::Gregorian, Q::Before, Part(1900)), "до 1900"},
        {Value(C::Gregorian, Q::After, Part(1900, 3)), "после 03.1900"},
        {Value(C::Gregorian, Q::Between, Part(1840), Part(1845)), "между 1840 и 1845"},
        {Value(C::Gregorian, Q::FromTo, Part(1840, 1, 5), Part(1845)), "с 05.01.1840 по 1845"},
        {Value(C::Gregorian, Q::From, Part(1840)), "с 1840"},
        {Value(C::Gregorian, Q::To, Part(1840)), "по 1840"},
        {Value(C::Gregorian, Q::Calculated, Part(1850)), "1850 (вычислено)"},
        {Value(C::Julian, Q::Estimated, Part(1850)), "1850 (ст. ст., оценено)"},
        {Value(C::Julian, Q::About, Part(1850, 1, 12)), "около 12 (24) января 1850"},
        {Value(C::Julian, Q::Between, Part(1850, 1, 12), Part(1851)), "между 12 (24) января 1850 и 1851 (ст. ст.)"},
        {Value(C::Gregorian, Q::Between, Part(1840), Part(0)), "между 1840 и ?"},
        // Wording alone; wording beside a date is not shown here.
        {Value(C::Gregorian, Q::Exact, {}, {}, "в детстве"), "в детстве"},
        {Value(C::Gregorian, Q::Exact, Part(1850), {}, "ок 1850 г"), "1850 год"},
    };
    // Other calendars use their own month names and add (евр.) or (респ.). An unknown second part
    // of a range shows as ?, and a Julian range carries a single (ст. ст.) mark at its end.
    for (const auto &c : cases)
        EXPECT_EQ(DateValueText(c.Value), c.Text) << FormatDateValue(c.Value);
}

TEST(DateValue, TypedTexts)
{
    // With 1918 in the first option field, the cases show plain dates up to 31.01.1918 reading as
    // Julian and from 01.02.1918 as Gregorian, while н. ст. forces Gregorian and keeps the typed
    // text as wording; with default options a plain date stays Gregorian.
    const TDateTextOptions julianBefore1918{1918};
    // Ages become birth intervals: 32 on 12.01.1858 means born after 12.01.1825 and by 12.01.1826,
    // giving 13.01.1825 to 12.01.1826. Age 1 on 29.02.1860 ends at 28.02.1859, since 1859 has no
    // 29 February, and a bare year 1858 gives 1825 to 1826.
    struct {
        const char *Typed;
        const char *Value;  // the text form of what it reads as
        TDateTextOptions Options = {};
    } const cases[] = {
        {"", "00.00.0000"},
        {"12.01.1850", "12.01.1850"},
        {"12.01.1850 ст. ст.", "JULIAN 12.01.1850 | 12.01.1850 ст. ст."},
        {"12.01.1850 по ст.ст.", "JULIAN 12.01.1850 | 12.01.1850 по ст.ст."},
        {"12 янв. 1850 по ст. ст.", "JULIAN 12.01.1850 | 12 янв. 1850 по ст. ст."},
        {"12 ЯНВАРЯ 1850 г. по старому стилю", "JULIAN 12.01.1850 | 12 ЯНВАРЯ 1850 г. по старому стилю"},
        {"ок. 1850", "ABT 00.00.1850 | ок. 1850"},
        {"около 1850", "ABT 00.00.1850"},
        {"до 1900", "BEF 00.00.1900"},
        {"после марта 1900", "AFT 00.03.1900 | после марта 1900"},
        {"не ранее 1900 г.", "AFT 00.00.1900 | не ранее 1900 г."},
        {"1840–1845", "BET 00.00.1840 AND 00.00.1845 | 1840–1845"},
        {"1840 - 1845", "BET 00.00.1840 AND 00.00.1845 | 1840 - 1845"},
        {"между 1840 и 1845", "BET 00.00.1840 AND 00.00.1845"},
        {"с 1840 по 1845", "FROM 00.00.1840 TO 00.00.1845"},
        {"от 1840 до 1845", "BET 00.00.1840 AND 00.00.1845 | от 1840 до 1845"},
        {"с 1840", "FROM 00.00.1840"},
        {"1850 (вычислено)", "CAL 00.00.1850"},
        {"оцен. 1850", "EST 00.00.1850 | оцен. 1850"},
        {"1700/01", "JULIAN 00.00.1700/01"},
        {"Март 1950 года", "00.03.1950"},
        {"май 1950", "00.05.1950 | май 1950"},
        // Ages at a date: born in the interval the age allows.
        {"в 1858 г. 32 лет", "BET 00.00.1825 AND 00.00.1826 | в 1858 г. 32 лет"},
        {"12.01.1858 32 года", "BET 13.01.1825 AND 12.01.1826 | 12.01.1858 32 года"},
        {"29.02.1860 1 год", "BET 01.03.1858 AND 28.02.1859 | 29.02.1860 1 год"},
        {"31.12.1858 32 лет", "BET 01.01.1826 AND 31.12.1826 | 31.12.1858 32 лет"},
        // Every text the program shows reads back as its date.
        {"12 (24) января 1850", "JULIAN 12.01.1850"},
        {"25 декабря 1850 (6 января 1851)", "JULIAN 25.12.1850"},
        {"20 января (1 февраля) 1850", "JULIAN 20.01.1850"},
        {"8 (15) марта 1137/38", "JULIAN 08.03.1137/38"},
        {"1850 год (ст. ст.)", "JULIAN 00.00.1850"},
        {"1850 (ст. ст., оценено)", "JULIAN EST 00.00.1850"},
        {"между 12 (24) января 1850 и 1851 (ст. ст.)", "JULIAN BET 12.01.1850 AND 00.00.1851"},
        {"5 тишрея 5600 (евр.)", "HEBREW 05.01.5600"},
        {"Адар II 5784 года (евр.)", "HEBREW 00.07.5784"},
        {"18 брюмера 8 (респ.)", "FRENCH_R 18.02.0008"},
        {"после 03.1900", "AFT 00.03.1900"},
        // The default calendar before the Russian switch, and a mark against it.
        {"12.01.1850", "JULIAN 12.01.1850", julianBefore1918},
        {"31.01.1918", "JULIAN 31.01.1918", julianBefore1918},
        {"01.02.1918", "01.02.1918", julianBefore1918},
        {"12.01.1850 н. ст.", "12.01.1850 | 12.01.1850 н. ст.", julianBefore1918},
        {"29.02.1900", "JULIAN 29.02.1900", julianBefore1918},
    };
    // Texts in the program's own display form, such as около 1850 or 12 (24) января 1850, read
    // with no wording, while other spellings like ок. 1850 keep the typed text after the bar. The
    // ASSERT prints the parser's error when no value comes back.
    for (const auto &c : cases) {
        const TDateTextResult result = ParseDateText(c.Typed, c.Options);
        ASSERT_TRUE(result.Value) << c.Typed << ": " << result.Error;
        EXPECT_EQ(FormatDateValue(*result.Value), c.Value) << c.Typed;
    }

    // Each message is compared in full, so any change to its wording must be made here too.
    // Several point to the right spelling: 29.02.1900 suggests the Julian form, and 12 (25) января
    // names the true Gregorian twin, 24 января.
    struct {
        const char *Typed;
        const char *Error;
    } const wrong[] = {
        {"29.02.1900", "В григорианском календаре нет 29 февраля 1900 года (по старому стилю такой день есть: "
                       "«29.02.1900 ст. ст.»)."},
        {"31.04.1900 ст. ст.", "В юлианском календаре нет 31 апреля 1900 года."},
        {"12.13.1850", "Месяца с номером 13 нет."},
        {"12.01.0", "Год должен быть от 1 до 9999."},
        {"12 (25) января 1850", "12 января 1850 года по старому стилю — это 24 января 1850 по новому, а не 25 января."},
        {"между 1845 и 1840", "Вторая дата промежутка раньше первой."},
        {"между 1840", "Между какими датами? Напишите «между 1840 и 1845»."},
        {"1700/05", "Двойной год пишется как «1700/01»: второй год — следующий за первым."},
        {"12.01.1850 ст. ст. н. ст.", "В дате названы два разных календаря."},
        {"ок. 1858 32 лет", "Возраст пишется при точной дате: «в 1858 г. 32 лет»."},
        {"вчера", "Не удалось понять дату «вчера». Примеры: 12.01.1850, 12 янв. 1850 по ст. ст., ок. 1850, до "
                  "1900, 1840–1845, между 1840 и 1845, в 1858 г. 32 лет."},
    };
    // These run with default options, which is why 29.02.1900 fails as Gregorian here but reads as
    // Julian in the 1918 cases above.
    for (const auto &c : wrong) {
        const TDateTextResult result = ParseDateText(c.Typed);
        EXPECT_FALSE(result.Value) << c.Typed;
        EXPECT_EQ(result.Error, c.Error) << c.Typed;
    }
}
