#include "store/CardDate.h"

#include <algorithm>
#include <cmath>

#include "store/CardStore.h"

const std::array<std::string_view, 13> MonthNames{
    "",     "Январь", "Февраль",  "Март",    "Апрель", "Май",    "Июнь",
    "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь",
};

namespace {

// The piece of a card date at [pos, pos + length): its value when it is all
// decimal digits, else 0 (also for a piece cut short by the end of the text).
std::uint16_t Piece(std::string_view date, std::size_t pos, std::size_t length)
{
    const std::size_t end = std::min(date.size(), pos + length);
    unsigned value = 0;
    for (std::size_t i = pos; i < end; ++i) {
        const unsigned digit = static_cast<unsigned char>(date[i]) - unsigned('0');
        if (digit > 9)
            return 0;
        value = value * 10 + digit;
    }
    return static_cast<std::uint16_t>(value);
}

bool IsCalendarDate(const TDecodedDate &d)
{
    return d.Year >= 1 && d.Year <= 9999 && d.Month >= 1 && d.Month <= 12 && d.Day >= 1 &&
           d.Day <= DaysInMonth(d.Year, d.Month);
}

// Days since 1 March of year 0 in the proleptic Gregorian calendar, shifted so
// that 30 December 1899 is day 0.
constexpr long DaysFromCivil(long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

constexpr long Epoch = DaysFromCivil(1899, 12, 30);
constexpr long FirstDay = DaysFromCivil(1, 1, 1) - Epoch;
constexpr long LastDay = DaysFromCivil(9999, 12, 31) - Epoch;

// Date texts are made for every card of the list: digits are written
// without a temporary string.

// A value with more digits than the width becomes the largest one that fits,
// so that the text keeps its width (from 10 digits on every value fits).
unsigned Clamped(unsigned value, unsigned width)
{
    static constexpr unsigned Limits[] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};
    return width < 10 && value >= Limits[width] ? Limits[width] - 1 : value;
}

// The value in decimal, with zeros in front up to width digits.
void AppendNumber(std::string &out, unsigned value, unsigned width = 1)
{
    char digits[10];
    unsigned length = 0;
    do {
        digits[9 - length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (length < width)
        out.append(width - length, '0');
    out.append(digits + 10 - length, length);
}

// ZeroPadded's text appended to out.
void AppendPadded(std::string &out, unsigned value, unsigned width)
{
    if (width > 0)
        AppendNumber(out, Clamped(value, width), width);
}

// ZeroPadded's text of a small width written from out on.
void PutPadded(char *out, unsigned value, unsigned width)
{
    value = Clamped(value, width);
    for (unsigned i = width; i-- > 0; value /= 10)
        out[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

TDecodedDate DecodeCardDate(std::string_view date)
{
    TDecodedDate d;
    d.Day = Piece(date, 0, 2);
    d.Month = Piece(date, 3, 2);
    d.Year = Piece(date, 6, 4);
    return d;
}

std::string ZeroPadded(unsigned value, unsigned width)
{
    std::string text;
    AppendPadded(text, value, width);
    return text;
}

TCardDate EncodeCardDate(unsigned year, unsigned month, unsigned day)
{
    char date[10];
    PutPadded(date, day, 2);
    date[2] = '.';
    PutPadded(date + 3, month, 2);
    date[5] = '.';
    PutPadded(date + 6, year, 4);
    return TCardDate(date, sizeof date);
}

TCardDate DateToCardDate(double dayCount)
{
    if (!std::isfinite(dayCount))
        return TCardDate(UnknownCardDate);
    const double days = std::trunc(dayCount);  // the time of day does not matter
    // Outside the years 1 to 9999 there is no card date for the day.
    if (days < static_cast<double>(FirstDay) || days > static_cast<double>(LastDay))
        return TCardDate(UnknownCardDate);
    const TDecodedDate d = CivilDate(static_cast<std::int32_t>(days));
    return EncodeCardDate(d.Year, d.Month, d.Day);
}

double CardDateToDate(std::string_view date)
{
    const TDecodedDate d = DecodeCardDate(date);
    if (!IsCalendarDate(d))
        return 0;
    return static_cast<double>(DayNumber(d.Year, d.Month, d.Day));
}

std::string CardDateText(std::string_view date)
{
    std::string text;
    AppendCardDateText(text, date);
    return text;
}

void AppendCardDateText(std::string &text, std::string_view date)
{
    const TDecodedDate d = DecodeCardDate(date);
    if (d.Year == 0)
        return;
    if (d.Month == 0) {
        AppendNumber(text, d.Year);
        text += " год";
    } else if (d.Day != 0) {
        // Also a date the calendar does not have (31.02.1950): shown as its
        // numbers, so that the user sees it and can correct it.
        text += EncodeCardDate(d.Year, d.Month, d.Day);
    } else if (d.Month <= 12) {
        text += MonthNames[d.Month];
        text += ' ';
        AppendNumber(text, d.Year);
        text += " года";
    } else {
        // No month of that number: its numbers, as the full date would show them.
        AppendPadded(text, d.Month, 2);
        text += '.';
        AppendPadded(text, d.Year, 4);
    }
}

int CompareCardDates(std::string_view a, std::string_view b)
{
    const TDecodedDate x = DecodeCardDate(a), y = DecodeCardDate(b);
    if (x.Year != y.Year)
        return int(x.Year) - int(y.Year);
    if (x.Month != y.Month)
        return int(x.Month) - int(y.Month);
    return int(x.Day) - int(y.Day);
}

int ComparePersonsByDate(int selector, const TPersonRecord &a, const TPersonRecord &b)
{
    if (selector == 3)
        return CompareCardDates(a.Birthday, b.Birthday);
    if (selector == 4)
        return CompareCardDates(a.Obit, b.Obit);
    return 0;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

std::int32_t DayNumber(int year, int month, int day)
{
    return static_cast<std::int32_t>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                     Epoch);
}

TDecodedDate CivilDate(std::int32_t dayNumber)
{
    // Counted from 1 March of year 0, so that the leap day ends the year.
    const long z = static_cast<long>(dayNumber) + Epoch + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const long year = std::clamp(y + (m <= 2), 0L, 65535L);
    return TDecodedDate{static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(d)};
}

TCalendarDay CalendarDayOf(std::int32_t dayNumber)
{
    const TDecodedDate d = CivilDate(dayNumber);
    return TCalendarDay{std::int16_t(d.Year), std::int8_t(d.Month), std::int8_t(d.Day), dayNumber};
}

TCalendarDay CalendarDay(int year, int month, int day)
{
    return TCalendarDay{std::int16_t(year), std::int8_t(month), std::int8_t(day), DayNumber(year, month, day)};
}

TDateSpan CardDateSpan(std::string_view date)
{
    const TDecodedDate d = DecodeCardDate(date);
    TDateSpan span;
    if (d.Year < 1 || d.Year > 9999)
        return span;
    span.Known = true;
    if (d.Month < 1 || d.Month > 12) {
        span.First = CalendarDay(d.Year, 1, 1);
        span.Last = CalendarDay(d.Year, 12, 31);
    } else if (d.Day < 1 || d.Day > DaysInMonth(d.Year, d.Month)) {
        span.First = CalendarDay(d.Year, d.Month, 1);
        span.Last = CalendarDay(d.Year, d.Month, DaysInMonth(d.Year, d.Month));
    } else {
        span.First = span.Last = CalendarDay(d.Year, d.Month, d.Day);
    }
    return span;
}

int FullYearsBetween(const TCalendarDay &a, const TCalendarDay &b)
{
    int years = b.Year - a.Year;
    if (b.Month < a.Month || (b.Month == a.Month && b.Day < a.Day))
        --years;
    return years;
}
