/*
 * Turns a person's stored birth and death dates into date values and back. Each date is a card
 * date plus an optional kept text that adds a calendar (Julian, Hebrew, French Republican), a
 * qualifier, a dual year and free wording. CardDateValue trusts the kept text only when its first
 * date encodes to the same card date. SplitDateValue goes the other way and leaves the kept text
 * empty for a plain Gregorian exact date. The same values give day intervals, spans and 64-bit
 * sort keys in which every calendar is first mapped onto the card dates' own day numbers. Kept
 * texts pass through DateTextToIni and DateTextFromIni, which escape what cp1251 cannot hold as
 * "&#N;".
 */
#include "store/DateValue.h"

#include "store/CardStore.h"
#include "store/CodePage.h"
#include "store/Utf8.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

// ---------------------------------------------------------------------------
// Calendars
// ---------------------------------------------------------------------------

// Gregorian days are the card dates' own day numbers (DayNumber, CivilDate).

// The Julian calendar: every fourth year a leap year. Days are counted from
// the Julian 1 March of year 0, which is day number JulianOrigin.
constexpr TTrueDay JulianOrigin = -693901;

// Counts in March-based years, so the leap day is the last day of its year. Example: 1 March of
// year 0 gives doy 0, cycle 0 and yoc 0, which is JulianOrigin itself.
constexpr TTrueDay JulianDay(int y, int m, int d)
{
    // January and February belong to the previous March-based year.
    y -= m <= 2;
    // Day of the March-based year. For 1 January, m + 9 = 10 and (1530 + 2) / 5 = 306, so doy is
    // 306.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // Whole four-year cycles from 1 March of year 0, then years of the cycle.
    const int cycle = (y >= 0 ? y : y - 3) / 4;
    // yoc is 0 to 3 even for negative years, because the cycle was floored by subtracting 3 first.
    // Example: y = -1 gives cycle -1 and yoc 3.
    const int yoc = y - cycle * 4;
    return JulianOrigin + cycle * 1461 + yoc * 365 + doy;
}

// month must be 1 to 12. Every year divisible by 4 is a leap year, with no century rule.
constexpr int JulianMonthDays(int y, int m)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && y % 4 == 0 ? 29 : days[m - 1];
}

// The fixed day counts of the Hebrew calendar (days since 1 January of year
// 1, Gregorian, day 1) after the classical arithmetic of the molad.
constexpr long HebrewEpoch = -1373427;  // 1 Tishrei of year 1

// Because 7 and 19 share no factor, (7y + 1) mod 19 takes every residue once per 19 years, so
// seven years in each nineteen are leap years.
constexpr bool HebrewLeap(long y) { return ((7 * y + 1) % 19) < 7; }

// Counts the months before year y (235 per 19 years) and turns them into days at 29 days plus
// 13753 parts per month, with 25920 parts to a day. The day moves on by one when (3 * (days + 1))
// mod 7 < 3. Example: y = 1 gives months 0, parts 12084 and days 0; 3 mod 7 is not below 3, so the
// result is 0.
constexpr long HebrewElapsedDays(long y)
{
    const long months = (235 * y - 234) / 19;
    const long parts = 12084 + 13753 * months;
    const long days = 29 * months + parts / 25920;
    return (3 * (days + 1)) % 7 < 3 ? days + 1 : days;
}

// Pushes a new year on by two days when the next year would otherwise last 356 days, or by one
// when the previous year would last 382.
constexpr long HebrewYearDelay(long y)
{
    const long ny0 = HebrewElapsedDays(y - 1), ny1 = HebrewElapsedDays(y), ny2 = HebrewElapsedDays(y + 1);
    if (ny2 - ny1 == 356)
        return 2;
    if (ny1 - ny0 == 382)
        return 1;
    return 0;
}

constexpr long HebrewNewYear(long y) { return HebrewEpoch + HebrewElapsedDays(y) + HebrewYearDelay(y); }
// The year's length decides the variable months: lengths ending in 3 (353, 383) are deficient, and
// lengths ending in 5 (355, 385) are complete.
constexpr long HebrewYearDays(long y) { return HebrewNewYear(y + 1) - HebrewNewYear(y); }

// Months as the records number them, from Tishrei: TSH CSH KSL TVT SHV ADR
// ADS NSN IYR SVN TMZ AAV ELL. Adar Sheni (7) exists in leap years only.
int HebrewMonthDays(long y, int m)
{
    // Computes the year length once per call, even for the fixed months.
    const long length = HebrewYearDays(y);
    switch (m) {
    case 1: return 30;                                      // Tishrei
    case 2: return length % 10 == 5 ? 30 : 29;              // Cheshvan: long in complete years
    case 3: return length % 10 == 3 ? 29 : 30;              // Kislev: short in deficient years
    case 4: return 29;                                      // Tevet
    case 5: return 30;                                      // Shevat
    case 6: return HebrewLeap(y) ? 30 : 29;                 // Adar (Adar I in leap years)
    case 7: return HebrewLeap(y) ? 29 : 0;                  // Adar Sheni
    case 8: return 30;                                      // Nisan
    case 9: return 29;                                      // Iyar
    case 10: return 30;                                     // Sivan
    case 11: return 29;                                     // Tammuz
    case 12: return 30;                                     // Av
    case 13: return 29;                                     // Elul
    default: return 0;
    }
}

// d must lie within month m. Month 7 adds 0 in common years, so Nisan is month 8 in every year.
long HebrewFixedDay(long y, int m, int d)
{
    long day = HebrewNewYear(y) + d - 1;
    for (int k = 1; k < m; ++k)
        day += HebrewMonthDays(y, k);
    return day;
}

// Fixed days (1 January of year 1 is day 1) to true days.
constexpr TTrueDay FixedToTrue(long fixed) { return TTrueDay(fixed - 693594); }

// The French Republican calendar began on 22 September 1792; years 3, 7, 11
// and 15 had six extra days, and later years (when it was no longer in use)
// are counted on in the same four-year rhythm.
constexpr bool FrenchLeap(int y) { return y % 4 == 3; }

// y / 4 counts the leap years 3, 7, 11, ... before year y. Example: y = 8 adds 7 * 365 + 2, for
// years 3 and 7.
TTrueDay FrenchNewYear(int y) { return DayNumber(1792, 9, 22) + 365 * (y - 1) + y / 4; }

// Returns 0 for a year outside 1 to 9999, so callers can test the result as a truth value.
int CheckedYear(int year) { return year >= 1 && year <= 9999 ? year : 0; }

// ---------------------------------------------------------------------------
// The text form
// ---------------------------------------------------------------------------

struct TWord {
    std::string_view Word;
    int Value;
};

// Gregorian has no word, so it is written and read with no calendar word.
constexpr TWord CalendarWords[] = {
    {"JULIAN", int(TCalendar::Julian)},
    {"HEBREW", int(TCalendar::Hebrew)},
    {"FRENCH_R", int(TCalendar::French)},
};

// Exact and FromTo have no word. Exact writes nothing, and FromTo is written as FROM ... TO.
constexpr TWord QualifierWords[] = {
    {"ABT", int(TDateQualifier::About)},   {"CAL", int(TDateQualifier::Calculated)},
    {"EST", int(TDateQualifier::Estimated)}, {"BEF", int(TDateQualifier::Before)},
    {"AFT", int(TDateQualifier::After)},   {"BET", int(TDateQualifier::Between)},
    {"FROM", int(TDateQualifier::From)},   {"TO", int(TDateQualifier::To)},
};

// Returns an empty view for a value with no word.
std::string_view WordOf(std::span<const TWord> words, int value)
{
    for (const TWord &w : words)
        if (w.Value == value)
            return w.Word;
    return {};
}

// Matches the whole word exactly and with case.
std::optional<int> ValueOf(std::span<const TWord> words, std::string_view word)
{
    for (const TWord &w : words)
        if (w.Word == word)
            return w.Value;
    return std::nullopt;
}

// Writes the card encoding, which ReadPart reads back as "DD.MM.YYYY", and for a dual year adds
// the last two digits of the next year. Example: 1731 gives "/32", and 1799 gives "/00".
void AppendPart(std::string &out, const TDatePart &part)
{
    out += EncodeCardDate(part.Year, part.Month, part.Day);
    if (part.DualYear) {
        const unsigned next = (part.Year + 1u) % 100u;
        out += '/';
        out += char('0' + next / 10);
        out += char('0' + next % 10);
    }
}

// Only ASCII digits count, and the empty string is not digits.
bool Digits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "DD.MM.YYYY" with an optional "/YY"; exactly as AppendPart writes it.
std::optional<TDatePart> ReadPart(std::string_view token)
{
    // Ten characters without the dual year, thirteen with "/YY".
    if (token.size() != 10 && token.size() != 13)
        return std::nullopt;
    if (token[2] != '.' || token[5] != '.' || !Digits(token.substr(0, 2)) || !Digits(token.substr(3, 2)) ||
        !Digits(token.substr(6, 4)))
        return std::nullopt;
    TDatePart part = DatePartOf(token.substr(0, 10));
    if (token.size() == 13) {
        if (token[10] != '/' || !Digits(token.substr(11, 2)))
            return std::nullopt;
        const unsigned next = unsigned(token[11] - '0') * 10u + unsigned(token[12] - '0');
        // The suffix must be the next year, so "01.02.1731/33" is refused.
        if (next != (part.Year + 1u) % 100u)
            return std::nullopt;
        part.DualYear = true;
    }
    return part;
}

// ---------------------------------------------------------------------------
// Sort keys
// ---------------------------------------------------------------------------

// Room below the earliest true day of any calendar (the Hebrew year 1 lies
// before year 1 of ours), so that every known date's key is above the
// unknown ones'.
constexpr std::int64_t KeyBias = std::int64_t(1) << 22;

// Where a qualifier stands among dates of the same first day.
unsigned QualifierRank(TDateQualifier q)
{
    // Orders dates that start on the same day: BEF, TO, the approximate ones, exact, range
    // openers, then AFT.
    switch (q) {
    case TDateQualifier::Before: return 0;
    case TDateQualifier::To: return 1;
    case TDateQualifier::About:
    case TDateQualifier::Estimated:
    case TDateQualifier::Calculated: return 2;
    case TDateQualifier::Exact: return 3;
    case TDateQualifier::Between:
    case TDateQualifier::From:
    case TDateQualifier::FromTo: return 4;
    case TDateQualifier::After: return 5;
    }
    // Reached only for a qualifier value outside the listed cases.
    return 3;
}

// Packs the start day above bit 24, a place rank in bits 20 to 23, the qualifier rank in bits 16
// to 19, and a tie value in the low bits. Only the first part and its calendar take part.
std::uint64_t PartKey(TCalendar calendar, const TDatePart &p, unsigned qualifierRank)
{
    // Unknown years keep their key below 2^24, below every known date. Example: 15 March gives
    // 315.
    if (p.Year == 0)
        return std::uint64_t(p.Month) * 100 + p.Day;  // the unknown year: by month, then day
    // A dual year sorts by its later number, so 1731/32 sorts as 1732.
    const int year = p.Year + (p.DualYear ? 1 : 0);
    const int months = MonthsInYear(calendar, year);
    // The day the date starts on and its place among dates starting that day:
    // a year alone, a month, a day, a day the month lacks, a month the year lacks.
    std::optional<TTrueDay> start;
    unsigned rank, tie = 0;
    // Year only: placed at month 1, day 1 of that calendar, which is Tishrei in the Hebrew one. A
    // stray day number still breaks ties.
    if (p.Month == 0) {
        start = TrueDay(calendar, year, 1, 1);
        rank = 0;
        tie = p.Day;
    } else if (p.Month > months || DaysInMonth(calendar, year, p.Month) == 0) {
        start = TrueDay(calendar, year, months, DaysInMonth(calendar, year, months));
        rank = 4;
        tie = unsigned(p.Month) * 100 + p.Day;
    } else if (const int days = DaysInMonth(calendar, year, p.Month); p.Day == 0) {
        start = TrueDay(calendar, year, p.Month, 1);
        rank = 1;
    } else if (p.Day > days) {
        start = TrueDay(calendar, year, p.Month, days);
        rank = 3;
        tie = p.Day;
    } else {
        start = TrueDay(calendar, year, p.Month, p.Day);
        rank = 2;
    }
    if (!start)  // a year outside 1 to 9999 in a calendar that cannot place it
        return std::uint64_t(p.Month) * 100 + p.Day;
    // The bias keeps days before the count's origin positive. The floor of 1 keeps every known key
    // at or above 2^24, above any unknown-year key.
    const std::uint64_t day = std::uint64_t(std::max<std::int64_t>(*start + KeyBias, 1));
    return day << 24 | std::uint64_t(rank) << 20 | std::uint64_t(qualifierRank) << 16 | tie;
}

}  // namespace

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

bool TakesSecondDate(TDateQualifier qualifier)
{
    // A plain FROM or TO has only one date.
    return qualifier == TDateQualifier::Between || qualifier == TDateQualifier::FromTo;
}

// True only when the card date alone holds the whole value, which SplitDateValue shows by keeping
// no text.
bool IsPlainDate(const TDateValue &value)
{
    return value.Calendar == TCalendar::Gregorian && value.Qualifier == TDateQualifier::Exact &&
           !value.First.DualYear && value.Second == TDatePart{} && value.Text.empty();
}

// Ignores calendar and qualifier: only parts and wording count.
bool IsUnknownDate(const TDateValue &value)
{
    return value.First == TDatePart{} && value.Second == TDatePart{} && value.Text.empty();
}

// A card date holds no dual year, so DualYear is always false here.
TDatePart DatePartOf(std::string_view cardDate)
{
    const TDecodedDate d = DecodeCardDate(cardDate);
    return TDatePart{d.Year, d.Month, d.Day, false};
}

// Every member but First keeps its default.
TDateValue PlainDateValue(std::string_view cardDate)
{
    TDateValue value;
    value.First = DatePartOf(cardDate);
    return value;
}

// Drops the dual-year flag.
TCardDate CardDateOf(const TDatePart &part)
{
    return EncodeCardDate(part.Year, part.Month, part.Day);
}

namespace {

// A kept text is used only if it parses and its first date encodes to the same card date.
// Otherwise the card date wins and the kept text is ignored.
std::optional<TDateValue> KeptValue(std::string_view cardDate, std::string_view kept)
{
    std::optional<TDateValue> value;
    if (!kept.empty()) {
        value = ParseDateValue(kept);
        if (value && CardDateOf(value->First) != CardDateOf(DatePartOf(cardDate)))
            value.reset();
    }
    return value;
}

}  // namespace

bool KeepsCardDate(std::string_view cardDate, std::string_view kept)
{
    return KeptValue(cardDate, kept).has_value();
}

TDateValue CardDateValue(std::string_view cardDate, std::string_view kept)
{
    if (std::optional<TDateValue> value = KeptValue(cardDate, kept))
        return std::move(*value);
    return PlainDateValue(cardDate);
}

// The reverse of CardDateValue: the card date takes the first part, and kept carries the full text
// form whenever the value is not plain.
void SplitDateValue(const TDateValue &value, TCardDate &cardDate, std::string &kept)
{
    cardDate = CardDateOf(value.First);
    if (IsPlainDate(value))
        kept.clear();
    else
        kept = FormatDateValue(value);
}

// An empty kept text needs no parsing; the card date's own text form is used.
void AppendCardDateValueText(std::string &out, std::string_view cardDate, std::string_view kept)
{
    if (kept.empty())
        AppendCardDateText(out, cardDate);
    else
        AppendDateValueText(out, CardDateValue(cardDate, kept));
}

// Card-only dates use the same key scheme as exact Gregorian values, so both kinds sort together.
std::uint64_t CardDateValueSortKey(std::string_view cardDate, std::string_view kept)
{
    return kept.empty() ? CardDateSortKey(cardDate) : DateSortKey(CardDateValue(cardDate, kept));
}

// Birth pairs Birthday with BirthdayDate, and death pairs Obit with ObitDate.
TDateValue BirthValue(const TPersonRecord &record) { return CardDateValue(record.Birthday, record.BirthdayDate); }
TDateValue DeathValue(const TPersonRecord &record) { return CardDateValue(record.Obit, record.ObitDate); }
void SetBirthValue(TPersonRecord &record, const TDateValue &value)
{
    SplitDateValue(value, record.Birthday, record.BirthdayDate);
}
void SetDeathValue(TPersonRecord &record, const TDateValue &value) { SplitDateValue(value, record.Obit, record.ObitDate); }

// Converts UTF-8 wording to cp1251 for the INI file. A character cp1251 cannot hold becomes a
// decimal reference, e.g. U+4E2D becomes "&#20013;".
std::string DateTextToIni(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            // Escapes only an "&" that starts "&#", so a literal "&#65;" is written "&#38;#65;"
            // and reads back unchanged.
            out += b == '&' && text.substr(i + 1, 1) == "#" ? std::string_view("&#38;") : text.substr(i, 1);
            ++i;
            continue;
        }
        const TUtf8Char decoded = DecodeUtf8(text, i);
        if (!decoded.Valid) {  // no character: as the code page's conversion writes it
            out += '?';
            ++i;
            continue;
        }
        // Utf8ToCp1251 gives "?" for an unmappable character. A real "?" is ASCII and never
        // reaches this branch.
        const std::string byte = Utf8ToCp1251(text.substr(i, decoded.Length));
        out += byte != "?" ? byte : "&#" + std::to_string(std::uint32_t(decoded.CodePoint)) + ";";
        i += decoded.Length;
    }
    return out;
}

// The reverse of DateTextToIni: decodes from cp1251 or checks UTF-8 first, then replaces each
// "&#N;" reference with its character.
std::string DateTextFromIni(std::string_view value, bool utf8)
{
    std::string text;
    if (!utf8) {
        text = Cp1251ToUtf8(value);
    } else {
        // What is no UTF-8 in a UTF-8 file reads as "?", as a write would make it.
        for (std::size_t i = 0; i < value.size();) {
            const TUtf8Char decoded = DecodeUtf8(value, i);
            text += decoded.Valid ? value.substr(i, decoded.Length) : std::string_view("?");
            i += decoded.Valid ? decoded.Length : 1;
        }
    }
    // Without any "&#" nothing needs decoding.
    if (text.find("&#") == std::string::npos)
        return text;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "&#") == 0) {
            std::size_t end = i + 2;
            std::uint32_t cp = 0;
            // At most seven digits, so cp cannot overflow 32 bits.
            while (end < text.size() && end < i + 9 && text[end] >= '0' && text[end] <= '9')
                cp = cp * 10 + std::uint32_t(text[end++] - '0');
            // Control characters are never written so (a line break would
            // break the line of the key): such a number stays as it is.
            if (end > i + 2 && end < text.size() && text[end] == ';' && cp >= 0x20 && cp <= 0x10FFFF &&
                (cp < 0xD800 || cp > 0xDFFF)) {
                AppendUtf8(out, char32_t(cp));
                i = end + 1;
                continue;
            }
        }
        // An unmatched "&" is copied as is. In "&#38;#65;" the second "#" follows a decoded "&"
        // and stays text.
        out += text[i++];
    }
    return out;
}

// Writes "[calendar ][qualifier ]first[ AND|TO second][ | wording]". Example: Julian, About, 1
// March 1700 gives "JULIAN ABT 01.03.1700".
std::string FormatDateValue(const TDateValue &value)
{
    std::string text;
    if (value.Calendar != TCalendar::Gregorian) {
        text += WordOf(CalendarWords, int(value.Calendar));
        text += ' ';
    }
    // FromTo has no word of its own and is written as FROM with a TO joint.
    const TDateQualifier q = value.Qualifier == TDateQualifier::FromTo ? TDateQualifier::From : value.Qualifier;
    if (q != TDateQualifier::Exact) {
        text += WordOf(QualifierWords, int(q));
        text += ' ';
    }
    AppendPart(text, value.First);
    if (TakesSecondDate(value.Qualifier)) {
        text += value.Qualifier == TDateQualifier::Between ? " AND " : " TO ";
        AppendPart(text, value.Second);
    }
    if (!value.Text.empty()) {
        text += " | ";
        text += value.Text;
    }
    return text;
}

// Accepts only what FormatDateValue writes. The calendar word must come before the qualifier, and
// anything else makes the parse fail.
std::optional<TDateValue> ParseDateValue(std::string_view text)
{
    TDateValue value;
    if (const std::size_t bar = text.find(" | "); bar != std::string_view::npos) {
        // The wording is everything after the first " | ", taken verbatim.
        value.Text = std::string(text.substr(bar + 3));
        if (value.Text.empty())
            return std::nullopt;  // the form writes no bar without wording
        text = text.substr(0, bar);
    }
    // Single blanks between words, none around them.
    std::string_view words[6];
    std::size_t count = 0;
    while (!text.empty()) {
        if (count == std::size(words))
            return std::nullopt;
        const std::size_t blank = text.find(' ');
        words[count] = text.substr(0, blank);
        // An empty word means a leading or doubled blank.
        if (words[count].empty())
            return std::nullopt;
        ++count;
        if (blank == std::string_view::npos)
            break;
        text.remove_prefix(blank + 1);
        // A trailing blank is refused.
        if (text.empty())
            return std::nullopt;
    }
    std::size_t i = 0;
    if (i < count)
        if (const auto calendar = ValueOf(CalendarWords, words[i])) {
            value.Calendar = TCalendar(*calendar);
            ++i;
        }
    if (i < count)
        if (const auto qualifier = ValueOf(QualifierWords, words[i])) {
            value.Qualifier = TDateQualifier(*qualifier);
            ++i;
        }
    if (i >= count)
        return std::nullopt;
    const auto first = ReadPart(words[i++]);
    if (!first)
        return std::nullopt;
    value.First = *first;
    // Only BET takes AND and only FROM takes TO. FROM with a second date becomes FromTo.
    const bool from = value.Qualifier == TDateQualifier::From;
    if (i < count) {
        const std::string_view joint = words[i++];
        if (!((value.Qualifier == TDateQualifier::Between && joint == "AND") || (from && joint == "TO")) ||
            i >= count)
            return std::nullopt;
        const auto second = ReadPart(words[i++]);
        if (!second)
            return std::nullopt;
        value.Second = *second;
        if (from)
            value.Qualifier = TDateQualifier::FromTo;
    } else if (value.Qualifier == TDateQualifier::Between) {
        return std::nullopt;
    }
    // Words after the last date are refused.
    if (i != count)
        return std::nullopt;
    return value;
}

// ---------------------------------------------------------------------------
// Calendars
// ---------------------------------------------------------------------------

int MonthsInYear(TCalendar calendar, int year)
{
    // Hebrew always counts 13 slots, with Adar Sheni empty in common years. French counts the
    // extra days as month 13.
    switch (calendar) {
    case TCalendar::Gregorian:
    case TCalendar::Julian: return 12;
    case TCalendar::Hebrew:
    case TCalendar::French: return 13;
    }
    (void)year;
    return 12;
}

int DaysInMonth(TCalendar calendar, int year, int month)
{
    // Out-of-range months and years give 0 days, which TrueDay and PartKey treat as no such month.
    if (month < 1 || month > MonthsInYear(calendar, year) || !CheckedYear(year))
        return 0;
    switch (calendar) {
    case TCalendar::Gregorian: return ::DaysInMonth(year, month);
    case TCalendar::Julian: return JulianMonthDays(year, month);
    case TCalendar::Hebrew: return HebrewMonthDays(year, month);
    // Twelve months of 30 days, then 5 extra days, or 6 in a leap year.
    case TCalendar::French: return month <= 12 ? 30 : (FrenchLeap(year) ? 6 : 5);
    }
    return 0;
}

// Returns no day for any date the calendar cannot place, including years outside 1 to 9999.
std::optional<TTrueDay> TrueDay(TCalendar calendar, int year, int month, int day)
{
    if (day < 1 || day > DaysInMonth(calendar, year, month))
        return std::nullopt;
    switch (calendar) {
    case TCalendar::Gregorian: return DayNumber(year, month, day);
    case TCalendar::Julian: return JulianDay(year, month, day);
    case TCalendar::Hebrew: return FixedToTrue(HebrewFixedDay(year, month, day));
    // Example: year 2, month 1, day 1 falls 365 days after DayNumber(1792, 9, 22).
    case TCalendar::French: return FrenchNewYear(year) + (month - 1) * 30 + day - 1;
    }
    return std::nullopt;
}

TDecodedDate GregorianDate(TTrueDay day) { return CivilDate(day); }

// The inverse of JulianDay. Subtracting 1460 floors the division for negative counts.
TDecodedDate JulianDate(TTrueDay day)
{
    const int count = day - JulianOrigin;  // days since the Julian 1 March of year 0
    const int cycle = (count >= 0 ? count : count - 1460) / 1461;
    const int doc = count - cycle * 1461;
    // The leap day closes the cycle's fourth year.
    const int yoc = std::min(doc / 365, 3);
    const int doy = doc - yoc * 365;
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp < 10 ? mp + 3 : mp - 9;
    const int y = cycle * 4 + yoc + (m <= 2);
    // Clamped to fit the 16-bit year.
    return TDecodedDate{std::uint16_t(std::clamp(y, 0, 65535)), std::uint16_t(m), std::uint16_t(d)};
}

// Gives the first and last true day the part can mean. A whole year or month is used when the
// month or day is missing or out of range.
TDayInterval PartInterval(TCalendar calendar, const TDatePart &part)
{
    TDayInterval interval;
    if (part.Year == 0)
        return interval;
    const int year = part.Year + (part.DualYear ? 1 : 0);
    if (!CheckedYear(year))
        return interval;
    const int months = MonthsInYear(calendar, year);
    std::optional<TTrueDay> first, last;
    if (part.Month < 1 || part.Month > months || DaysInMonth(calendar, year, part.Month) == 0) {
        if (part.DualYear) {
            // Only 1 January to 24 March has two year numbers.
            first = TrueDay(calendar, year, 1, 1);
            last = TrueDay(calendar, year, 3, 24);
        } else {
            first = TrueDay(calendar, year, 1, 1);
            // The Hebrew year ends with Elul, the French one with the extra days.
            last = TrueDay(calendar, year, months, DaysInMonth(calendar, year, months));
        }
    } else if (const int days = DaysInMonth(calendar, year, part.Month); part.Day < 1 || part.Day > days) {
        first = TrueDay(calendar, year, part.Month, 1);
        last = TrueDay(calendar, year, part.Month, days);
    } else {
        first = last = TrueDay(calendar, year, part.Month, part.Day);
    }
    if (!first || !last)
        return interval;
    interval.Known = true;
    interval.First = *first;
    interval.Last = *last;
    return interval;
}

TDayInterval DateInterval(const TDateValue &value)
{
    // The outer bounds for open-ended qualifiers.
    static const TTrueDay Earliest = DayNumber(1, 1, 1);
    static const TTrueDay Latest = DayNumber(9999, 12, 31);
    const TDayInterval first = PartInterval(value.Calendar, value.First);
    TDayInterval interval = first;
    // The same day so many years away (28 February for a 29th the year lacks).
    auto shifted = [](TTrueDay day, int years) {
        const TDecodedDate d = GregorianDate(day);
        const int year = std::clamp(int(d.Year) + years, 1, 9999);
        return *TrueDay(TCalendar::Gregorian, year, d.Month,
                        std::min<int>(d.Day, DaysInMonth(TCalendar::Gregorian, year, d.Month)));
    };
    auto widen = [&](int years) {
        interval.First = shifted(interval.First, -years);
        interval.Last = shifted(interval.Last, years);
    };
    // Only the approximate qualifiers widen, by AboutYears or CalculatedYears on each side, and
    // only when the interval is known.
    switch (value.Qualifier) {
    case TDateQualifier::Exact:
        break;
    case TDateQualifier::About:
    case TDateQualifier::Estimated:
        if (interval.Known)
            widen(AboutYears);
        break;
    case TDateQualifier::Calculated:
        if (interval.Known)
            widen(CalculatedYears);
        break;
    // BEF and TO reach back to the earliest day but keep their own end.
    case TDateQualifier::Before:
    case TDateQualifier::To:
        interval.First = std::min(Earliest, interval.First);
        break;
    case TDateQualifier::After:
    case TDateQualifier::From:
        // AFT and FROM reach forward to the latest day but keep their own start.
        interval.Last = std::max(Latest, interval.Last);
        break;
    case TDateQualifier::Between:
    case TDateQualifier::FromTo: {
        const TDayInterval second = PartInterval(value.Calendar, value.Second);
        if (!first.Known && !second.Known)
            return {};
        interval.Known = true;
        if (first.Known && second.Known) {  // also when written the wrong way round
            interval.First = std::min(first.First, second.First);
            interval.Last = std::max(first.Last, second.Last);
        } else {
            // With one side unknown, the range stays open toward that side.
            interval.First = first.Known ? first.First : std::min(Earliest, second.First);
            interval.Last = second.Known ? second.Last : std::max(Latest, first.Last);
        }
        break;
    }
    }
    return interval;
}

// An empty kept text uses the card date's own span; otherwise the interval's true days are turned
// back into calendar days.
TDateSpan CardDateValueSpan(std::string_view cardDate, std::string_view kept)
{
    if (kept.empty())
        return CardDateSpan(cardDate);
    const TDayInterval interval = DateInterval(CardDateValue(cardDate, kept));
    TDateSpan span;
    if (interval.Known) {
        span.Known = true;
        span.First = CalendarDayOf(interval.First);
        span.Last = CalendarDayOf(interval.Last);
    }
    return span;
}

// Gives the Gregorian year of the first possible day. A range with an unknown first part falls
// back to its second part, and the result is 0 when neither is known. Example: "FRENCH_R
// 01.01.0001" gives 1792.
int TrueStartYear(const TDateValue &value)
{
    TDayInterval own = PartInterval(value.Calendar, value.First);
    if (!own.Known && TakesSecondDate(value.Qualifier))
        own = PartInterval(value.Calendar, value.Second);
    return own.Known ? GregorianDate(own.First).Year : 0;
}

// The second part of a range does not affect the key.
std::uint64_t DateSortKey(const TDateValue &value)
{
    return PartKey(value.Calendar, value.First, QualifierRank(value.Qualifier));
}

// Keys a bare card date exactly like an exact Gregorian value with the same first part.
std::uint64_t CardDateSortKey(std::string_view cardDate)
{
    return PartKey(TCalendar::Gregorian, DatePartOf(cardDate), QualifierRank(TDateQualifier::Exact));
}
