// Partial dates of cards: DD.MM.YYYY with zeros for the unknown parts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// A card date: DD.MM.YYYY, zeros for unknown parts, at most 10 characters.
using TCardDate = std::string;

inline constexpr std::string_view UnknownCardDate = "00.00.0000";

struct TDecodedDate {
    std::uint16_t Year = 0;
    std::uint16_t Month = 0;
    std::uint16_t Day = 0;
};

// MonthNames[1] to MonthNames[12]; index 0 is empty.
extern const std::array<std::string_view, 13> MonthNames;

TDecodedDate DecodeCardDate(std::string_view date);
// Never longer than 10 characters: a part too large for its place is clamped
// (day and month to 99, year to 9999) instead of pushing the text out of form.
TCardDate EncodeCardDate(unsigned year, unsigned month, unsigned day);
std::string ZeroPadded(unsigned value, unsigned width);
// Calendar dates are day counts since 30 December 1899 (day 0).
TCardDate DateToCardDate(double dayCount);
// 0 unless the card date is a full, real calendar date.
double CardDateToDate(std::string_view date);
// The text shown for a card date ("1950 год", "Март 1950 года", "05.03.1950").
std::string CardDateText(std::string_view date);
// The same text appended to text.
void AppendCardDateText(std::string &text, std::string_view date);
int CompareCardDates(std::string_view a, std::string_view b);

struct TPersonRecord;
// Selector 3 compares birth dates, 4 death dates, anything else gives 0.
int ComparePersonsByDate(int selector, const TPersonRecord &a, const TPersonRecord &b);

// ---------------------------------------------------------------------------
// Days: the proleptic Gregorian calendar, years 1 to 9999
// ---------------------------------------------------------------------------

bool IsLeapYear(int year);
// 28 to 31, for a month 1 to 12.
int DaysInMonth(int year, int month);
// Days since 30 December 1899 (day 0), the count DateToCardDate takes;
// negative before it. Differences of two are the days between them.
std::int32_t DayNumber(int year, int month, int day);

// A day with its number. Eight bytes: a run over every card keeps several per card.
struct TCalendarDay {
    std::int16_t Year = 0;
    std::int8_t Month = 0, Day = 0;
    std::int32_t Number = 0;  // DayNumber of the day
};

TCalendarDay CalendarDay(int year, int month, int day);
// The day of a day number, in the proleptic Gregorian calendar of any year
// (a year before 1 as 0).
TDecodedDate CivilDate(std::int32_t dayNumber);
TCalendarDay CalendarDayOf(std::int32_t dayNumber);

// Every day a card date allows, first to last: an unknown or impossible month
// widens it to the year, an unknown or impossible day to the month.
struct TDateSpan {
    bool Known = false;  // false for an unknown year: the date allows any day
    TCalendarDay First, Last;
};

TDateSpan CardDateSpan(std::string_view date);

// Full years from a to b, as an age is counted (negative when b is before a).
int FullYearsBetween(const TCalendarDay &a, const TCalendarDay &b);
