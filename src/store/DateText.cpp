// Dates shown to the user and dates the user types.
#include "store/DateValue.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Names of months
// ---------------------------------------------------------------------------

// The genitive case, as a day names its month ("12 января").
constexpr std::array<std::string_view, 13> CivilGenitive{
    "", "января", "февраля", "марта", "апреля", "мая", "июня",
    "июля", "августа", "сентября", "октября", "ноября", "декабря"};
// Indexed by month number, with entry 0 empty: 6 is Adar and 7 Adar II, so Nisan to Elul are 8 to
// 13.
constexpr std::array<std::string_view, 14> HebrewNominative{
    "", "Тишрей", "Хешван", "Кислев", "Тевет", "Шват", "Адар", "Адар II",
    "Нисан", "Ияр", "Сиван", "Таммуз", "Ав", "Элул"};
constexpr std::array<std::string_view, 14> HebrewGenitive{
    "", "тишрея", "хешвана", "кислева", "тевета", "швата", "адара", "адара II",
    "нисана", "ияра", "сивана", "таммуза", "ава", "элула"};
// Month 13 is the complementary days after Fructidor, named as a group rather than as a month.
constexpr std::array<std::string_view, 14> FrenchNominative{
    "", "Вандемьер", "Брюмер", "Фример", "Нивоз", "Плювиоз", "Вантоз", "Жерминаль",
    "Флореаль", "Прериаль", "Мессидор", "Термидор", "Фрюктидор", "Дополнительные дни"};
constexpr std::array<std::string_view, 14> FrenchGenitive{
    "", "вандемьера", "брюмера", "фримера", "нивоза", "плювиоза", "вантоза", "жерминаля",
    "флореаля", "прериаля", "мессидора", "термидора", "фрюктидора", "доп. дня"};

// Gregorian and Julian dates share the civil month names.
std::string_view Nominative(TCalendar calendar, int month)
{
    switch (calendar) {
    case TCalendar::Hebrew: return HebrewNominative[std::size_t(month)];
    case TCalendar::French: return FrenchNominative[std::size_t(month)];
    default: return MonthNames[std::size_t(month)];
    }
}

std::string_view Genitive(TCalendar calendar, int month)
{
    switch (calendar) {
    case TCalendar::Hebrew: return HebrewGenitive[std::size_t(month)];
    case TCalendar::French: return FrenchGenitive[std::size_t(month)];
    default: return CivilGenitive[std::size_t(month)];
    }
}

// The mark of a calendar after a date; Gregorian has none.
std::string_view CalendarMark(TCalendar calendar)
{
    // Only the calendar is marked here; qualities such as "вычислено" are added next to this mark
    // by AppendDateValueText.
    switch (calendar) {
    case TCalendar::Julian: return "ст. ст.";
    case TCalendar::Hebrew: return "евр.";
    case TCalendar::French: return "респ.";
    default: return {};
    }
}

// ---------------------------------------------------------------------------
// Display
// ---------------------------------------------------------------------------

void AppendYear(std::string &out, const TDatePart &p)
{
    out += std::to_string(p.Year);
    if (p.DualYear) {
        // The second year shows only its last two digits: 1700 gives "1700/01", and 1799 gives
        // "1799/00" because 1800 % 100 is 0.
        const unsigned next = (p.Year + 1u) % 100u;
        out += '/';
        out += char('0' + next / 10);
        out += char('0' + next % 10);
    }
}

// A day of the calendar the part names exactly, or nothing.
bool IsFullDay(TCalendar calendar, const TDatePart &p)
{
    // A double year 1700/01 is checked against 1701, the year its months fall in, which decides,
    // for example, the length of February.
    const int year = p.Year + (p.DualYear ? 1 : 0);
    return p.Year != 0 && p.Day >= 1 && p.Day <= DaysInMonth(calendar, year, p.Month);
}

// A Julian day with the Gregorian one in brackets: "12 (24) января 1850",
// "20 января (1 февраля) 1850", "25 декабря 1850 (6 января 1851)". False
// (nothing written) when both calendars give the same day.
bool AppendBothStyles(std::string &out, const TDatePart &p)
{
    const int year = p.Year + (p.DualYear ? 1 : 0);
    // A day that TrueDay cannot place is written no other way here, and the caller falls back to
    // numbers.
    const std::optional<TTrueDay> day = TrueDay(TCalendar::Julian, year, p.Month, p.Day);
    if (!day)
        return false;
    const TDecodedDate g = GregorianDate(*day);
    // The two calendars agree, so brackets would only repeat the day.
    if (g.Day == p.Day && g.Month == p.Month)
        return false;
    out += std::to_string(p.Day);
    // The form is chosen by how far the Gregorian day moves. 12 January 1850 is 24 January, so
    // only the day goes in brackets. 20 January is 1 February, so the day and the month go in
    // brackets. 25 December 1850 is 6 January 1851, so the whole date goes in brackets.
    if (g.Month == p.Month) {
        out += " (" + std::to_string(g.Day) + ") ";
        out += CivilGenitive[p.Month];
        out += ' ';
        AppendYear(out, p);
    } else if (g.Year == year) {
        out += ' ';
        out += CivilGenitive[p.Month];
        out += " (" + std::to_string(g.Day) + ' ';
        out += CivilGenitive[g.Month];
        out += ") ";
        AppendYear(out, p);
    } else {
        out += ' ';
        out += CivilGenitive[p.Month];
        out += ' ';
        AppendYear(out, p);
        out += " (" + std::to_string(g.Day) + ' ';
        out += CivilGenitive[g.Month];
        out += ' ' + std::to_string(g.Year) + ')';
    }
    return true;
}

// A part inside a qualified value: "1850", "03.1850", "12.01.1850", a Julian
// day in both styles, "5 тишрея 5600", "?" without a year. Sets marked when
// the text shows the calendar by itself.
void AppendShortPart(std::string &out, TCalendar calendar, const TDatePart &p, bool &marked)
{
    marked = false;
    if (p.Year == 0) {
        out += '?';
        return;
    }
    // A Julian day that both styles place alike falls through to the numbers "12.01.1850", and its
    // "(ст. ст.)" mark is added later.
    if (IsFullDay(calendar, p)) {
        if (calendar == TCalendar::Julian && AppendBothStyles(out, p)) {
            marked = true;
            return;
        }
        if (calendar == TCalendar::Hebrew || calendar == TCalendar::French) {
            out += std::to_string(p.Day) + ' ';
            out += Genitive(calendar, p.Month);
            out += ' ';
            AppendYear(out, p);
            return;
        }
    }
    // A day is written only together with its month.
    if (p.Month != 0) {
        if (p.Day != 0)
            out += ZeroPadded(p.Day, 2) + '.';
        out += ZeroPadded(p.Month, 2) + '.';
    }
    AppendYear(out, p);
}

// An exact value's date in full, in its calendar: a day with its month's
// name, or the year or month and year as a card date shows them. Sets marked
// when the text shows the calendar by itself.
void AppendExactPart(std::string &out, TCalendar calendar, const TDatePart &p, bool &marked)
{
    // Gregorian has no mark, so it counts as marked from the start. Other calendars stay unmarked
    // unless both styles are written, so a Hebrew "5 тишрея 5600" still gets "(евр.)".
    marked = calendar == TCalendar::Gregorian;
    if (p.Year == 0)
        return;
    // A double year counts its months in the following year, as IsFullDay does.
    const int months = MonthsInYear(calendar, p.Year + (p.DualYear ? 1 : 0));
    if (IsFullDay(calendar, p) && calendar != TCalendar::Gregorian) {
        if (calendar == TCalendar::Julian && AppendBothStyles(out, p)) {
            marked = true;
            return;
        }
        out += std::to_string(p.Day) + ' ';
        out += Genitive(calendar, p.Month);
        out += ' ';
        AppendYear(out, p);
    } else if (p.Month == 0 || p.Month > months) {
        AppendYear(out, p);
        out += " год";
    } else if (p.Day == 0) {
        out += Nominative(calendar, p.Month);
        out += ' ';
        AppendYear(out, p);
        out += " года";
    } else {
        // As a card date shows a day: its numbers (also for a day the month lacks).
        out += ZeroPadded(p.Day, 2) + '.' + ZeroPadded(p.Month, 2) + '.';
        AppendYear(out, p);
    }
}

}  // namespace

void AppendDateValueText(std::string &out, const TDateValue &value)
{
    // A value that is a plain card date is written exactly as the card shows it.
    if (IsPlainDate(value)) {
        AppendCardDateText(out, CardDateOf(value.First));
        return;
    }
    const TDatePart &first = value.First;
    // Without any year there is nothing to write in words: the value's own text is shown if there
    // is one, and otherwise an exact value still shows its card date.
    if (first.Year == 0 && (!TakesSecondDate(value.Qualifier) || value.Second.Year == 0)) {
        if (!value.Text.empty())
            out += value.Text;
        else if (value.Qualifier == TDateQualifier::Exact)
            AppendCardDateText(out, CardDateOf(first));
        return;
    }
    const TCalendar calendar = value.Calendar;
    // Stays true on the exact Gregorian path below, so that path gets no calendar mark.
    bool marked = true;  // the text names the calendar by itself
    if (value.Qualifier == TDateQualifier::Exact) {
        // A Gregorian exact date with a single year is the card's form; a double year goes through
        // AppendExactPart to show "1700/01".
        if (calendar == TCalendar::Gregorian && !first.DualYear)
            AppendCardDateText(out, CardDateOf(first));
        else
            AppendExactPart(out, calendar, first, marked);
    } else {
        switch (value.Qualifier) {
        case TDateQualifier::About: out += "около "; break;
        case TDateQualifier::Before: out += "до "; break;
        case TDateQualifier::After: out += "после "; break;
        case TDateQualifier::Between: out += "между "; break;
        case TDateQualifier::From:
        case TDateQualifier::FromTo: out += "с "; break;
        case TDateQualifier::To: out += "по "; break;
        default: break;
        }
        AppendShortPart(out, calendar, first, marked);
        if (TakesSecondDate(value.Qualifier)) {
            // Between joins with "и"; From, FromTo and To join with "по".
            out += value.Qualifier == TDateQualifier::Between ? " и " : " по ";
            bool second = false;
            AppendShortPart(out, calendar, value.Second, second);
            // A second part shown as "?" has no calendar to mark, so only a dated second part that
            // lacks its own mark forces the bracketed mark.
            marked = marked && (second || value.Second.Year == 0);
        }
    }
    std::string marks;
    // A Julian "1850" marked Calculated becomes "1850 (ст. ст., вычислено)": the calendar mark
    // first, then the quality.
    if (calendar != TCalendar::Gregorian && !marked)
        marks = CalendarMark(calendar);
    if (value.Qualifier == TDateQualifier::Calculated || value.Qualifier == TDateQualifier::Estimated) {
        if (!marks.empty())
            marks += ", ";
        marks += value.Qualifier == TDateQualifier::Calculated ? "вычислено" : "оценено";
    }
    if (!marks.empty())
        out += " (" + marks + ')';
}

std::string DateValueText(const TDateValue &value)
{
    std::string text;
    AppendDateValueText(text, value);
    return text;
}

// ---------------------------------------------------------------------------
// Typed dates
// ---------------------------------------------------------------------------

namespace {

struct TToken {
    enum TKind { Number, Word, Mark } Kind;
    std::string Text;  // the word in lower case, the digits, or the mark
    int Value = 0;     // a number's value
};

// Lower case for ASCII and Russian letters, Ё as Е; dashes as "-"; a
// no-break space as a blank. Letters are Latin and Cyrillic ones.
std::vector<TToken> Tokens(std::string_view text)
{
    std::vector<TToken> tokens;
    // Starts a new word token and returns a reference to its text. The reference is used only
    // within the same loop pass, before the next push_back can move the vector.
    auto word = [&]() -> std::string & {
        tokens.push_back({TToken::Word, {}, 0});
        return tokens.back().Text;
    };
    // Adjacent letters join one word and adjacent digits one number. A letter right after digits
    // starts a new word, so "1850г" gives the number 1850 and the word "г".
    bool inWord = false, inNumber = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Cyrillic letters (D0 xx, D1 xx): lower case, Ё as е.
        if ((c == 0xD0 || c == 0xD1) && next >= 0x80 && next <= 0xBF) {
            std::string &w = inWord ? tokens.back().Text : word();
            inWord = true;
            inNumber = false;
            // Ё (D0 81) and ё (D1 91) become е (D0 B5).
            if ((c == 0xD0 && next == 0x81) || (c == 0xD1 && next == 0x91)) {
                w += "\xD0\xB5";
            } else if (c == 0xD0 && next >= 0x90 && next <= 0x9F) {
                w += char(0xD0);
                w += char(next + 0x20);
            } else if (c == 0xD0 && next >= 0xA0 && next <= 0xAF) {
                w += char(0xD1);
                w += char(next - 0x20);
            } else {
                w += char(c);
                w += char(next);
            }
            i += 2;
            continue;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            std::string &w = inWord ? tokens.back().Text : word();
            inWord = true;
            inNumber = false;
            w += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
            ++i;
            continue;
        }
        if (c >= '0' && c <= '9') {
            if (!inNumber)
                tokens.push_back({TToken::Number, {}, 0});
            TToken &t = tokens.back();
            t.Text += char(c);
            // Only the first six digits add to Value, which keeps it inside an int. Text keeps
            // every digit, and callers judge numbers by the length of Text: "1234567" has Value
            // 123456 but is too long for a year.
            if (t.Text.size() <= 6)
                t.Value = t.Value * 10 + (c - '0');
            inNumber = true;
            inWord = false;
            ++i;
            continue;
        }
        // Any other character ends the current word or number, so "12.01" gives three tokens.
        inWord = inNumber = false;
        // Dashes of every kind (–, —, −) as "-".
        if (c == 0xE2 && i + 2 < text.size() && next == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0x93 || static_cast<unsigned char>(text[i + 2]) == 0x94)) {
            tokens.push_back({TToken::Mark, "-", 0});
            i += 3;
            continue;
        }
        if (c == 0xE2 && i + 2 < text.size() && next == 0x88 && static_cast<unsigned char>(text[i + 2]) == 0x92) {
            tokens.push_back({TToken::Mark, "-", 0});
            i += 3;
            continue;
        }
        if (c == 0xC2 && next == 0xA0) {  // no-break space
            i += 2;
            continue;
        }
        // Spaces and control bytes only separate tokens; they leave no token of their own.
        if (c <= 32) {
            ++i;
            continue;
        }
        // Any other character is a mark of its own (a UTF-8 sequence whole).
        std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // A sequence cut short by the end of the text takes only the bytes that are left.
        length = std::min(length, text.size() - i);
        tokens.push_back({TToken::Mark, std::string(text.substr(i, length)), 0});
        i += length;
    }
    return tokens;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The month a word names in the calendar (any case, or cut short: "янв"), 0 for none.
int CivilMonth(std::string_view w)
{
    // The stems match as prefixes, so "января", "январь" and "янв" all give 1. "мар" is tried
    // before May, and May accepts only four whole words, so "март" is March.
    static constexpr std::string_view Stems[] = {"янв", "фев", "мар", "апр", "ма", "июн",
                                                  "июл", "авг", "сен", "окт", "ноя", "дек"};
    // Latin names count only as the exact three-letter abbreviations; "january" gives 0.
    static constexpr std::string_view Latin[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int m = 0; m < 12; ++m) {
        if (w == Latin[m])
            return m + 1;
        if (m == 4) {  // май, мая, мае, маю
            if (w == "май" || w == "мая" || w == "мае" || w == "маю")
                return 5;
            continue;
        }
        if (StartsWith(w, Stems[m]))
            return m + 1;
    }
    return 0;
}

int HebrewMonth(std::string_view w)
{
    // Adar gives 6 for every spelling that starts with "адар"; Adar II (7) is chosen later by
    // ParseMonthWord from the word that follows.
    static constexpr std::pair<std::string_view, int> Stems[] = {
        {"тишр", 1}, {"хешв", 2}, {"мархешв", 2}, {"кисл", 3}, {"тевет", 4}, {"шват", 5}, {"шеват", 5},
        {"адар", 6}, {"нисан", 8}, {"ияр", 9}, {"сиван", 10}, {"тамуз", 11}, {"таммуз", 11}, {"элул", 13}};
    for (const auto &[stem, month] : Stems)
        if (StartsWith(w, stem))
            return month;
    // Av is matched only as a whole word: as a prefix, "ав" would take "августа" for Hebrew,
    // because HebrewMonth is tried first.
    if (w == "ав" || w == "ава")
        return 12;
    return 0;
}

int FrenchMonth(std::string_view w)
{
    // Entry m gives month m + 1, so "доп" gives 13, the complementary days.
    static constexpr std::string_view Stems[] = {"вандем", "брюм", "фрим", "нивоз", "плюв", "вантоз",
                                                  "жерм", "флор", "прер", "месс", "терм", "фрюкт", "доп"};
    for (int m = 0; m < 13; ++m)
        if (StartsWith(w, Stems[m]))
            return m + 1;
    return 0;
}

// Words a date may carry after its year: "г.", "год", "года", "году".
bool IsYearWord(std::string_view w) { return w == "г" || w == "год" || w == "года" || w == "году"; }

// Appended to the general parse errors so the user sees forms that are accepted.
const std::string Examples =
    "Примеры: 12.01.1850, 12 янв. 1850 по ст. ст., ок. 1850, до 1900, 1840–1845, между 1840 и 1845, "
    "в 1858 г. 32 лет.";

// Parses one typed date, once, through Run. TakeMarks first removes the calendar and quality marks
// from tokens_ and records them in calendar_ and quality_. ParseValue then reads the qualifier,
// the parts and an age from pos_ onward, and Settle chooses the calendar and checks the parts.
class TDateTextParser {
public:
    TDateTextParser(std::string_view text, const TDateTextOptions &options)
        : text_(text), options_(options), tokens_(Tokens(text))
    {
    }

    TDateTextResult Run();

private:
    struct TParsedPart {
        TDatePart Part;
        bool Named = false;  // a month named by a word
        // Set to Julian whenever a Gregorian day in brackets is given.
        std::optional<TCalendar> Calendar;  // implied by a month's name or a day in both styles
        std::optional<TDecodedDate> Gregorian;  // the Gregorian day given in brackets
    };

    bool AtEnd() const { return pos_ >= tokens_.size(); }
    const TToken *Peek(std::size_t ahead = 0) const
    {
        return pos_ + ahead < tokens_.size() ? &tokens_[pos_ + ahead] : nullptr;
    }
    bool IsWord(std::size_t ahead, std::string_view w) const
    {
        const TToken *t = Peek(ahead);
        return t && t->Kind == TToken::Word && t->Text == w;
    }
    bool IsMark(std::size_t ahead, std::string_view m) const
    {
        const TToken *t = Peek(ahead);
        return t && t->Kind == TToken::Mark && t->Text == m;
    }
    bool IsNumber(std::size_t ahead) const
    {
        const TToken *t = Peek(ahead);
        return t && t->Kind == TToken::Number;
    }
    // Skips a full stop after an abbreviation.
    void SkipStop()
    {
        if (IsMark(0, "."))
            ++pos_;
    }
    // Keeps the first message, so an error found deep in a part is not replaced by the general one
    // its caller reports; it returns false so callers can write return Fail(...).
    bool Fail(std::string error)
    {
        if (error_.empty())
            error_ = std::move(error);
        return false;
    }

    void TakeMarks();
    bool TakeMarkAt(std::vector<TToken> &tokens, std::size_t i, std::size_t &length);
    bool ParseValue(TDateValue &value);
    bool ParsePart(TParsedPart &part);
    bool ParseMonthWord(TParsedPart &part);
    bool ParseYear(TParsedPart &part);
    bool ParseAge(int &age);
    bool Settle(TDateValue &value, std::vector<TParsedPart> &parts);
    bool Check(TCalendar calendar, const TParsedPart &p);
    bool AgeInterval(TDateValue &value, int age);

    std::string_view text_;
    TDateTextOptions options_;
    std::vector<TToken> tokens_;
    std::size_t pos_ = 0;
    std::string error_;
    std::optional<TCalendar> calendar_;  // named by a mark ("ст. ст.", "н. ст.", "евр.")
    std::optional<TDateQualifier> quality_;  // "вычислено", "оценено"
};

// A style or calendar mark, or a quality, at tokens[i]: its length in tokens.
bool TDateTextParser::TakeMarkAt(std::vector<TToken> &tokens, std::size_t i, std::size_t &length)
{
    // Out of range or not a word gives an empty view, which equals none of the words compared
    // below.
    auto word = [&](std::size_t k) -> std::string_view {
        return i + k < tokens.size() && tokens[i + k].Kind == TToken::Word ? std::string_view(tokens[i + k].Text)
                                                                           : std::string_view();
    };
    auto stop = [&](std::size_t k) { return i + k < tokens.size() && tokens[i + k].Kind == TToken::Mark &&
                                            tokens[i + k].Text == "."; };
    std::size_t k = 0;
    // An optional leading "по" moves the mark's start by one token.
    if (word(0) == "по")
        k = 1;
    // Naming the same calendar twice is allowed; naming a second, different one fails.
    auto calendar = [&](TCalendar c, std::size_t n) {
        if (calendar_ && *calendar_ != c)
            return Fail("В дате названы два разных календаря.");
        calendar_ = c;
        length = n;
        return true;
    };
    // "ст. ст.", "ст.ст.", "с. с.", "по ст. ст.", "н. ст.", "по н. ст."
    const std::string_view a = word(k);
    // The tokens are counted into n. For "по ст. ст." k is 1, the stop after "ст" makes n 3, and
    // the second "ст" with its stop makes n 5, which is the whole mark.
    if (a == "ст" || a == "с" || a == "н" || a == "нов") {
        std::size_t n = k + 1;
        if (stop(n))
            ++n;
        const std::string_view b = word(n);
        if (b == "ст" || (a == "с" && b == "с") || b == "стиля" || b == "стилю") {
            ++n;
            if (stop(n))
                ++n;
            return calendar(a == "н" || a == "нов" ? TCalendar::Gregorian : TCalendar::Julian, n);
        }
    }
    // "по старому стилю", "старого стиля", "по новому стилю", "нового стиля"
    if ((a == "старому" || a == "старого" || a == "новому" || a == "нового") &&
        (word(k + 1) == "стилю" || word(k + 1) == "стиля"))
        return calendar(StartsWith(a, "стар") ? TCalendar::Julian : TCalendar::Gregorian, k + 2);
    // "по" followed by no style is left in place for ParseValue, which reads it as the qualifier
    // To.
    if (k != 0)
        return false;  // "по" alone is the qualifier "по ..."
    auto named = [&](std::string_view stem) { return StartsWith(a, stem); };
    std::optional<TCalendar> c;
    // Short forms must match whole; long forms match as prefixes, so any case ending of
    // "юлианский" counts.
    if (a == "юл" || named("юлиан"))
        c = TCalendar::Julian;
    else if (a == "григ" || named("григориан"))
        c = TCalendar::Gregorian;
    else if (a == "евр" || named("еврейск"))
        c = TCalendar::Hebrew;
    else if (a == "респ" || named("республиканск"))
        c = TCalendar::French;
    if (c) {
        std::size_t n = 1;
        if (stop(n))
            ++n;
        // An optional "календарь" in any case ending, matched by prefix.
        if (StartsWith(word(n), "календар"))
            ++n;
        return calendar(*c, n);
    }
    std::optional<TDateQualifier> q;
    if (a == "вычислено" || a == "выч" || a == "расч" || a == "расчетная" || a == "вычисленная")
        q = TDateQualifier::Calculated;
    else if (a == "оценено" || a == "оцен" || a == "оценочно" || a == "оценочная")
        q = TDateQualifier::Estimated;
    if (q) {
        quality_ = q;
        // A quality word takes one token, or two with its full stop.
        length = stop(1) ? 2 : 1;
        return true;
    }
    return false;
}

// Takes every mark out of the tokens (also from brackets, which go when
// nothing but marks and commas is left in them).
void TDateTextParser::TakeMarks()
{
    std::vector<TToken> kept;
    // Index in kept where the open bracket was stored; std::size_t(-1) means no bracket is open.
    std::size_t groupStart = std::size_t(-1);
    bool groupHasOther = false;
    for (std::size_t i = 0; i < tokens_.size();) {
        std::size_t length = 0;
        if (TakeMarkAt(tokens_, i, length)) {
            i += length;
            continue;
        }
        // TakeMarkAt returns false both when there is no mark and when calendars clash; only
        // error_ tells the two apart, and a clash ends the scan.
        if (!error_.empty())
            return;
        const TToken &t = tokens_[i];
        if (t.Kind == TToken::Mark && t.Text == "(") {
            groupStart = kept.size();
            groupHasOther = false;
        } else if (t.Kind == TToken::Mark && t.Text == ")" && groupStart != std::size_t(-1)) {
            if (!groupHasOther) {  // only marks were inside: the brackets go too
                // In "12.01.1850 (ст. ст.)" the marks are skipped, so "(" is the last kept token.
                // Cutting kept back to groupStart drops it, and the ")" is never kept.
                kept.resize(groupStart);
                groupStart = std::size_t(-1);
                ++i;
                continue;
            }
            groupStart = std::size_t(-1);
        } else if (groupStart != std::size_t(-1) && !(t.Kind == TToken::Mark && t.Text == ",")) {
            groupHasOther = true;
        }
        kept.push_back(t);
        ++i;
    }
    // Commas that only separated marks.
    std::erase_if(kept, [](const TToken &t) { return t.Kind == TToken::Mark && t.Text == ","; });
    // Every comma is gone by now, wherever it stood, so ParsePart never sees one.
    tokens_ = std::move(kept);
}

bool TDateTextParser::ParseYear(TParsedPart &part)
{
    const TToken *t = Peek();
    // More than four digits is never a year; a number such as "0" is taken here and rejected later
    // by Check.
    if (!t || t->Kind != TToken::Number || t->Text.size() > 4)
        return false;
    // Four digits at most, so Value fits in the 16-bit year.
    part.Part.Year = std::uint16_t(t->Value);
    ++pos_;
    // A double year: "1700/01", "1700/1701".
    if (IsMark(0, "/") && IsNumber(1)) {
        const TToken &n = *Peek(1);
        const int next = part.Part.Year + 1;
        // The second year must be the next one, as two digits ("01" has Value 1 = 1701 % 100) or
        // as four; "1700/1" fails.
        if (!((n.Text.size() == 2 && n.Value == next % 100) || (n.Text.size() == 4 && n.Value == next)))
            return Fail("Двойной год пишется как «1700/01»: второй год — следующий за первым.");
        part.Part.DualYear = true;
        pos_ += 2;
    }
    // An optional "г", "год", "года" or "году", with its full stop.
    if (AtEnd() || Peek()->Kind != TToken::Word || !IsYearWord(Peek()->Text))
        return true;
    ++pos_;
    SkipStop();
    return true;
}

// A month named by a word, with the calendar its name belongs to.
bool TDateTextParser::ParseMonthWord(TParsedPart &part)
{
    const TToken *t = Peek();
    if (!t || t->Kind != TToken::Word)
        return false;
    // Hebrew and French names first: "мархешван" is no March.
    std::optional<TCalendar> calendar;
    int month = HebrewMonth(t->Text);
    if (month != 0)
        calendar = TCalendar::Hebrew;
    else if ((month = FrenchMonth(t->Text)) != 0)
        calendar = TCalendar::French;
    else if ((month = CivilMonth(t->Text)) == 0)
        return false;
    ++pos_;
    SkipStop();
    // "ii" is a Latin word lowered by Tokens, so "Адар II", "адара II", "Адар бет" and "Адар шени"
    // all give 7.
    if (calendar == TCalendar::Hebrew && month == 6 && (IsWord(0, "ii") || IsWord(0, "бет") || IsWord(0, "шени"))) {
        month = 7;
        ++pos_;
    }
    if (calendar == TCalendar::French && month == 13 && (IsWord(0, "дня") || IsWord(0, "дни") || IsWord(0, "день")))
        ++pos_;
    part.Part.Month = std::uint16_t(month);
    part.Named = true;
    // Civil names leave the calendar empty for Settle to decide.
    part.Calendar = calendar;
    return true;
}

// One date: "12.01.1850", "01.1850", "1850", "12 янв. 1850", "январь 1850",
// "12 (24) января 1850", "25 декабря 1850 (6 января 1851)", with "в" before
// and "г." after it.
bool TDateTextParser::ParsePart(TParsedPart &part)
{
    // An optional "в" or "во" before the date, as in "в 1858 г.".
    if (IsWord(0, "в") || IsWord(0, "во"))
        ++pos_;
    const TToken *t = Peek();
    if (!t)
        return false;
    // A date that starts with a word needs a month name and a year: "январь 1850".
    if (t->Kind == TToken::Word)
        return ParseMonthWord(part) && ParseYear(part);
    if (t->Kind != TToken::Number)
        return false;
    // Numbers with full stops: D.M.Y, M.Y or Y.
    if (IsMark(1, ".") && IsNumber(2)) {
        const TToken &a = *t, &b = *Peek(2);
        // Dotted numbers whose first number has more than two digits give no part here, with no
        // fallback to a year alone.
        if (a.Text.size() > 2)
            return false;
        // Three numbers are D.M.Y; two are M.Y, and ParseYear reads the last.
        if (IsMark(3, ".") && IsNumber(4)) {
            if (b.Text.size() > 2)
                return false;
            part.Part.Day = std::uint16_t(a.Value);
            part.Part.Month = std::uint16_t(b.Value);
            pos_ += 4;
        } else {
            part.Part.Month = std::uint16_t(a.Value);
            pos_ += 2;
        }
        return ParseYear(part);
    }
    // A day and a month's name.
    if (t->Text.size() <= 2 && (Peek(1) && (Peek(1)->Kind == TToken::Word || IsMark(1, "(")))) {
        const std::size_t start = pos_;
        part.Part.Day = std::uint16_t(t->Value);
        ++pos_;
        std::optional<int> bracketDay;
        // "12 (24) января": the Gregorian day comes before the month, and its month is taken to be
        // the same one.
        if (IsMark(0, "(") && IsNumber(1) && IsMark(2, ")")) {  // "12 (24) января"
            bracketDay = Peek(1)->Value;
            pos_ += 3;
        }
        if (ParseMonthWord(part)) {
            TDecodedDate g{0, part.Part.Month, std::uint16_t(bracketDay.value_or(0))};
            bool bracket = bracketDay.has_value();
            // "20 января (1 февраля) 1850"
            if (!bracket && IsMark(0, "(") && IsNumber(1)) {
                // The position is saved so that a bracket which is not "(day month)" is left
                // unread.
                const std::size_t save = pos_;
                ++pos_;
                TParsedPart other;
                other.Part.Day = std::uint16_t(Peek()->Value);
                ++pos_;
                if (ParseMonthWord(other) && IsMark(0, ")")) {
                    ++pos_;
                    g = {0, other.Part.Month, other.Part.Day};
                    bracket = true;
                } else {
                    pos_ = save;
                }
            }
            // Once a month has been named, a missing year gets its own message instead of the
            // general one.
            if (!ParseYear(part))
                return Fail("После месяца нужен год: «12 января 1850».");
            // A double year puts the bracketed day in the following year, as for every other check
            // of a double year.
            g.Year = std::uint16_t(part.Part.Year + (part.Part.DualYear ? 1 : 0));
            // "25 декабря 1850 (6 января 1851)"
            if (!bracket && IsMark(0, "(") && IsNumber(1)) {
                const std::size_t save = pos_;
                ++pos_;
                TParsedPart other;
                other.Part.Day = std::uint16_t(Peek()->Value);
                ++pos_;
                if (ParseMonthWord(other) && ParseYear(other) && IsMark(0, ")")) {
                    ++pos_;
                    g = {other.Part.Year, other.Part.Month, other.Part.Day};
                    bracket = true;
                } else {
                    pos_ = save;
                }
            }
            // Any Gregorian day in brackets makes the part Julian; Settle checks later that the
            // two days agree.
            if (bracket) {
                part.Gregorian = g;
                part.Calendar = TCalendar::Julian;
            }
            return true;
        }
        // No month name followed, so the number is read again as a year.
        pos_ = start;
    }
    // A year alone.
    return ParseYear(part);
}

// "32 лет", "32 года", "32 л." after a date.
bool TDateTextParser::ParseAge(int &age)
{
    // An age has at most three digits and is followed by "лет", "л", "год" or "года", with an
    // optional full stop.
    if (!IsNumber(0) || Peek()->Text.size() > 3)
        return false;
    const TToken *w = Peek(1);
    if (!w || w->Kind != TToken::Word ||
        !(w->Text == "лет" || w->Text == "л" || w->Text == "год" || w->Text == "года"))
        return false;
    age = Peek()->Value;
    pos_ += 2;
    SkipStop();
    return true;
}

bool TDateTextParser::ParseValue(TDateValue &value)
{
    std::vector<TParsedPart> parts(1);
    TDateQualifier q = TDateQualifier::Exact;
    // A word before the date.
    auto take = [&](std::initializer_list<std::string_view> words, TDateQualifier qualifier) {
        for (std::string_view w : words)
            if (IsWord(0, w)) {
                ++pos_;
                SkipStop();
                q = qualifier;
                return true;
            }
        return false;
    };
    if (IsMark(0, "~")) {
        ++pos_;
        q = TDateQualifier::About;
    } else if (IsWord(0, "не") && (IsWord(1, "позднее") || IsWord(1, "позже"))) {
        pos_ += 2;
        q = TDateQualifier::Before;
    } else if (IsWord(0, "не") && (IsWord(1, "ранее") || IsWord(1, "раньше"))) {
        pos_ += 2;
        q = TDateQualifier::After;
    } else {
        (void)(take({"около", "ок", "приблизительно", "примерно", "прибл", "circa", "ca", "abt"},
                    TDateQualifier::About) ||
               take({"до", "ранее", "bef"}, TDateQualifier::Before) ||
               take({"после", "позднее", "aft"}, TDateQualifier::After) ||
               take({"между", "bet"}, TDateQualifier::Between) ||
               take({"от"}, TDateQualifier::Between) ||
               take({"с", "со", "from"}, TDateQualifier::From) ||
               take({"по", "to"}, TDateQualifier::To));
    }
    const bool between = q == TDateQualifier::Between;
    if (!ParsePart(parts[0]))
        return error_.empty() ? Fail("Не удалось понять дату «" + std::string(text_) + "». " + Examples) : false;
    // The second date of a range.
    const bool joined = (between && (IsWord(0, "и") || IsWord(0, "and") || IsWord(0, "до"))) ||
                        (q == TDateQualifier::From && (IsWord(0, "по") || IsWord(0, "до") || IsWord(0, "to"))) ||
                        ((q == TDateQualifier::Exact) && IsMark(0, "-"));
    if (joined) {
        if (q == TDateQualifier::Exact)
            q = TDateQualifier::Between;
        else if (q == TDateQualifier::From)
            q = IsWord(0, "до") ? TDateQualifier::Between : TDateQualifier::FromTo;
        ++pos_;
        parts.emplace_back();
        if (!ParsePart(parts[1]))
            return error_.empty() ? Fail("Не удалось понять вторую дату в «" + std::string(text_) + "». " + Examples)
                                  : false;
    } else if (between) {
        // Between, from "между" or "от", needs a second date.
        return Fail("Между какими датами? Напишите «между 1840 и 1845».");
    }
    int age = -1;
    // After the dates only an age may follow, and nothing may follow the age.
    if (!ParseAge(age) && !AtEnd())
        return Fail("Не удалось понять дату «" + std::string(text_) + "». " + Examples);
    if (!AtEnd())
        return Fail("Не удалось понять дату «" + std::string(text_) + "». " + Examples);
    // A quality mark replaces Exact; together with any other qualifier it is an error.
    if (quality_) {
        if (q != TDateQualifier::Exact)
            return Fail("Дата не может быть сразу приблизительной и вычисленной или оценённой.");
        q = *quality_;
    }
    value.Qualifier = q;
    if (!Settle(value, parts))
        return false;
    if (age >= 0) {
        // An age is accepted only with an exact date, which excludes a quality mark too, because
        // that has already replaced Exact.
        if (q != TDateQualifier::Exact)
            return Fail("Возраст пишется при точной дате: «в 1858 г. 32 лет».");
        return AgeInterval(value, age);
    }
    return true;
}

// Checks a part against its calendar: the year, the month, the day.
bool TDateTextParser::Check(TCalendar calendar, const TParsedPart &p)
{
    const TDatePart &d = p.Part;
    // A double year 9999/10000 would leave the range, so 9999 cannot be doubled.
    if (d.Year < 1 || d.Year > 9999 || (d.DualYear && d.Year >= 9999))
        return Fail("Год должен быть от 1 до 9999.");
    // Every check below uses the following year for a double year.
    const int year = d.Year + (d.DualYear ? 1 : 0);
    if (d.Month > MonthsInYear(calendar, year))
        return Fail("Месяца с номером " + std::to_string(d.Month) + " нет.");
    if (d.Month == 0 && d.Day != 0)
        return Fail("День без месяца ничего не говорит: напишите месяц.");
    // A month with no days in this year, for example one that exists only in leap years.
    if (d.Month != 0 && DaysInMonth(calendar, year, d.Month) == 0)
        return Fail(std::string(Nominative(calendar, d.Month)) + " бывает только в високосный год.");
    if (d.Day == 0 || int(d.Day) <= DaysInMonth(calendar, year, d.Month))
        return true;
    std::string text = "В ";
    text += calendar == TCalendar::Gregorian ? "григорианском" : calendar == TCalendar::Julian ? "юлианском"
            : calendar == TCalendar::Hebrew   ? "еврейском"
                                              : "республиканском";
    text += " календаре нет " + std::to_string(d.Day) + " " + std::string(Genitive(calendar, d.Month)) + " " +
            std::to_string(d.Year) + " года";
    // 29.02.1700 is missing from the Gregorian calendar, but Julian 1700 is a leap year, so the
    // message suggests "29.02.1700 ст. ст.".
    if (calendar == TCalendar::Gregorian && d.Day <= DaysInMonth(TCalendar::Julian, year, d.Month))
        text += " (по старому стилю такой день есть: «" + ZeroPadded(d.Day, 2) + "." + ZeroPadded(d.Month, 2) +
                "." + std::to_string(d.Year) + " ст. ст.»)";
    return Fail(text + ".");
}

// Chooses the calendar and checks the parts.
bool TDateTextParser::Settle(TDateValue &value, std::vector<TParsedPart> &parts)
{
    std::optional<TCalendar> calendar = calendar_;
    // A part's own calendar must agree with the marks and with the other part; "12 (24) января
    // 1850 н. ст." fails, because the bracket makes the part Julian.
    for (const TParsedPart &p : parts)
        if (p.Calendar) {
            if (calendar && *calendar != *p.Calendar &&
                !(p.Gregorian && *calendar == TCalendar::Julian))
                return Fail("В дате названы два разных календаря.");
            calendar = p.Calendar;
        }
    // A double year counts the year from 25 March: the old style.
    if (!calendar && std::any_of(parts.begin(), parts.end(), [](const TParsedPart &p) { return p.Part.DualYear; }))
        calendar = TCalendar::Julian;
    if (!calendar) {
        calendar = TCalendar::Gregorian;
        // The default: Julian before the chosen switch.
        if (const std::optional<TTrueDay> last = LastDefaultJulianDay(options_)) {
            const TDatePart &p = parts[0].Part;
            const TDayInterval julian = PartInterval(TCalendar::Julian, p);
            if (julian.Known && julian.First <= *last)
                calendar = TCalendar::Julian;
        }
    }
    value.Calendar = *calendar;
    // Every part is checked against the single chosen calendar.
    for (const TParsedPart &p : parts)
        if (!Check(*calendar, p))
            return false;
    for (const TParsedPart &p : parts) {
        if (!p.Gregorian)
            continue;
        const TDatePart &d = p.Part;
        // Check has already accepted the day, so TrueDay finds it. 12 January 1850 Julian is 24
        // January Gregorian, so "12 (25) января 1850" fails, and the message names the 24th.
        const TDecodedDate g =
            GregorianDate(*TrueDay(TCalendar::Julian, d.Year + (d.DualYear ? 1 : 0), d.Month, d.Day));
        if (g.Day != p.Gregorian->Day || g.Month != p.Gregorian->Month || g.Year != p.Gregorian->Year)
            return Fail(std::to_string(d.Day) + " " + std::string(CivilGenitive[d.Month]) + " " +
                        std::to_string(d.Year) + " года по старому стилю — это " + std::to_string(g.Day) + " " +
                        std::string(CivilGenitive[g.Month]) + " " + std::to_string(g.Year) +
                        " по новому, а не " + std::to_string(p.Gregorian->Day) + " " +
                        std::string(CivilGenitive[p.Gregorian->Month]) + ".");
    }
    value.First = parts[0].Part;
    if (parts.size() > 1) {
        value.Second = parts[1].Part;
        const TDayInterval a = PartInterval(value.Calendar, value.First);
        const TDayInterval b = PartInterval(value.Calendar, value.Second);
        // A range whose parts overlap or coincide is allowed; only a second part that ends before
        // the first begins is rejected.
        if (a.Known && b.Known && b.Last < a.First)
            return Fail("Вторая дата промежутка раньше первой.");
    }
    return true;
}

// The days of birth an age at a date allows: born after the same day
// age + 1 years before, and no later than that day age years before.
bool TDateTextParser::AgeInterval(TDateValue &value, int age)
{
    const TDatePart at = value.First;
    const int year = at.Year + (at.DualYear ? 1 : 0);
    // This keeps the earliest year, year - age - 1, at 1 or more.
    if (age > year - 2)
        return Fail("Возраст больше, чем лет от начала счёта до этой даты.");
    // At 12.01.1850 with age 32, latest is 12.01.1818 and earliest starts at 12.01.1817, which
    // moves on below to 13.01.1817.
    TDatePart earliest{std::uint16_t(year - age - 1), at.Month, at.Day, false};
    TDatePart latest{std::uint16_t(year - age), at.Month, at.Day, false};
    const TCalendar c = value.Calendar;
    if (at.Day != 0) {
        // The day after the same day age + 1 years before; 29 February of a
        // year that has none is 28 February (and the day after, 1 March).
        latest.Day = std::uint16_t(std::min<int>(latest.Day, DaysInMonth(c, latest.Year, latest.Month)));
        earliest.Day = std::uint16_t(std::min<int>(earliest.Day, DaysInMonth(c, earliest.Year, earliest.Month)));
        // The day after earliest, carried into the next month or year when earliest is the last
        // day of its month.
        if (earliest.Day < DaysInMonth(c, earliest.Year, earliest.Month)) {
            ++earliest.Day;
        } else if (earliest.Month < MonthsInYear(c, earliest.Year)) {
            ++earliest.Month;
            earliest.Day = 1;
            // The month after Adar has no days in a year without Adar II, so the carry skips on to
            // Nisan.
            if (DaysInMonth(c, earliest.Year, earliest.Month) == 0)  // no Adar II this year
                ++earliest.Month;
        } else {
            ++earliest.Year;
            earliest.Month = earliest.Day = 1;
        }
    } else if (at.Month == 0) {
        // A year alone: born in either of the two years.
    }
    // With a month and no day, the range is the same month in the two years; "в 1858 г. 32 лет"
    // gives Between 1825 and 1826.
    value.Qualifier = TDateQualifier::Between;
    value.First = earliest;
    value.Second = latest;
    return true;
}

TDateTextResult TDateTextParser::Run()
{
    TDateTextResult result;
    TakeMarks();
    if (!error_.empty()) {
        result.Error = error_;
        return result;
    }
    // A full stop at the very end ("1850 г." without its "г").
    if (!tokens_.empty() && tokens_.back().Kind == TToken::Mark && tokens_.back().Text == ".")
        tokens_.pop_back();
    TDateValue value;
    if (tokens_.empty()) {
        // Marks without a date are an error, while text with no tokens at all is the unknown date.
        if (calendar_ || quality_) {
            result.Error = "Не хватает самой даты. " + Examples;
            return result;
        }
        result.Value = value;  // nothing typed: the unknown date
        return result;
    }
    if (!ParseValue(value)) {
        result.Error = error_;
        return result;
    }
    // The wording, one line with single blanks, unless it says what the
    // date's own text says.
    std::string wording;
    // Runs of spaces and control bytes become one blank, and leading blanks are skipped.
    for (std::size_t i = 0; i < text_.size(); ++i) {
        const bool blank = static_cast<unsigned char>(text_[i]) <= 32;
        if (blank && (wording.empty() || wording.back() == ' '))
            continue;
        wording += blank ? ' ' : text_[i];
    }
    while (!wording.empty() && wording.back() == ' ')
        wording.pop_back();
    // A date of numbers alone ("12.01.1850", "1700/01") says nothing the value does not.
    const bool numbers = std::all_of(wording.begin(), wording.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '/' || c == ' ';
    });
    // The typed wording is kept only when it says more than the display form: "ок. 1850" is kept,
    // but "около 1850" equals DateValueText of the parsed value and is dropped.
    if (!numbers && wording != DateValueText(value))
        value.Text = std::move(wording);
    result.Value = std::move(value);
    return result;
}

}  // namespace

std::optional<TTrueDay> LastDefaultJulianDay(const TDateTextOptions &options)
{
    const int year = options.JulianBeforeYear;
    // Outside 2 to 9999 no date is read as Julian by default.
    if (year < 2 || year > 9999)
        return std::nullopt;
    // The last Julian day where a country switched that year.
    if (year == 1918)
        return TrueDay(TCalendar::Julian, 1918, 1, 31);
    if (year == 1752)
        return TrueDay(TCalendar::Julian, 1752, 9, 2);
    if (year == 1582)
        return TrueDay(TCalendar::Julian, 1582, 10, 4);
    return TrueDay(TCalendar::Julian, year - 1, 12, 31);
}

TDateTextResult ParseDateText(std::string_view text, const TDateTextOptions &options)
{
    // A fresh parser for each call, since a parser's tokens, position and error are used once.
    return TDateTextParser(text, options).Run();
}
