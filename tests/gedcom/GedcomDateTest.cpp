/*
 * Tests the conversion of GEDCOM DATE values to and from the card's text form of a date.
 * ImportedDate reads 5.5.1 values and 7.0 value-phrase pairs. WriteGedcomDate writes both
 * versions, and each result must read back to the same value. EarlierImportCardDate gives the
 * single card date that earlier imports stored. In the text form a calendar and a qualifier come
 * before the DD.MM.YYYY parts, 00 or 0000 marks an unknown part, and any text the file kept
 * follows " | ".
 */
#include "gedcom/GedcomDate.h"

#include <gtest/gtest.h>

using namespace gedcom;

namespace {

// Imports one value and formats the result back to text, so each case compares plain strings; the
// kept flag reaches the caller only when it passes a pointer.
std::string Imported(std::string_view value, std::string_view phrase = {}, bool *kept = nullptr)
{
    bool k = false;
    const TDateValue date = ImportedDate(value, phrase, k);
    if (kept)
        *kept = k;
    return FormatDateValue(date);
}

// Parses a text form from the case table; a failed parse is reported as a test failure and yields
// a default TDateValue, so the loop goes on to the other cases.
TDateValue Value(const char *textForm)
{
    const auto value = ParseDateValue(textForm);
    EXPECT_TRUE(value) << textForm;
    return value.value_or(TDateValue{});
}

}  // namespace

TEST(GedcomDate, ReadsWhatTheFileSays)
{
    struct {
        const char *Value, *Phrase;
        const char *Date;  // the text form the card keeps
        // Kept is true unless a case says otherwise; only the inputs no card date holds, where the
        // text alone survives, set it false.
        bool Kept = true;
    } const cases[] = {
        {"", "", "00.00.0000"},
        {"5 MAR 1850", "", "05.03.1850"},
        {"  mar   1850 ", "", "00.03.1850"},
        {"@#DGREGORIAN@ 1850", "", "00.00.1850"},
        {"@#DJULIAN@ 12 JAN 1850", "", "JULIAN 12.01.1850"},
        {"JULIAN 12 JAN 1850", "", "JULIAN 12.01.1850"},
        {"@#DHEBREW@ 5 TSH 5600", "", "HEBREW 05.01.5600"},
        {"@#DFRENCH R@ 18 BRUM 8", "", "FRENCH_R 18.02.0008"},
        {"ABT 1850", "", "ABT 00.00.1850"},
        {"CAL 12 JAN 1840", "", "CAL 12.01.1840"},
        {"EST 1840", "", "EST 00.00.1840"},
        {"BEF 1900", "", "BEF 00.00.1900"},
        {"AFT JUL 1900", "", "AFT 00.07.1900"},
        {"BET 1840 AND 1845", "", "BET 00.00.1840 AND 00.00.1845"},
        {"FROM 1840 TO 1845", "", "FROM 00.00.1840 TO 00.00.1845"},
        {"FROM 1840", "", "FROM 00.00.1840"},
        {"TO 1840", "", "TO 00.00.1840"},
        {"INT 1850 (about then)", "", "00.00.1850 | about then"},
        {"(in his youth)", "", "00.00.0000 | in his youth"},
        {"(31.02.1950)", "", "31.02.1950"},  // a card date no GEDCOM date holds, as the writer puts it
        // Double years are the old style.
        {"8 MAR 1137/38", "", "JULIAN 08.03.1137/38"},
        {"ABT 1103/04", "", "JULIAN ABT 00.00.1103/04"},
        // Forms the standard does not have keep the file's text.
        {"8 MAR 1137/1138", "", "JULIAN 08.03.1137/38 | 8 MAR 1137/1138"},
        {"ABT    1103/1105", "", "ABT 00.00.1103 | ABT    1103/1105"},
        {"1942/1943", "", "BET 00.00.1942 AND 00.00.1943 | 1942/1943"},
        {"10 JAN", "", "10.01.0000 | 10 JAN"},
        {"BET @#DJULIAN@ 1840 AND 1845", "", "JULIAN BET 00.00.1840 AND 00.00.1845 | BET @#DJULIAN@ 1840 AND 1845"},
        {"about 1850", "", "ABT 00.00.1850 | about 1850"},
        {"circa 1850", "", "ABT 00.00.1850 | circa 1850"},
        // What no card date holds: the text alone.
        {"100 B.C.", "", "00.00.0000 | 100 B.C.", false},
        {"@#DROMAN@ 12 AUG 50", "", "00.00.0000 | @#DROMAN@ 12 AUG 50", false},
        {"yesterday", "", "00.00.0000 | yesterday", false},
        {"12 JAN 1850 hm", "", "00.00.0000 | 12 JAN 1850 hm", false},
        // GEDCOM 7 phrases.
        {"", "в детстве", "00.00.0000 | в детстве"},
        {"ABT 1850", "около того", "ABT 00.00.1850 | около того"},
        {"JULIAN 8 MAR 1138", "8 MAR 1137/38", "JULIAN 08.03.1137/38"},
        {"BET 1942 AND 1943", "1942/1943", "BET 00.00.1942 AND 00.00.1943 | 1942/1943"},
        {"", "10 JAN", "10.01.0000 | 10 JAN"},
    };
    // Example: "8 MAR 1137/1138" is no standard double year, so the date is read as JULIAN
    // 08.03.1137/38 and the file's text is kept after " | "; "1942/1943" becomes a BET range with
    // the same kept text.
    for (const auto &c : cases) {
        bool kept = false;
        EXPECT_EQ(Imported(c.Value, c.Phrase, &kept), c.Date) << c.Value << " / " << c.Phrase;
        EXPECT_EQ(kept, c.Kept) << c.Value;
    }
}

TEST(GedcomDate, WritesWhatReadsBackTheSame)
{
    struct {
        const char *Date;          // the card's value, text form
        const char *V551;          // the 5.5.1 DATE
        const char *V7, *Phrase7;  // the 7.0 DATE and PHRASE
        // False where the 5.5.1 output loses part of the value, as the wording of a qualified date
        // does; such a case is not read back from 5.5.1.
        bool Exact551 = true;
    } const cases[] = {
        {"00.00.0000", "", "", ""},
        {"05.03.1850", "5 MAR 1850", "5 MAR 1850", ""},
        {"00.03.1850", "MAR 1850", "MAR 1850", ""},
        {"JULIAN 12.01.1850", "@#DJULIAN@ 12 JAN 1850", "JULIAN 12 JAN 1850", ""},
        {"HEBREW 05.01.5600", "@#DHEBREW@ 5 TSH 5600", "HEBREW 5 TSH 5600", ""},
        {"FRENCH_R 18.02.0008", "@#DFRENCH R@ 18 BRUM 8", "FRENCH_R 18 BRUM 8", ""},
        {"ABT 00.00.1850", "ABT 1850", "ABT 1850", ""},
        {"JULIAN BEF 00.00.1900", "BEF @#DJULIAN@ 1900", "BEF JULIAN 1900", ""},
        {"BET 00.00.1840 AND 00.00.1845", "BET 1840 AND 1845", "BET 1840 AND 1845", ""},
        {"FROM 00.00.1840 TO 00.03.1845", "FROM 1840 TO MAR 1845", "FROM 1840 TO MAR 1845", ""},
        {"JULIAN 08.03.1137/38", "8 MAR 1137/38", "JULIAN 8 MAR 1138", "8 MAR 1137/38"},
        {"JULIAN 12.01.1850 | 12 янв. 1850 по ст. ст.", "INT @#DJULIAN@ 12 JAN 1850 (12 янв. 1850 по ст. ст.)",
         "JULIAN 12 JAN 1850", "12 янв. 1850 по ст. ст."},
        {"00.00.0000 | в детстве", "(в детстве)", "", "в детстве"},
        // The file's own text, read back as this very value, as it stands.
        {"ABT 00.00.1103 | ABT    1103/1105", "ABT    1103/1105", "ABT 1103", "ABT    1103/1105"},
        {"10.01.0000 | 10 JAN", "10 JAN", "", "10 JAN"},
        {"00.00.0000 | 100 B.C.", "100 B.C.", "", "100 B.C."},
        // Card dates no GEDCOM date holds go out as their own phrase.
        {"31.02.1950", "(31.02.1950)", "", "31.02.1950"},
        {"15.03.0000", "(15.03.0000)", "", "15.03.0000"},
        // A qualified date's wording has no place in 5.5.1.
        {"ABT 00.00.1850 | ок. 1850", "ABT 1850", "ABT 1850", "ок. 1850", false},
    };
    for (const auto &c : cases) {
        const TDateValue value = Value(c.Date);
        // The flag picks the version: false writes 5.5.1, true writes 7.0.
        const TGedcomDateText v551 = WriteGedcomDate(value, false);
        EXPECT_EQ(v551.Value, c.V551) << c.Date;
        // 5.5.1 never gets a separate phrase: text the value keeps goes inside the DATE itself, as
        // "(в детстве)" or "INT ... (...)".
        EXPECT_EQ(v551.Phrase, "") << c.Date;
        EXPECT_EQ(v551.Exact, c.Exact551) << c.Date;
        const TGedcomDateText v7 = WriteGedcomDate(value, true);
        EXPECT_EQ(v7.Value, c.V7) << c.Date;
        EXPECT_EQ(v7.Phrase, c.Phrase7) << c.Date;
        // Every case here is exact in 7.0, where the PHRASE carries what the DATE cannot.
        EXPECT_TRUE(v7.Exact) << c.Date;
        // Read back: the same value (5.5.1 only where it said so).
        bool kept;
        if (c.Exact551) {
            EXPECT_EQ(ImportedDate(v551.Value, {}, kept), value) << c.Date;
        }
        // The 7.0 pair is read back in every case, including dates only a phrase holds, such as
        // one without a year.
        EXPECT_EQ(ImportedDate(v7.Value, v7.Phrase, kept), value) << c.Date;
    }
}

// The card date imports before this one stored: the date itself where the
// card holds it, else the first date named (what a biography line beside it
// is recognised by).
TEST(GedcomDate, WhatEarlierImportsStored)
{
    // Worked examples: a range or bound keeps its first date ("BET 1800 AND 1810" gives
    // 00.00.1800), a Julian date keeps its parts while a Hebrew one gives the unknown date, a day
    // past the month's end is dropped ("31 FEB 1900" gives 00.02.1900), and a value with no year,
    // a five-digit year or a zero year gives 00.00.0000.
    const std::pair<const char *, const char *> cases[] = {
        {"1850", "00.00.1850"},         {"MAR 1850", "00.03.1850"},
        {"5 MAR 1850", "05.03.1850"},   {"05 mar 1850", "05.03.1850"},
        {"@#DGREGORIAN@ 1 JAN 1900", "01.01.1900"},
        {"", "00.00.0000"},             {"ABT 1850", "00.00.1850"},
        {"BEF 8 JUL 1337", "08.07.1337"}, {"AFT MAR 1850", "00.03.1850"},
        {"BET 1800 AND 1810", "00.00.1800"}, {"FROM 1 MAY 1900 TO 1905", "01.05.1900"},
        {"EST 1700", "00.00.1700"},    {"CAL 1700", "00.00.1700"},
        {"INT 1850 (about then)", "00.00.1850"}, {"(in the war)", "00.00.0000"},
        {"1703/04", "00.00.1703"},     {"@#DJULIAN@ 1 JAN 1700", "01.01.1700"},
        {"@#DHEBREW@ 1 TSH 5600", "00.00.0000"}, {"31 FEB 1900", "00.02.1900"},
        {"44 B.C.", "00.00.0000"},     {"20 JUL", "00.00.0000"},
        {"12345", "00.00.0000"},       {"0", "00.00.0000"},
    };
    for (const auto &[value, card] : cases)
        EXPECT_EQ(EarlierImportCardDate(value), card) << value;
}
