// A date as the records write it: a calendar, a qualifier ("около", "до",
// "между ... и ..."), one or two dates whose day, month and year may each be
// unknown, and the wording as it was written. Every comparison of dates goes
// through true days (the Gregorian day count), so a Julian date sorts and
// checks against a Gregorian one by the day it really was.
//
// The text form (FormatDateValue / ParseDateValue) is one line of ASCII
// keywords and card dates, followed by the wording after " | ":
//     12.01.1850                          a card date as the card list knows it
//     JULIAN 12.01.1850                   a Julian date
//     ABT 00.00.1850                      "около 1850"
//     BET 00.00.1840 AND 00.00.1845       "между 1840 и 1845"
//     FROM 00.03.1840 TO 00.00.1845       "с марта 1840 по 1845"
//     JULIAN 08.03.1137/38                a double year, 1137/38
//     JULIAN 12.01.1850 | 12 янв. 1850 по ст. ст.
//     00.00.0000 | в детстве              wording alone, no date
// Calendars: JULIAN, HEBREW, FRENCH_R (none: Gregorian). Qualifiers: ABT, CAL,
// EST, BEF, AFT, BET ... AND ..., FROM ... TO ..., FROM, TO (none: exact).
// The form is canonical: ParseDateValue accepts exactly what FormatDateValue
// writes, and the two give each other back for every value whose Second is
// unknown unless the qualifier takes a second date.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/CardDate.h"

struct TPersonRecord;

enum class TCalendar : std::uint8_t {
    Gregorian,
    Julian,
    Hebrew,  // months 1 to 13 from Tishrei: TSH CSH KSL TVT SHV ADR ADS NSN IYR SVN TMZ AAV ELL
    French,  // the French Republican calendar: 12 months of 30 days, then 5 or 6 extra days (month 13)
};

enum class TDateQualifier : std::uint8_t {
    Exact,
    About,       // около
    Calculated,  // вычислено
    Estimated,   // оценено
    Before,      // до
    After,       // после
    Between,     // между First и Second
    From,        // с First
    To,          // по First
    FromTo,      // с First по Second
};

// One date of a value in the value's calendar, as the record writes it.
struct TDatePart {
    std::uint16_t Year = 0;  // 0: unknown (then nothing of the date is known)
    std::uint16_t Month = 0; // 0: unknown
    std::uint16_t Day = 0;   // 0: unknown
    // Written with a double year ("8 March 1737/38", the year counted from
    // 25 March and from 1 January): Year is the first of the two, and the
    // date lies in Year + 1 as years are counted now.
    bool DualYear = false;

    bool operator==(const TDatePart &) const = default;
};

struct TDateValue {
    TCalendar Calendar = TCalendar::Gregorian;
    TDateQualifier Qualifier = TDateQualifier::Exact;
    TDatePart First;   // the date; the start of a range
    TDatePart Second;  // the end of a range (Between, FromTo); unknown otherwise
    // The wording as written ("12 янв. 1850 по ст. ст.", "в 1858 г. 32 лет",
    // a GEDCOM phrase); one line, empty when there is none.
    std::string Text;

    bool operator==(const TDateValue &) const = default;
};

// True for Between and FromTo, whose Second is the end of the range.
bool TakesSecondDate(TDateQualifier qualifier);
// What a card date alone says: Gregorian, exact, no double year, no wording.
bool IsPlainDate(const TDateValue &value);
// True when nothing at all is said: no part of either date and no wording.
bool IsUnknownDate(const TDateValue &value);

// The value a card date alone gives (Gregorian, exact).
TDateValue PlainDateValue(std::string_view cardDate);
// The part as a card date text DD.MM.YYYY.
TCardDate CardDateOf(const TDatePart &part);
TDatePart DatePartOf(std::string_view cardDate);

// The text form (see above).
std::string FormatDateValue(const TDateValue &value);
std::optional<TDateValue> ParseDateValue(std::string_view text);

// The value of a card date with the text form kept beside it: the plain
// date when nothing is kept, when the kept text is no text form, or when its
// first date is not the card date (another program changed that one).
TDateValue CardDateValue(std::string_view cardDate, std::string_view kept);
// True when the kept text is a text form whose first date is the card date.
bool KeepsCardDate(std::string_view cardDate, std::string_view kept);
// The card date and the text form to keep for a value (empty for a plain date).
void SplitDateValue(const TDateValue &value, TCardDate &cardDate, std::string &kept);

// DateValueText and DateSortKey of CardDateValue(cardDate, kept); a card
// date alone costs no more than its own text and key (the card list makes
// them for every card).
void AppendCardDateValueText(std::string &out, std::string_view cardDate, std::string_view kept);
std::uint64_t CardDateValueSortKey(std::string_view cardDate, std::string_view kept);

// A card's dates with everything it keeps of them.
TDateValue BirthValue(const TPersonRecord &record);
TDateValue DeathValue(const TPersonRecord &record);
void SetBirthValue(TPersonRecord &record, const TDateValue &value);
void SetDeathValue(TPersonRecord &record, const TDateValue &value);

// The text form as person.ini holds it: Windows-1251 like every value there,
// a character the code page lacks as "&#N;" (N its decimal number) and "&#"
// itself as "&#38;#", so that the wording keeps every letter. From a file
// that is UTF-8 (a byte order mark) only the numbers are read.
std::string DateTextToIni(std::string_view text);
std::string DateTextFromIni(std::string_view value, bool utf8);

// ---------------------------------------------------------------------------
// Calendars and true days
// ---------------------------------------------------------------------------

// A true day: the card dates' day number (DayNumber: days since 30 December
// 1899 in the proleptic Gregorian calendar, negative before). Any calendar's
// day converts to one.
using TTrueDay = std::int32_t;

// Months of the year in the calendar (13 in a Hebrew leap year and in the
// French Republican calendar, whose month 13 holds the extra days).
int MonthsInYear(TCalendar calendar, int year);
// Days of the month; 0 for a month the year does not have.
int DaysInMonth(TCalendar calendar, int year, int month);
// The true day of a day of the calendar; nothing for a day the calendar does
// not have (29 February 1900 is a Julian day but no Gregorian one) or a year
// outside 1 to 9999.
std::optional<TTrueDay> TrueDay(TCalendar calendar, int year, int month, int day);
// The Gregorian date of a true day.
TDecodedDate GregorianDate(TTrueDay day);
// The Julian date of a true day.
TDecodedDate JulianDate(TTrueDay day);

// Every day a date allows, as true days: an unknown or impossible month
// widens it to the year, an unknown or impossible day to the month.
struct TDayInterval {
    bool Known = false;  // false when no year is known: nothing can be said
    TTrueDay First = 0, Last = 0;

    bool operator==(const TDayInterval &) const = default;
};
TDayInterval PartInterval(TCalendar calendar, const TDatePart &part);

// Qualified dates are intervals as well: "около" widens the date by
// AboutYears to either side ("оценено" too), "вычислено" by CalculatedYears,
// "до" and "по" reach back to the first day of year 1, "после" and "с" on to
// the last of year 9999, a range runs from its first date's first day to its
// second's last. Wording alone says no day.
inline constexpr int AboutYears = 5;
inline constexpr int CalculatedYears = 1;
TDayInterval DateInterval(const TDateValue &value);
// The same as the days of a card date (CardDateSpan, for a card date alone).
TDateSpan CardDateValueSpan(std::string_view cardDate, std::string_view kept);
// The Gregorian year the date itself starts in (no "около" widening it); 0
// when no year is known.
int TrueStartYear(const TDateValue &value);

// A key that sorts dates by the true day they start on. Unknown dates come
// first; at the same day a year alone comes before a month, a month before a
// day, "до" before "около" before the exact date before a range before
// "после". For a plain card date the order is the card date's own one (year,
// month, day, unknown parts first), impossible days and months included.
std::uint64_t DateSortKey(const TDateValue &value);
// DateSortKey(PlainDateValue(cardDate)), without making the value.
std::uint64_t CardDateSortKey(std::string_view cardDate);

// ---------------------------------------------------------------------------
// Display and typing
// ---------------------------------------------------------------------------

// The text shown for a date. A plain date shows as CardDateText does ("1950
// год", "Март 1950 года", "05.03.1950"); a Julian day with the Gregorian one
// in brackets ("12 (24) января 1850", "25 декабря 1850 (6 января 1851)"); a
// qualified one with its word ("около 1850", "до 1900", "между 1840 и 1845",
// "с янв. 1840 по 1845", "1850 (вычислено)"); other calendars and Julian
// months and years with the calendar's mark ("1850 год (ст. ст.)"); wording
// alone as it is written.
std::string DateValueText(const TDateValue &value);
void AppendDateValueText(std::string &out, const TDateValue &value);

// How typed dates without a style mark are read.
struct TDateTextOptions {
    // Dates before this year are Julian unless marked otherwise ("н. ст."); 0
    // for Gregorian always. In 1918 the Julian calendar runs to 31 January
    // (the Russian switch), in 1752 to 2 September, in 1582 to 4 October.
    int JulianBeforeYear = 0;
};

// The last Julian day of the default, as a true day (see TDateTextOptions);
// nothing when the default is Gregorian.
std::optional<TTrueDay> LastDefaultJulianDay(const TDateTextOptions &options);

struct TDateTextResult {
    std::optional<TDateValue> Value;  // nothing when the text is not understood
    std::string Error;                // then why, as a sentence for the user
};

// Reads a date as people type it: "12.01.1850 ст. ст.", "12 янв. 1850 по ст.
// ст.", "ок. 1850", "до 1900", "1840–1845", "между 1840 и 1845", "с 1840 по
// 1845", "в 1858 г. 32 лет" (an age at a date: the interval of birth), and
// every text DateValueText shows. The wording is kept in Text unless it is
// the text DateValueText shows for the value. An empty text is the unknown date.
TDateTextResult ParseDateText(std::string_view text, const TDateTextOptions &options = {});
