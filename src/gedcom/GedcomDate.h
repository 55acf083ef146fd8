// GEDCOM dates and the store's date values. Both writers and the reader use
// these, so that a card's date goes out and comes back as it was:
// - calendars: 5.5.1 escapes (@#DJULIAN@, @#DHEBREW@, @#DFRENCH R@), 7.0
//   keywords (JULIAN, HEBREW, FRENCH_R); a double year ("8 MAR 1737/38") is
//   written without an escape, as the standard's Gregorian form has it, and
//   read as Julian, the calendar such years were counted in;
// - qualifiers ABT, CAL, EST, BEF, AFT, BET ... AND ..., FROM ... TO ...,
//   FROM, TO;
// - wording: 5.5.1 INT <date> (<wording>) for an exact date, (<wording>) for
//   wording alone; 7.0 a PHRASE under the DATE. A qualified date's wording has
//   no place in 5.5.1 and is left out (the export counts it);
// - a value the standard cannot hold in its own form (a date without a year,
//   "1942/1943", other calendars in one range, years before the era) keeps
//   the file's text as its wording, and that text, read back as the same
//   value, is what a writer puts out again; a card date no GEDCOM date can
//   hold (31.02.1950) goes out as the phrase (31.02.1950) and comes back.
#pragma once

#include "store/DateValue.h"

#include <array>
#include <string>
#include <string_view>

namespace gedcom {

inline constexpr std::array<std::string_view, 12> MonthTags{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// A DATE value (and, in GEDCOM 7, its PHRASE) as the card keeps it. kept is
// false when no date could be read from it and the card holds only its text
// (years before the era, a calendar the program does not know, no date at all).
TDateValue ImportedDate(std::string_view value, std::string_view phrase, bool &kept);

struct TGedcomDateText {
    std::string Value;   // the DATE line's value; empty for none
    std::string Phrase;  // GEDCOM 7: the PHRASE under it; empty for none
    bool Exact = true;   // false when reading it back gives another value
};
// The DATE of a value; nothing (empty Value and Phrase) for the unknown date.
TGedcomDateText WriteGedcomDate(const TDateValue &value, bool gedcom7);

// The card date an import before dates kept their qualifiers stored for a
// DATE value (the first date named; unknown for other calendars, years
// before the era and phrases), so that what it wrote beside it in the
// biography can be taken up into the card.
TCardDate EarlierImportCardDate(std::string_view value);

}  // namespace gedcom
