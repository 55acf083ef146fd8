#include "gedcom/GedcomDate.h"

#include "store/Ascii.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace gedcom {

namespace {

constexpr std::array<std::string_view, 13> HebrewTags{"TSH", "CSH", "KSL", "TVT", "SHV", "ADR", "ADS",
                                                      "NSN", "IYR", "SVN", "TMZ", "AAV", "ELL"};
constexpr std::array<std::string_view, 13> FrenchTags{"VEND", "BRUM", "FRIM", "NIVO", "PLUV", "VENT", "GERM",
                                                      "FLOR", "PRAI", "MESS", "THER", "FRUC", "COMP"};

std::string_view MonthTag(TCalendar calendar, int month)
{
    switch (calendar) {
    case TCalendar::Hebrew: return HebrewTags[std::size_t(month - 1)];
    case TCalendar::French: return FrenchTags[std::size_t(month - 1)];
    default: return MonthTags[std::size_t(month - 1)];
    }
}

int MonthOf(TCalendar calendar, std::string_view tag)
{
    auto find = [&](auto const &tags) {
        for (std::size_t m = 0; m < tags.size(); ++m)
            if (tags[m] == tag)
                return int(m) + 1;
        return 0;
    };
    switch (calendar) {
    case TCalendar::Hebrew: return find(HebrewTags);
    case TCalendar::French: return find(FrenchTags);
    default: return find(MonthTags);
    }
}

// The text on one line: control characters (line breaks) as blanks, the
// blanks at the ends gone, the others kept as written.
std::string OneLine(std::string_view s)
{
    std::string out(Trim(s));
    for (char &c : out)
        if (IsBlank(c))
            c = ' ';
    return out;
}

// Upper case ASCII and single blanks: what makes two DATE values the same text.
std::string Normalized(std::string_view s)
{
    std::string out;
    for (char c : Trim(s)) {
        if (IsBlank(c)) {
            if (out.back() != ' ')
                out += ' ';
        } else {
            out += AsciiUpper(c);
        }
    }
    return out;
}

struct TToken {
    std::string Word;  // upper case
    std::size_t Begin = 0;  // where it starts in the text
};

std::vector<TToken> Split(std::string_view s)
{
    std::vector<TToken> tokens;
    for (std::size_t i = 0; i < s.size();) {
        if (IsBlank(s[i])) {
            ++i;
            continue;
        }
        TToken t;
        t.Begin = i;
        while (i < s.size() && !IsBlank(s[i])) {
            const char c = s[i++];
            t.Word += AsciiUpper(c);
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

bool Digits(std::string_view s)
{
    return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

unsigned Number(std::string_view s)
{
    unsigned n = 0;
    for (char c : s)
        n = n * 10 + unsigned(c - '0');
    return n;
}

// One date of a DATE value as read.
struct TReadPart {
    TCalendar Calendar = TCalendar::Gregorian;
    TDatePart Part;
    unsigned OtherYear = 0;  // "1942/1943": the second of two years that are no double year
};

// "[calendar] [day] [month] year" from tokens [i, end); false when it is no
// date this program can keep (a calendar it does not know, years before the
// era, words that are no date).
bool ReadPart(const std::vector<TToken> &tokens, std::size_t i, std::size_t end, TReadPart &read)
{
    if (i < end) {
        const std::string &w = tokens[i].Word;
        if (w == "@#DGREGORIAN@" || w == "GREGORIAN") {
            ++i;
        } else if (w == "@#DJULIAN@" || w == "JULIAN") {
            read.Calendar = TCalendar::Julian;
            ++i;
        } else if (w == "@#DHEBREW@" || w == "HEBREW") {
            read.Calendar = TCalendar::Hebrew;
            ++i;
        } else if (w == "FRENCH_R" || w == "@#DFRENCHR@") {
            read.Calendar = TCalendar::French;
            ++i;
        } else if (w == "@#DFRENCH" && i + 1 < end && tokens[i + 1].Word == "R@") {
            read.Calendar = TCalendar::French;
            i += 2;
        } else if (w.starts_with("@#D") || w.starts_with("_")) {
            return false;  // a calendar of its own (@#DROMAN@, @#DUNKNOWN@, _EXTENSION)
        }
    }
    const std::size_t count = end - i;
    if (count < 1 || count > 3)
        return false;
    TDatePart &p = read.Part;
    std::size_t k = i;
    // The year, possibly double ("1737/38", "1737/1738") or one of two ("1942/1943").
    const std::string &last = tokens[end - 1].Word;
    const std::size_t slash = last.find('/');
    const std::string_view year = std::string_view(last).substr(0, slash);
    bool hasYear = Digits(year);
    if (hasYear) {
        const unsigned y = Number(year);
        if (y < 1 || y > 9999)
            return false;
        p.Year = std::uint16_t(y);
        if (slash != std::string::npos) {
            const std::string_view second = std::string_view(last).substr(slash + 1);
            if (!Digits(second))
                return false;
            const unsigned s = Number(second);
            if ((second.size() == 2 && s == (y + 1) % 100) || (second.size() == 4 && s == y + 1))
                p.DualYear = true;
            else if (second.size() == 4 && s > y && s <= 9999)
                read.OtherYear = s;
            else
                return false;
            // "1942/1943" written out in full without a day: one of two years,
            // as a year alone seldom has two numbers.
            if (second.size() == 4 && count == 1 && p.DualYear) {
                p.DualYear = false;
                read.OtherYear = s;
            }
        }
    } else if (count > 2 || MonthOf(read.Calendar, last) == 0) {
        return false;  // "10 JAN": no year, but a day and a month
    }
    const std::size_t before = hasYear ? end - 1 : end;
    if (k < before) {
        if (const int m = MonthOf(read.Calendar, tokens[before - 1].Word); m != 0) {
            p.Month = std::uint16_t(m);
            if (k + 1 < before) {
                if (!Digits(tokens[k].Word) || tokens[k].Word.size() > 2 || Number(tokens[k].Word) == 0)
                    return false;
                p.Day = std::uint16_t(Number(tokens[k].Word));
                ++k;
            }
            ++k;
        }
    }
    return k == before;
}

// "DD.MM.YYYY": the phrase a writer makes of a card date no GEDCOM date holds.
bool IsCardDateText(std::string_view s)
{
    return s.size() == 10 && Digits(s.substr(0, 2)) && s[2] == '.' && Digits(s.substr(3, 2)) && s[5] == '.' &&
           Digits(s.substr(6, 4));
}

// Every word is one a DATE value is made of (numbers, months, qualifiers,
// calendars, epochs): a text of a file's DATE, not wording.
bool LooksLikeGedcomDate(std::string_view text)
{
    const std::vector<TToken> tokens = Split(text);
    return !tokens.empty() && std::all_of(tokens.begin(), tokens.end(), [](const TToken &t) {
        const std::string &w = t.Word;
        static constexpr std::string_view Words[] = {"ABT", "CAL", "EST", "BEF", "AFT", "BET", "AND", "FROM", "TO",
                                                     "INT", "B.C.", "BC", "BCE", "R@", "GREGORIAN", "JULIAN",
                                                     "HEBREW", "FRENCH_R"};
        const std::string_view number = std::string_view(w).substr(0, w.find('/'));
        return Digits(number) || (w.starts_with("@#D") && w.size() > 3) ||
               std::find(std::begin(Words), std::end(Words), w) != std::end(Words) ||
               MonthOf(TCalendar::Gregorian, w) || MonthOf(TCalendar::Hebrew, w) || MonthOf(TCalendar::French, w);
    });
}

std::optional<TDateValue> ReadDate(std::string_view text)
{
    TDateValue value;
    text = Trim(text);
    // (phrase): wording alone; our own phrase of a card date no GEDCOM date can hold.
    if (text.starts_with('(')) {
        std::string_view inner = text.substr(1);
        if (inner.ends_with(')'))
            inner.remove_suffix(1);
        inner = Trim(inner);
        if (IsCardDateText(inner))
            return PlainDateValue(inner);
        value.Text = OneLine(inner);
        return value;
    }
    const std::vector<TToken> tokens = Split(text);
    if (tokens.empty())
        return value;
    std::size_t i = 0, end = tokens.size();
    const std::string &w = tokens[0].Word;
    if (w == "INT") {
        // INT <date> (<phrase>)
        std::size_t open = 1;
        while (open < end && !tokens[open].Word.starts_with('('))
            ++open;
        if (open < end) {
            std::string_view phrase = text.substr(tokens[open].Begin + 1);
            if (phrase.ends_with(')'))
                phrase.remove_suffix(1);
            value.Text = OneLine(phrase);
        }
        i = 1;
        end = open;
    } else if (w == "ABT" || w == "ABOUT" || w == "CIRCA" || w == "CA" || w == "C.") {
        value.Qualifier = TDateQualifier::About, i = 1;
    } else if (w == "CAL") {
        value.Qualifier = TDateQualifier::Calculated, i = 1;
    } else if (w == "EST") {
        value.Qualifier = TDateQualifier::Estimated, i = 1;
    } else if (w == "BEF" || w == "BEFORE") {
        value.Qualifier = TDateQualifier::Before, i = 1;
    } else if (w == "AFT" || w == "AFTER") {
        value.Qualifier = TDateQualifier::After, i = 1;
    } else if (w == "BET" || w == "BETWEEN") {
        value.Qualifier = TDateQualifier::Between, i = 1;
    } else if (w == "FROM") {
        value.Qualifier = TDateQualifier::From, i = 1;
    } else if (w == "TO") {
        value.Qualifier = TDateQualifier::To, i = 1;
    }
    // The joint of a range.
    std::size_t joint = end;
    if (value.Qualifier == TDateQualifier::Between || value.Qualifier == TDateQualifier::From)
        for (std::size_t k = i; k < end; ++k)
            if (tokens[k].Word == (value.Qualifier == TDateQualifier::Between ? "AND" : "TO")) {
                joint = k;
                break;
            }
    if (value.Qualifier == TDateQualifier::Between && joint == end)
        return std::nullopt;
    TReadPart first;
    if (!ReadPart(tokens, i, joint, first))
        return std::nullopt;
    value.Calendar = first.Calendar;
    value.First = first.Part;
    if (joint < end) {
        TReadPart second;
        if (!ReadPart(tokens, joint + 1, end, second))
            return std::nullopt;
        // One calendar for both: the second date's numbers are kept as they are.
        value.Second = second.Part;
        if (value.Qualifier == TDateQualifier::From)
            value.Qualifier = TDateQualifier::FromTo;
    }
    if (first.OtherYear != 0 && value.Qualifier == TDateQualifier::Exact) {
        // One of two years: the range of both.
        value.Qualifier = TDateQualifier::Between;
        value.Second = TDatePart{std::uint16_t(first.OtherYear), 0, 0, false};
    }
    // A double year counts years from 25 March: the old style.
    if (value.Calendar == TCalendar::Gregorian && (value.First.DualYear || value.Second.DualYear))
        value.Calendar = TCalendar::Julian;
    return value;
}

// A date the standard's form can say.
bool Writable(TCalendar calendar, const TDatePart &p)
{
    if (p.Year < 1 || p.Year > 9999 || (p.DualYear && (p.Year >= 9999 || calendar == TCalendar::Hebrew ||
                                                         calendar == TCalendar::French)))
        return false;
    const int year = p.Year + (p.DualYear ? 1 : 0);
    if (p.Month == 0)
        return p.Day == 0;
    const int days = DaysInMonth(calendar, year, p.Month);
    return days > 0 && p.Day <= days;
}

// The standard's form of a value's dates and qualifier; ok false when a
// date cannot be said in it. dual: a GEDCOM 7 text, which has no double
// years, gave the later year of one.
std::string Core(const TDateValue &v, bool gedcom7, bool &ok, bool &dual)
{
    ok = true;
    dual = false;
    auto part = [&](const TDatePart &p) {
        std::string text;
        if (!Writable(v.Calendar, p)) {
            ok = false;
            return text;
        }
        const bool twoYears = p.DualYear && !gedcom7;
        dual = dual || p.DualYear;
        if (!twoYears && v.Calendar != TCalendar::Gregorian) {
            static constexpr std::string_view Escapes[] = {"", "@#DJULIAN@ ", "@#DHEBREW@ ", "@#DFRENCH R@ "};
            static constexpr std::string_view Keywords[] = {"", "JULIAN ", "HEBREW ", "FRENCH_R "};
            text += (gedcom7 ? Keywords : Escapes)[std::size_t(v.Calendar)];
        }
        if (p.Day != 0)
            text += std::to_string(p.Day) + ' ';
        if (p.Month != 0) {
            text += MonthTag(v.Calendar, p.Month);
            text += ' ';
        }
        if (twoYears) {
            const unsigned next = (p.Year + 1u) % 100u;
            text += std::to_string(p.Year) + '/' + char('0' + next / 10) + char('0' + next % 10);
        } else {
            text += std::to_string(p.Year + (p.DualYear ? 1 : 0));
        }
        return text;
    };
    std::string text;
    switch (v.Qualifier) {
    case TDateQualifier::Exact: break;
    case TDateQualifier::About: text = "ABT "; break;
    case TDateQualifier::Calculated: text = "CAL "; break;
    case TDateQualifier::Estimated: text = "EST "; break;
    case TDateQualifier::Before: text = "BEF "; break;
    case TDateQualifier::After: text = "AFT "; break;
    case TDateQualifier::Between: text = "BET "; break;
    case TDateQualifier::From:
    case TDateQualifier::FromTo: text = "FROM "; break;
    case TDateQualifier::To: text = "TO "; break;
    }
    text += part(v.First);
    if (TakesSecondDate(v.Qualifier)) {
        text += v.Qualifier == TDateQualifier::Between ? " AND " : " TO ";
        text += part(v.Second);
    }
    return text;
}

// What a writer puts out for the value, its wording taken as wording.
TGedcomDateText Canonical(const TDateValue &v, bool gedcom7)
{
    TGedcomDateText out;
    if (IsUnknownDate(v))
        return out;
    const bool dated = v.First.Year != 0 || (TakesSecondDate(v.Qualifier) && v.Second.Year != 0);
    bool ok = false, dual = false;
    const std::string core = dated ? Core(v, gedcom7, ok, dual) : std::string();
    if (!ok) {
        // No GEDCOM date says it: a phrase. Wording alone, and a card date
        // (read back from its own phrase), come back as they were.
        std::string phrase;
        if (!dated) {
            phrase = v.Text.empty() ? std::string(CardDateOf(v.First)) : v.Text;
            out.Exact = v.Qualifier == TDateQualifier::Exact;
        } else if (IsPlainDate(v)) {
            phrase = CardDateOf(v.First);
        } else {
            phrase = v.Text.empty() ? DateValueText(v) : v.Text;
            out.Exact = false;
        }
        if (gedcom7)
            out.Phrase = phrase;
        else
            out.Value = "(" + phrase + ")";
        return out;
    }
    out.Value = core;
    if (gedcom7) {
        if (!v.Text.empty()) {
            out.Phrase = v.Text;
            out.Exact = !dual;
        } else if (dual) {
            bool ignored;
            out.Phrase = Core(v, false, ignored, ignored);
        }
    } else if (!v.Text.empty()) {
        if (v.Qualifier == TDateQualifier::Exact)
            out.Value = "INT " + core + " (" + v.Text + ")";
        else
            out.Exact = false;  // no place for the wording of a qualified date
    }
    return out;
}

// The value a DATE gives, its text kept when the standard's form would not
// say it the same way.
TDateValue ReadValue(std::string_view text, bool &kept)
{
    kept = true;
    const std::optional<TDateValue> read = ReadDate(text);
    TDateValue value;
    if (!read) {
        kept = false;
        value.Text = OneLine(text);
        return value;
    }
    value = *read;
    // The Gregorian calendar is what a date without a calendar is in.
    std::string written = Normalized(text);
    for (const std::string_view gregorian : {"@#DGREGORIAN@ ", "GREGORIAN "})
        for (std::size_t at; written.find('(') == std::string::npos &&
                             (at = written.find(gregorian)) != std::string::npos;)
            written.erase(at, gregorian.size());
    if (written != Normalized(Canonical(value, false).Value) && written != Normalized(Canonical(value, true).Value))
        value.Text = OneLine(text);
    return value;
}

}  // namespace

TDateValue ImportedDate(std::string_view value, std::string_view phrase, bool &kept)
{
    kept = true;
    phrase = Trim(phrase);
    if (Trim(value).empty()) {
        TDateValue date;
        if (phrase.empty())
            return date;
        if (IsCardDateText(phrase))
            return PlainDateValue(phrase);
        // A phrase that is a date the standard has no form for, as written before.
        bool isDate;
        date = ReadValue(phrase, isDate);
        if (date.Text == OneLine(phrase))
            return date;
        date = TDateValue{};
        date.Text = OneLine(phrase);
        return date;
    }
    TDateValue date = ReadValue(value, kept);
    if (phrase.empty() || !kept)
        return date;
    // GEDCOM 7: a phrase that says the same date in a form the standard has
    // no room for (a double year) gives the date back as it was.
    bool isDate;
    const TDateValue said = ReadValue(phrase, isDate);
    if (isDate && said.Qualifier == date.Qualifier && DateInterval(said).Known &&
        DateInterval(said) == DateInterval(date))
        return said;
    date.Text = OneLine(phrase);
    return date;
}

TGedcomDateText WriteGedcomDate(const TDateValue &value, bool gedcom7)
{
    // Wording the reader takes back as this very value is the file's own
    // text: written as it stands (wording alone goes out as a phrase).
    if (!value.Text.empty()) {
        bool kept;
        if (ImportedDate(value.Text, {}, kept) == value && (kept || LooksLikeGedcomDate(value.Text))) {
            TGedcomDateText out;
            if (!gedcom7) {
                out.Value = value.Text;
                return out;
            }
            TDateValue bare = value;
            bare.Text.clear();
            out.Value = Canonical(bare, true).Value;
            out.Phrase = value.Text;
            return out;
        }
    }
    return Canonical(value, gedcom7);
}

TCardDate EarlierImportCardDate(std::string_view value)
{
    std::vector<TToken> tokens = Split(value);
    if (!tokens.empty() && (tokens.front().Word == "@#DGREGORIAN@" || tokens.front().Word == "GREGORIAN"))
        tokens.erase(tokens.begin());
    const auto valid = [](unsigned year, unsigned month, unsigned day) {
        if (year < 1 || year > 9999 || month > 12 || (day != 0 && month == 0))
            return false;
        return day == 0 || int(day) <= DaysInMonth(TCalendar::Gregorian, int(year), int(month));
    };
    const auto month = [](const std::string &t) { return unsigned(MonthOf(TCalendar::Gregorian, t)); };
    const std::size_t n = tokens.size();
    // The forms a card date holds exactly.
    if (n >= 1 && n <= 3 && Digits(tokens[n - 1].Word)) {
        const unsigned y = Number(tokens[n - 1].Word);
        const unsigned m = n >= 2 ? month(tokens[n - 2].Word) : 0;
        const bool dayOk = n < 3 || Digits(tokens[0].Word);
        const unsigned d = n == 3 && dayOk ? Number(tokens[0].Word) : 0;
        if ((n == 1 || m != 0) && dayOk && valid(y, m, d) && (n < 3 || d != 0))
            return EncodeCardDate(y, m, d);
    }
    // Otherwise the first date named, in whatever calendar, but none for
    // calendars whose years are not ours, years before the era and phrases.
    const auto qualifier = [](const std::string &t) {
        return t == "ABT" || t == "CAL" || t == "EST" || t == "BEF" || t == "AFT" || t == "BET" || t == "AND" ||
               t == "FROM" || t == "TO" || t == "INT";
    };
    std::size_t i = 0;
    while (i < n && qualifier(tokens[i].Word))
        ++i;
    if (i < n) {
        const std::string &c = tokens[i].Word;
        if (c.starts_with("@#D") || c == "JULIAN" || c == "HEBREW" || c == "FRENCH_R") {
            if (c.find("HEBREW") != std::string::npos || c.find("FRENCH") != std::string::npos)
                return TCardDate(UnknownCardDate);
            ++i;
        }
    }
    std::vector<std::string> date;
    for (; i < n && !qualifier(tokens[i].Word) && tokens[i].Word[0] != '('; ++i)
        date.push_back(tokens[i].Word);
    if (std::any_of(date.begin(), date.end(), [](const std::string &t) { return t == "B.C." || t == "BCE" || t == "BC"; }))
        return TCardDate(UnknownCardDate);
    unsigned d = 0, m = 0, y = 0;
    for (std::size_t k = 0; k < date.size(); ++k) {
        if (const unsigned mm = month(date[k]); mm != 0) {
            m = mm;
            if (k > 0 && Digits(date[k - 1]))
                d = Number(date[k - 1]);
            continue;
        }
        const std::string_view number = std::string_view(date[k]).substr(0, date[k].find('/'));
        if (Digits(number) && (k + 1 == date.size() || m != 0))
            y = Number(number);
    }
    if (y < 1 || y > 9999)
        return TCardDate(UnknownCardDate);
    if (!valid(y, m, d))
        d = 0;
    if (!valid(y, m, d))
        m = 0;
    return EncodeCardDate(y, m, d);
}

}  // namespace gedcom
