// Events, citations and sources of a card, and their file details.txt.
#include "store/CardDetails.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <tuple>

#include "store/Ascii.h"
#include "store/CardFolders.h"
#include "store/IniDocument.h"
#include "store/Links.h"
#include "store/StoreInternal.h"

namespace {

// The position of each entry must match its TEventKind value, because EventKindInfo looks rows up
// by that value, and the last row is the fallback for any value past the end. The names are what
// the writer puts after Kind= and what ReadEvent matches after lowering case. The last flag is
// read as the kind's Couple and is set only for marriage and divorce.
constexpr TEventKindInfo Kinds[] = {
    {TEventKind::Birth, "рождение", "BIRT", false, false},
    {TEventKind::Baptism, "крещение", "BAPM", false, false},
    {TEventKind::Death, "смерть", "DEAT", false, false},
    {TEventKind::Burial, "отпевание/погребение", "BURI", false, false},
    {TEventKind::Marriage, "брак", "MARR", false, true},
    {TEventKind::Divorce, "развод", "DIV", false, true},
    {TEventKind::Confession, "исповедь", "", false, false},
    {TEventKind::Census, "ревизия / перепись", "CENS", false, false},
    {TEventKind::Residence, "место жительства", "RESI", false, false},
    {TEventKind::Occupation, "занятие", "OCCU", true, false},
    {TEventKind::Estate, "сословие", "CAST", true, false},
    {TEventKind::Military, "военная служба", "", false, false},
    {TEventKind::Education, "образование", "EDUC", true, false},
    {TEventKind::Award, "награда", "", false, false},
    {TEventKind::Title, "титул", "TITL", true, false},
    {TEventKind::Other, "другое", "EVEN", false, false},
};

// Tag and name pairs. EventName searches them only for an Other event that has a tag but no free
// type, and shows a tag missing from the list as the raw tag.
constexpr TOtherEventTag OtherTags[] = {
    {"ADOP", "усыновление"},        {"BARM", "бар-мицва"},
    {"BASM", "бат-мицва"},          {"BLES", "благословение"},
    {"CHRA", "крещение взрослым"},  {"CONF", "конфирмация"},
    {"CREM", "кремация"},           {"EMIG", "эмиграция"},
    {"FCOM", "первое причастие"},   {"GRAD", "окончание учёбы"},
    {"IMMI", "иммиграция"},         {"NATU", "натурализация"},
    {"ORDN", "рукоположение"},      {"PROB", "утверждение завещания"},
    {"RETI", "выход на пенсию"},    {"WILL", "завещание"},
    {"DSCR", "внешность"},          {"IDNO", "номер документа"},
    {"NATI", "национальность"},     {"NCHI", "число детей"},
    {"NMR", "число браков"},        {"PROP", "имущество"},
    {"RELI", "вероисповедание"},    {"SSN", "номер социального страхования"},
    {"FACT", "факт"},               {"ANUL", "аннулирование брака"},
    {"DIVF", "заявление о разводе"}, {"ENGA", "помолвка"},
    {"MARB", "оглашение брака"},    {"MARC", "брачный договор"},
    {"MARL", "разрешение на брак"}, {"MARS", "брачное соглашение"},
};

// The position of each name is its TRelationKind value. RelationKindName indexes by that value and
// ReadRelation turns a matched position back into the kind, so reordering these names changes what
// existing files mean.
constexpr std::string_view RelationNames[] = {"отец", "мать", "супруг", "ребёнок"};

// Abbreviation and full name pairs, handed out unchanged by ArchiveAbbreviations; nothing else in
// this file reads them.
constexpr TArchiveName Archives[] = {
    {"ЦГИА СПб", "Центральный государственный исторический архив Санкт-Петербурга"},
    {"РГИА", "Российский государственный исторический архив"},
    {"ГАРФ", "Государственный архив Российской Федерации"},
    {"РГАДА", "Российский государственный архив древних актов"},
    {"РГВИА", "Российский государственный военно-исторический архив"},
    {"ЦГА Москвы", "Центральный государственный архив города Москвы"},
    {"ЦГИА Украины", "Центральный государственный исторический архив Украины"},
    {"НИАБ", "Национальный исторический архив Беларуси"},
    {"ГА … обл.", "Государственный архив … области"},
};

}  // namespace

std::span<const TEventKindInfo> EventKinds() { return Kinds; }

std::span<const TOtherEventTag> OtherEventTags() { return OtherTags; }

// Looks up the row by the kind's numeric value, so it relies on Kinds being in enum order; any
// value past the table gets the last row rather than reading out of bounds.
const TEventKindInfo &EventKindInfo(TEventKind kind)
{
    const auto i = static_cast<std::size_t>(kind);
    return i < std::size(Kinds) ? Kinds[i] : Kinds[std::size(Kinds) - 1];
}

// A value outside the table falls back to the third name rather than reading past the array.
std::string_view RelationKindName(TRelationKind kind)
{
    const auto i = static_cast<std::size_t>(kind);
    return i < std::size(RelationNames) ? RelationNames[i] : RelationNames[2];
}

std::span<const TArchiveName> ArchiveAbbreviations() { return Archives; }

// Leading comments and kept unknown sections count as content, so a file that holds only those is
// not empty and is still written back.
bool TCardDetails::Empty() const
{
    return Events.empty() && Citations.empty() && Associates.empty() && Names.empty() && Relations.empty() &&
           Sources.empty() && Leading.empty() && KeptSections.empty();
}

// An Other event's free Type wins. Failing that, its tag's name from OtherTags is used, or the raw
// tag when the tag is not listed. Otherwise the kind's own name is used, so Type and Tag on any
// other kind never change the name shown.
std::string EventName(const TEvent &event)
{
    if (event.Kind == TEventKind::Other && !event.Type.empty())
        return event.Type;
    if (event.Kind == TEventKind::Other && !event.Tag.empty()) {
        const auto it = std::find_if(std::begin(OtherTags), std::end(OtherTags),
                                     [&](const TOtherEventTag &t) { return t.Tag == event.Tag; });
        return std::string(it != std::end(OtherTags) ? it->Name : std::string_view(event.Tag));
    }
    return std::string(EventKindInfo(event.Kind).Name);
}

// True when the event is marked as a couple's itself or when its kind is always one.
bool IsCoupleEvent(const TEvent &event) { return event.Couple || EventKindInfo(event.Kind).Couple; }

// Finds or adds a source by whole-value equality and returns its index. An all-default source
// returns -1, meaning no source, and is never stored. Example: with sources [A, B], placing B
// returns 1 and adds nothing; placing C appends it and returns 2.
int PlaceSource(std::vector<TSource> &sources, const TSource &source)
{
    if (source == TSource{})
        return -1;
    const auto it = std::find(sources.begin(), sources.end(), source);
    if (it != sources.end())
        return static_cast<int>(it - sources.begin());
    sources.push_back(source);
    return static_cast<int>(sources.size() - 1);
}

// Re-points each citation's Source from an index in from.Sources to the index of an equal source
// in to.Sources, adding it there when missing. An index outside from's list becomes -1. The
// citations must still hold from's indices; running this twice on the same vector would read to's
// indices against from.
void CopyCitationSources(const TCardDetails &from, std::vector<TCitation> &citations, TCardDetails &to)
{
    for (TCitation &c : citations)
        c.Source = c.Source >= 0 && static_cast<std::size_t>(c.Source) < from.Sources.size()
                       ? PlaceSource(to.Sources, from.Sources[static_cast<std::size_t>(c.Source)])
                       : -1;
}

// ---------------------------------------------------------------------------
// The cipher
// ---------------------------------------------------------------------------

namespace {

// Appends "label value." with ". " between parts; a part already ending in
// a full stop gets no second one.
void AppendCipherPart(std::string &out, std::string_view label, std::string_view value)
{
    // Trimming first means a value made only of spaces adds nothing, not even the separating
    // space.
    value = Trim(value);
    if (value.empty())
        return;
    if (!out.empty())
        out += ' ';
    out += label;
    out += value;
    // After a non-empty value has been appended, the last character of out is the value's own last
    // character, so this is where the "no second full stop" rule is applied.
    if (out.back() != '.')
        out += '.';
}

}  // namespace

// Archive, then fond, inventory and file when any of the three is set. The call number is used
// only when all three are blank. The leaf is added only when something came before it, so a leaf
// alone gives an empty string, which CitationText reads as having no cipher. Example: archive
// "РГИА", fond "19", empty inventory, file "5", leaf "3" gives "РГИА. Ф. 19. Д. 5. Л. 3."
std::string ArchiveCipher(const TSource &source, std::string_view leaf)
{
    std::string out;
    AppendCipherPart(out, "", source.Archive);
    const bool parts = !Trim(source.Fond).empty() || !Trim(source.Inventory).empty() || !Trim(source.File).empty();
    if (parts) {
        AppendCipherPart(out, "Ф. ", source.Fond);
        AppendCipherPart(out, "Оп. ", source.Inventory);
        AppendCipherPart(out, "Д. ", source.File);
    } else {
        AppendCipherPart(out, "", source.CallNumber);
    }
    if (out.empty())
        return out;
    AppendCipherPart(out, "Л. ", leaf);
    return out;
}

namespace {

// These are shared by ArchiveParts and ParseArchiveParts, so the labels written and the labels
// parsed stay identical.
constexpr std::string_view FondLabel = "Ф. ", InventoryLabel = "Оп. ", FileLabel = "Д. ";

}  // namespace

// Gives the middle of the cipher without archive and leaf. Its output is the form that
// ParseArchiveParts reads back.
std::string ArchiveParts(const TSource &source)
{
    std::string out;
    AppendCipherPart(out, FondLabel, source.Fond);
    AppendCipherPart(out, InventoryLabel, source.Inventory);
    AppendCipherPart(out, FileLabel, source.File);
    return out;
}

// Labels must appear in the order fond, inventory, file, each at most once, and any label present
// needs a non-empty value. Missing parts come back empty. It fails, leaving source untouched,
// unless at least one part was read and no text is left over. Example: "Ф. 19. Д. 5." gives Fond
// "19", Inventory "" and File "5".
bool ParseArchiveParts(std::string_view text, TSource &source)
{
    // Parsing into a scratch value means a failure halfway through changes nothing in source.
    TSource parts;
    std::string *last = nullptr;
    for (const auto &[label, field] : {std::pair{FondLabel, &parts.Fond}, {InventoryLabel, &parts.Inventory},
                                       {FileLabel, &parts.File}}) {
        if (!text.starts_with(label))
            continue;
        text.remove_prefix(label.size());
        // The part ends with the full stop before the next label.
        std::size_t end = text.size();
        // Both later labels are searched every time and the earliest match wins. The +1 keeps the
        // full stop inside the value, where it is removed below.
        for (std::string_view next : {InventoryLabel, FileLabel})
            if (const std::size_t at = text.find(std::string(". ") + std::string(next)); at != std::string_view::npos)
                end = std::min(end, at + 1);
        std::string_view value = Trim(text.substr(0, end));
        if (value.ends_with('.'))
            value.remove_suffix(1);
        // An empty part between two labels fails the whole parse rather than being read as absent.
        if (value.empty())
            return false;
        *field = value;
        last = field;
        text = Trim(text.substr(end));
    }
    // last only records that some label matched. Text that starts with no label, or that has
    // anything left after the file part, is refused.
    if (!last || !text.empty())
        return false;
    source.Fond = std::move(parts.Fond);
    source.Inventory = std::move(parts.Inventory);
    source.File = std::move(parts.File);
    return true;
}

// The archival cipher is preferred. When the source has no archival parts, or the index is not a
// valid source, the text falls back to the title, else the author, followed by the leaf. Record
// and page always come last. Example: no source, leaf "4" and record "12" give "Л. 4. № 12."
std::string CitationText(const TCardDetails &details, const TCitation &citation)
{
    const TSource *source = citation.Source >= 0 && static_cast<std::size_t>(citation.Source) < details.Sources.size()
                                ? &details.Sources[static_cast<std::size_t>(citation.Source)]
                                : nullptr;
    std::string out = source ? ArchiveCipher(*source, citation.Leaf) : std::string();
    if (out.empty()) {
        if (source)
            AppendCipherPart(out, "", !source->Title.empty() ? source->Title : source->Author);
        // The leaf is added here only on the fallback path, because a non-empty ArchiveCipher
        // result already ends with it.
        AppendCipherPart(out, "Л. ", citation.Leaf);
    }
    AppendCipherPart(out, "№ ", citation.Record);
    AppendCipherPart(out, "", citation.Page);
    return out;
}

namespace {

constexpr std::string_view LeafPrefix = "Л. ", RecordPrefix = "№ ", PageSeparator = "; ";

}  // namespace

// Joins the non-empty leaf, record and page with "; ". Leaf and record carry their labels and the
// page goes bare. Example: leaf "3", no record and page "об." give "Л. 3; об."
std::string CitationPage(const TCitation &citation)
{
    std::string out;
    for (const auto &[prefix, value] : {std::pair{LeafPrefix, &citation.Leaf}, {RecordPrefix, &citation.Record},
                                        {std::string_view(), &citation.Page}}) {
        if (value->empty())
            continue;
        if (!out.empty())
            out += PageSeparator;
        out += prefix;
        out += *value;
    }
    return out;
}

// Reads CitationPage's form back. A leaf label may come first, then a record label, each value
// running to the next "; ", and whatever remains is the page. Leaf and record are cleared first,
// so text without labels becomes all page. A leaf placed after a record is not recognised and
// stays in the page. Example: "Л. 3; № 7; об." gives Leaf "3", Record "7" and Page "об."
void ParseCitationPage(std::string_view text, TCitation &citation)
{
    citation.Leaf.clear();
    citation.Record.clear();
    for (const auto &[prefix, value] : {std::pair{LeafPrefix, &citation.Leaf}, {RecordPrefix, &citation.Record}}) {
        if (!text.starts_with(prefix))
            continue;
        const std::size_t end = text.find(PageSeparator);
        *value = text.substr(prefix.size(), end == std::string_view::npos ? end : end - prefix.size());
        // Without a separator the whole text is consumed, so the page comes out empty.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + PageSeparator.size());
    }
    citation.Page = text;
}

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

std::string EscapeDetailsValue(std::string_view value)
{
    // Keeps a value on one line and its edges intact. Backslash and tab get their escapes, a CR LF
    // pair becomes \n, other control bytes become \xHH, and a space becomes \s only at either end,
    // so trimming on reading cannot remove it. Example: "a", tab, "b", space becomes a\tb\s. Bytes
    // of 128 and above pass unchanged, so UTF-8 text stays readable.
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() + 8);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            // CR LF is the line break of texts; a lone CR or LF is kept as it is.
            if (i + 1 < value.size() && value[i + 1] == '\n') {
                ++i;
                out += "\\n";
            } else {
                out += "\\x0D";
            }
            break;
        case '\t':
            out += "\\t";
            break;
        case ' ':
            // A value that is a single space has i == 0 and so becomes \s.
            out += (i == 0 || i + 1 == value.size()) ? "\\s" : " ";
            break;
        default:
            // The cast is needed because char may be signed, and high UTF-8 bytes must not count
            // as control bytes.
            if (static_cast<unsigned char>(c) < 32 || c == 127) {
                out += "\\x";
                out += Hex[static_cast<unsigned char>(c) >> 4];
                out += Hex[static_cast<unsigned char>(c) & 15];
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string UnescapeDetailsValue(std::string_view value)
{
    // HexDigitValue is relied on to return a negative number for a character that is not a hex
    // digit.
    constexpr auto hex = HexDigitValue;
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash that ends the value has nothing to escape and is copied as it is.
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const char e = value[i + 1];
        if (e == '\\' || e == 'n' || e == 't' || e == 's') {
            // \n expands to CR LF, the line break that EscapeDetailsValue folded in, so round
            // trips keep it.
            out += e == 'n' ? std::string_view("\r\n") : e == 't' ? "\t" : e == 's' ? " " : "\\";
            ++i;
        } else if (e == 'x' && i + 3 < value.size() && hex(value[i + 2]) >= 0 && hex(value[i + 3]) >= 0) {
            out += static_cast<char>(hex(value[i + 2]) * 16 + hex(value[i + 3]));
            i += 3;
        } else {
            out += c;  // not an escape: the backslash stands for itself
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

namespace {

// A section name: "Event", "Event.Citation", ... with the numbers apart.
struct TSectionName {
    // Each part is a name and its number, for example ("Event", 3) then ("Citation", 1). The views
    // point into the parsed name, so that string must outlive this value.
    std::vector<std::pair<std::string_view, int>> Parts;  // ("Event", 3), ("Citation", 1)
};

// Splits on dots. Every part must be a non-digit name followed by one to six digits with no
// leading zero, and at most two parts are allowed. "Event", "3", "Event03", "Event3." and
// "A1.B2.C3" all fail.
bool ParseSectionName(std::string_view name, TSectionName &out)
{
    out.Parts.clear();
    while (!name.empty()) {
        const std::size_t dot = name.find('.');
        const std::string_view part = name.substr(0, dot);
        std::size_t digits = part.size();
        while (digits > 0 && part[digits - 1] >= '0' && part[digits - 1] <= '9')
            --digits;
        if (digits == 0 || digits == part.size() || part.size() - digits > 6 || part[digits] == '0')
            return false;
        int number = 0;
        // At most six digits fit in an int, so this conversion cannot overflow and its result
        // needs no check.
        std::from_chars(part.data() + digits, part.data() + part.size(), number);
        out.Parts.emplace_back(part.substr(0, digits), number);
        if (dot == std::string_view::npos)
            break;
        name.remove_prefix(dot + 1);
        if (name.empty())
            return false;
    }
    return !out.Parts.empty() && out.Parts.size() <= 2;
}

// Accepts a single digit from 0 to 3, or an exact entry of QualityNames, whose index is the
// quality. Anything else returns -2, which ReadCitation refuses so the raw line is kept.
int ParseQuality(std::string_view value)
{
    value = Trim(value);
    if (value.size() == 1 && value[0] >= '0' && value[0] <= '3')
        return value[0] - '0';
    for (std::size_t i = 0; i < QualityNames.size(); ++i)
        if (value == QualityNames[i])
            return static_cast<int>(i);
    return -2;  // not understood
}

// Only a leading '1' sets the flag; "true" or "yes" read as false.
bool ParseFlag(std::string_view value) { return !value.empty() && value.front() == '1'; }

// A scan's name: one file name in the documents folder, nothing that could
// lead elsewhere.
bool IsScanName(std::string_view name)
{
    // Either slash, ".", ".." or a NUL byte rejects the name. The writer applies the same test and
    // drops failing names rather than writing them.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The lowercase form of Russian and Latin letters, for kind names typed by hand.
std::string LowerText(std::string_view s)
{
    // Works byte by byte on UTF-8. ASCII capitals get 32 added. A two-byte sequence led by 0xD0 is
    // lowered by adjusting its second byte, moving to lead 0xD1 for the upper half of that range,
    // and the pair marked Ё becomes D1 91. All other bytes stay as they are.
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(out[i]);
        if (a >= 'A' && a <= 'Z') {
            out[i] = static_cast<char>(a + 32);
        } else if (a == 0xD0 && i + 1 < out.size()) {
            const unsigned char b = static_cast<unsigned char>(out[i + 1]);
            if (b >= 0x90 && b <= 0x9F) {
                out[i + 1] = static_cast<char>(b + 0x20);
            } else if (b >= 0xA0 && b <= 0xAF) {
                out[i] = static_cast<char>(0xD1);
                out[i + 1] = static_cast<char>(b - 0x20);
            } else if (b == 0x81) {  // Ё
                out[i] = static_cast<char>(0xD1);
                out[i + 1] = static_cast<char>(0x91);
            }
            // Steps over the second byte of every pair led by 0xD0, lowered or not, so that byte
            // is never taken as a lead of its own.
            ++i;
        }
    }
    return out;
}

// A line of a section, before it is understood.
struct TRawEntry {
    // Key and Value are views into the text given to the reader, so that text must stay alive
    // while the sections are read. For a comment the whole line is in Key. Line is counted from 1.
    TIniLineKind Kind;
    std::string_view Key, Value;
    std::size_t Line;
};

// Runs in two passes. It first gathers raw sections, then sorts them by kind and number and fills
// a TCardDetails, reporting anything skipped or kept through the optional report. LineOf's counter
// only moves forward, so Run should be called once.
class TDetailsReader {
public:
    TDetailsReader(std::string_view text, TDetailsReadReport *report) : text_(text), report_(report) {}

    TCardDetails Run();

private:
    // One section of the file with its lines, before it is understood.
    struct TRawSection {
        std::string Name;
        std::size_t Line = 0;
        std::vector<TRawEntry> Entries;
    };
    struct TOrdered {
        int Number;
        // The tie-breaker that keeps sections sharing a number in file order after sorting.
        std::size_t Order;  // among sections of the same number: file order
        const TRawSection *Section;
    };

    std::size_t LineOf(const char *at);
    void Skip(std::size_t line, std::string text);
    std::string Unescaped(std::string_view value) { return UnescapeDetailsValue(value); }
    static std::string RawLine(std::string_view key, std::string_view value);

    template <class TKnown>
    void ForEachEntry(const std::vector<TRawEntry> &entries, std::vector<std::string> &kept, TKnown &&known);
    void ReadEvent(const TRawSection &s, TEvent &event);
    void ReadParticipant(const TRawSection &s, TParticipant &participant);
    void ReadCitation(const TRawSection &s, TCitation &citation, std::vector<int> &sourceNumbers);
    void ReadSource(const TRawSection &s, TSource &source);
    void ReadName(const TRawSection &s, TNameDetails &name);
    void ReadRelation(const TRawSection &s, TRelationDetails &relation);

    std::string_view text_;
    TDetailsReadReport *report_;
    std::size_t countedTo_ = 0, countedLines_ = 1;
};

std::size_t TDetailsReader::LineOf(const char *at)
{
    const std::size_t offset = static_cast<std::size_t>(at - text_.data());
    for (; countedTo_ < offset && countedTo_ < text_.size(); ++countedTo_) {
        const char c = text_[countedTo_];
        if (c == '\n' || (c == '\r' && (countedTo_ + 1 == text_.size() || text_[countedTo_ + 1] != '\n')))
            ++countedLines_;
    }
    return countedLines_;
}

// Without a report, skipped lines are dropped silently.
void TDetailsReader::Skip(std::size_t line, std::string text)
{
    if (report_)
        report_->Skipped.push_back("Строка " + std::to_string(line) + ": " + std::move(text));
}

// Rebuilds the line from the still-escaped file text, so kept lines are written back exactly as
// they were read.
std::string TDetailsReader::RawLine(std::string_view key, std::string_view value)
{
    std::string line(key);
    line += '=';
    line += value;
    return line;
}

// Calls known(key, value) for every value line; lines it does not take
// (false) and comments are kept. A key written twice takes its last value
// (as the writer leaves empty values out, an empty one is as good as none);
// the line of the value it replaced is reported.
template <class TKnown>
void TDetailsReader::ForEachEntry(const std::vector<TRawEntry> &entries, std::vector<std::string> &kept, TKnown &&known)
{
    // Holds the latest entry seen for each key taken, with keys compared without case. It only
    // decides what to report, because known has already stored every value.
    std::vector<const TRawEntry *> taken;
    for (const TRawEntry &e : entries) {
        if (e.Kind == TIniLineKind::Comment) {
            kept.emplace_back(e.Key);
            continue;
        }
        // Lines of any other kind are dropped here; sections and bare lines never reach the
        // entries.
        if (e.Kind != TIniLineKind::Value)
            continue;
        // known is called for every value line, repeats included, so a later value simply
        // overwrites the field; that is how the last value wins. A key that known refuses is kept
        // every time it appears.
        if (!known(e.Key, e.Value)) {
            kept.push_back(RawLine(e.Key, e.Value));
            continue;
        }
        const auto before = std::find_if(taken.begin(), taken.end(),
                                         [&](const TRawEntry *t) { return EqualsNoCase(t->Key, e.Key); });
        if (before == taken.end()) {
            taken.push_back(&e);
            continue;
        }
        // A replaced empty value is not reported, because the writer never writes one.
        if (!(*before)->Value.empty())
            Skip((*before)->Line, "«" + RawLine((*before)->Key, (*before)->Value) + "» — ключ повторён ниже; "
                                  "прочитано последнее значение.");
        *before = &e;
    }
}

void TDetailsReader::ReadEvent(const TRawSection &s, TEvent &event)
{
    // Couple is gathered separately because the final flag also depends on Spouse and on the kind,
    // which may come later in the section.
    bool couple = false;
    std::string_view unknownKind;
    ForEachEntry(s.Entries, event.Kept, [&](std::string_view key, std::string_view value) {
        if (EqualsNoCase(key, "Kind")) {
            // Lowering lets a kind typed as "Брак" match the table's "брак". A name that is not in
            // the table becomes Other, and its raw value is remembered for after the loop.
            const std::string name = LowerText(Unescaped(value));
            const auto it = std::find_if(std::begin(Kinds), std::end(Kinds),
                                         [&](const TEventKindInfo &k) { return k.Name == name; });
            event.Kind = it != std::end(Kinds) ? it->Kind : TEventKind::Other;
            // A later Kind line that is recognised clears a remembered unknown one, so only the
            // last Kind counts.
            unknownKind = it != std::end(Kinds) ? std::string_view() : value;
        } else if (EqualsNoCase(key, "Type")) {
            event.Type = Unescaped(value);
        } else if (EqualsNoCase(key, "Tag")) {
            event.Tag = Unescaped(value);
        } else if (EqualsNoCase(key, "Couple")) {
            couple = ParseFlag(value);
        } else if (EqualsNoCase(key, "Spouse")) {
            event.Spouse = Unescaped(value);
        } else if (EqualsNoCase(key, "Date")) {
            // The stored form is tried first, then free typed text, and if neither parses the
            // wording is kept as the date's Text.
            const std::string text = Unescaped(value);
            if (auto date = ParseDateValue(text)) {
                event.Date = std::move(*date);
            } else if (auto typed = ParseDateText(text); typed.Value) {
                event.Date = std::move(*typed.Value);
            } else {
                // Kept as the wording: nothing typed is lost.
                event.Date = TDateValue{};
                event.Date.Text = text;
            }
        } else if (EqualsNoCase(key, "Place")) {
            event.Place = Unescaped(value);
        } else if (EqualsNoCase(key, "Age")) {
            event.Age = Unescaped(value);
        } else if (EqualsNoCase(key, "Description")) {
            event.Description = Unescaped(value);
        } else if (EqualsNoCase(key, "Cause")) {
            event.Cause = Unescaped(value);
        } else if (EqualsNoCase(key, "Note")) {
            event.Note = Unescaped(value);
        } else {
            return false;
        }
        return true;
    });
    // A kind typed by hand that the program does not know is a free name;
    // when the file names one as well, the kind's line is kept.
    if (!unknownKind.empty()) {
        if (event.Type.empty())
            event.Type = Unescaped(unknownKind);
        else
            event.Kept.push_back(RawLine("Kind", unknownKind));
    }
    // The writer puts Couple=1 only when neither a spouse nor the kind implies it, so deriving the
    // flag the same way here restores it on reading.
    event.Couple = couple || !event.Spouse.empty() || EventKindInfo(event.Kind).Couple;
}

void TDetailsReader::ReadParticipant(const TRawSection &s, TParticipant &p)
{
    ForEachEntry(s.Entries, p.Kept, [&](std::string_view key, std::string_view value) {
        if (EqualsNoCase(key, "Role"))
            p.Role = Unescaped(value);
        else if (EqualsNoCase(key, "Card"))
            p.Card = Unescaped(value);
        else if (EqualsNoCase(key, "Name"))
            p.Name = Unescaped(value);
        else if (EqualsNoCase(key, "Note"))
            p.Note = Unescaped(value);
        else
            return false;
        return true;
    });
}

// The source number is reported through sourceNumbers rather than resolved here, because the
// caller maps file numbers to indices. A Source value that is not a positive integer, or an
// unreadable quality, is refused and so kept as a raw line.
void TDetailsReader::ReadCitation(const TRawSection &s, TCitation &c, std::vector<int> &sourceNumbers)
{
    // Keyed by scan number so scans come out in number order with gaps closed: Scan3 and Scan1
    // become two scans, Scan1 first. A repeated number keeps its last name.
    std::map<int, std::string> scans;
    int sourceNumber = 0;
    ForEachEntry(s.Entries, c.Kept, [&](std::string_view key, std::string_view value) {
        if (EqualsNoCase(key, "Source")) {
            const std::string_view v = Trim(value);
            int n = 0;
            const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (error != std::errc() || end != v.data() + v.size() || n < 1)
                return false;
            sourceNumber = n;
        } else if (EqualsNoCase(key, "Leaf")) {
            c.Leaf = Unescaped(value);
        } else if (EqualsNoCase(key, "Record")) {
            c.Record = Unescaped(value);
        } else if (EqualsNoCase(key, "Page")) {
            c.Page = Unescaped(value);
        } else if (EqualsNoCase(key, "Transcript")) {
            c.Transcript = Unescaped(value);
        } else if (EqualsNoCase(key, "Quality")) {
            const int q = ParseQuality(value);
            if (q < -1)
                return false;
            c.Quality = q;
        } else if (StartsWithNoCase(key, "Scan")) {
            const std::string_view digits = key.substr(4);
            int n = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            const std::string name = Unescaped(value);
            if (error != std::errc() || end != digits.data() + digits.size() || n < 1 || !IsScanName(name))
                return false;
            scans[n] = name;
        } else if (EqualsNoCase(key, "Note")) {
            c.Note = Unescaped(value);
        } else {
            return false;
        }
        return true;
    });
    for (auto &[n, name] : scans)
        c.Scans.push_back(std::move(name));
    // Exactly one number is pushed per call, 0 meaning none, so the caller reads front().
    sourceNumbers.push_back(sourceNumber);
}

void TDetailsReader::ReadSource(const TRawSection &s, TSource &source)
{
    // Each key of the table fills its field; any other key is kept as a raw line.
    ForEachEntry(s.Entries, source.Kept, [&](std::string_view key, std::string_view value) {
        for (auto [name, field] : {std::pair{"Archive", &source.Archive}, {"Fond", &source.Fond},
                                   {"Inventory", &source.Inventory}, {"File", &source.File},
                                   {"CallNumber", &source.CallNumber}, {"Title", &source.Title},
                                   {"Author", &source.Author}, {"Publication", &source.Publication},
                                   {"Text", &source.Text}, {"Note", &source.Note}})
            if (EqualsNoCase(key, name)) {
                *field = Unescaped(value);
                return true;
            }
        return false;
    });
}

// The file counts variants from 1 and the structure from 0; the writer adds the 1 back. Zero,
// negative or non-numeric values are refused and kept.
void TDetailsReader::ReadName(const TRawSection &s, TNameDetails &name)
{
    ForEachEntry(s.Entries, name.Kept, [&](std::string_view key, std::string_view value) {
        if (!EqualsNoCase(key, "Variant"))
            return false;
        const std::string_view v = Trim(value);
        int n = 0;
        const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (error != std::errc() || end != v.data() + v.size() || n < 1)
            return false;
        name.Variant = n - 1;
        return true;
    });
}

void TDetailsReader::ReadRelation(const TRawSection &s, TRelationDetails &relation)
{
    ForEachEntry(s.Entries, relation.Kept, [&](std::string_view key, std::string_view value) {
        if (EqualsNoCase(key, "Relation")) {
            // Matched after lowering, and the position in RelationNames becomes the kind. An
            // unknown name is kept as a raw line and leaves Relation at its default.
            const std::string name = LowerText(Unescaped(value));
            const auto it = std::find(std::begin(RelationNames), std::end(RelationNames), name);
            if (it == std::end(RelationNames))
                return false;
            relation.Relation = static_cast<TRelationKind>(it - std::begin(RelationNames));
        } else if (EqualsNoCase(key, "Card")) {
            relation.Card = Unescaped(value);
        } else {
            return false;
        }
        return true;
    });
}

TCardDetails TDetailsReader::Run()
{
    TCardDetails details;
    std::deque<TRawSection> sections;
    ScanIniText(text_, [&](TIniLineKind kind, std::string_view key, std::string_view value) {
        // key points into text_ for every line kind, so its offset gives the line number.
        const std::size_t line = LineOf(key.data());
        if (kind == TIniLineKind::Section) {
            sections.push_back(TRawSection{std::string(key), line, {}});
        } else if (kind == TIniLineKind::Bare) {
            Skip(line, "«" + std::string(key) + "» — не ключ и не раздел; пропущена.");
        } else if (sections.empty()) {
            // Comments before the first section become Leading and are written back first; value
            // lines there are reported and dropped.
            if (kind == TIniLineKind::Comment)
                details.Leading.emplace_back(key);
            else
                Skip(line, "«" + RawLine(key, value) + "» стоит до первого раздела; пропущена.");
        } else {
            sections.back().Entries.push_back(TRawEntry{kind, key, value, line});
        }
    });

    // The sections by kind and number; parts (participants, citations) by
    // what they belong to.
    using TList = std::vector<TOrdered>;
    // Keys are views into the static TopKinds and PartKinds tables, so they stay valid. The tuple
    // key separates citations of an owner from its participants.
    std::map<std::string_view, TList> top;  // "Event" -> its sections
    std::map<std::tuple<std::string_view, int, std::string_view>, TList> parts;  // ("Event", 3, "Citation") -> sections
    // Copies a section verbatim into KeptSections, which the writer puts back at the end
    // unchanged. An empty reason keeps the section silently.
    auto keep = [&](const TRawSection &s, std::string_view why) {
        TKeptSection &k = details.KeptSections.emplace_back(TKeptSection{s.Name, {}});
        for (const TRawEntry &e : s.Entries)
            k.Lines.push_back(e.Kind == TIniLineKind::Value ? RawLine(e.Key, e.Value) : std::string(e.Key));
        if (!why.empty())
            Skip(s.Line, "раздел [" + s.Name + "] " + std::string(why) + "; оставлен в файле как есть.");
    };
    static constexpr std::string_view TopKinds[] = {"Event", "Citation", "Associate", "Name", "Relation", "Source"};
    static constexpr std::string_view PartKinds[] = {"Citation", "Participant"};
    std::size_t order = 0;
    for (const TRawSection &s : sections) {
        TSectionName name;
        const std::string_view *kind = nullptr, *part = nullptr;
        // Kinds match without case, but the stored kind is the table's own spelling, so "event1"
        // is filed under "Event".
        if (ParseSectionName(s.Name, name)) {
            for (const std::string_view &k : TopKinds)
                if (EqualsNoCase(k, name.Parts[0].first))
                    kind = &k;
            if (name.Parts.size() == 2)
                for (const std::string_view &k : PartKinds)
                    if (EqualsNoCase(k, name.Parts[1].first))
                        part = &k;
        }
        // Citations may belong to events, names and relations; participants belong only to events.
        const bool partOk = kind && part && (*part == "Citation" ? (*kind == "Event" || *kind == "Name" || *kind == "Relation")
                                                         : *kind == "Event");
        if (!kind || (name.Parts.size() == 2 && !partOk)) {
            // A section of a later version, or of someone's own; one that
            // looks like ours was meant as ours and is said to be not understood.
            const bool looksOurs = std::any_of(std::begin(TopKinds), std::end(TopKinds), [&](std::string_view k) {
                return StartsWithNoCase(s.Name, k);
            });
            keep(s, looksOurs ? "не понят" : "");
        }
        else if (name.Parts.size() == 1)
            top[*kind].push_back({name.Parts[0].second, order++, &s});
        else
            parts[{*kind, name.Parts[0].second, *part}].push_back({name.Parts[1].second, order++, &s});
    }
    // In the order of their numbers; a second section of one number is read
    // as one more, after the first.
    auto sorted = [&](TList &list) -> const TList & {
        std::sort(list.begin(), list.end(), [](const TOrdered &a, const TOrdered &b) {
            return a.Number != b.Number ? a.Number < b.Number : a.Order < b.Order;
        });
        for (std::size_t i = 1; i < list.size(); ++i)
            if (list[i].Number == list[i - 1].Number)
                Skip(list[i].Section->Line,
                     "раздел [" + list[i].Section->Name + "] повторяет номер; прочитан как ещё один.");
        return list;
    };

    // Sources first: citations name them by number.
    std::map<int, int> sourceIndex;  // number in the file -> index
    for (const TOrdered &o : sorted(top["Source"])) {
        // emplace keeps the first section of a repeated number, so citations naming that number
        // point at it. A second section with the same number is still read, as one more source.
        sourceIndex.emplace(o.Number, static_cast<int>(details.Sources.size()));
        ReadSource(*o.Section, details.Sources.emplace_back());
    }
    auto readCitation = [&](const TOrdered &o, std::vector<TCitation> &citations) {
        std::vector<int> numbers;
        TCitation &c = citations.emplace_back();
        ReadCitation(*o.Section, c, numbers);
        // A citation with no Source line keeps its default Source.
        if (numbers.front() == 0)
            return;
        auto source = sourceIndex.find(numbers.front());
        if (source == sourceIndex.end()) {
            // An empty source stands in for it: the citation still shows that
            // it had one, and sources renumbered on writing cannot change
            // what the number means.
            Skip(o.Section->Line, "в файле нет раздела [Source" + std::to_string(numbers.front()) +
                                      "], названного в [" + o.Section->Name + "]; вместо него пустой источник.");
            // Once the placeholder is registered, later citations naming the same missing number
            // find it and share it, and the gap is reported only once.
            source = sourceIndex.emplace(numbers.front(), static_cast<int>(details.Sources.size())).first;
            details.Sources.emplace_back();
        }
        c.Source = source->second;
    };
    // The parts of the first section of each number; taken once.
    auto takeParts = [&](std::string_view kind, int number, std::string_view part) -> TList {
        // Because a taken list is erased, a second event with the same number gets no parts, and
        // whatever is left in parts afterwards has no owner.
        const auto it = parts.find({kind, number, part});
        if (it == parts.end())
            return {};
        TList list = std::move(it->second);
        parts.erase(it);
        sorted(list);
        return list;
    };

    // Only the first birth and the first death are the card's; later events of those kinds are
    // read as ordinary ones.
    bool birth = false, death = false;
    for (const TOrdered &o : sorted(top["Event"])) {
        TEvent &event = details.Events.emplace_back();
        ReadEvent(*o.Section, event);
        // The card's birth and death dates are person.ini's; one written here
        // by hand is kept in the file, but it is not the card's date.
        bool &first = event.Kind == TEventKind::Birth ? birth : death;
        if ((event.Kind == TEventKind::Birth || event.Kind == TEventKind::Death) && !first) {
            first = true;
            // The date is cleared here because JoinCardDates later sets it from the record.
            if (!IsUnknownDate(event.Date)) {
                event.Date = TDateValue{};
                const auto &entries = o.Section->Entries;
                // Searching from the end finds the last Date line, which is the one ForEachEntry
                // took.
                for (auto it = entries.rbegin(); it != entries.rend(); ++it)
                    if (const TRawEntry &e = *it; e.Kind == TIniLineKind::Value && EqualsNoCase(e.Key, "Date")) {
                        // First among the kept lines: written back first, it is the one read again.
                        event.Kept.insert(event.Kept.begin(), RawLine(e.Key, e.Value));
                        Skip(e.Line, "дата " + std::string(event.Kind == TEventKind::Birth ? "рождения" : "смерти") +
                                       " карточки берётся из person.ini; эта оставлена в файле как есть.");
                        break;
                    }
            }
        }
        for (const TOrdered &p : takeParts("Event", o.Number, "Participant"))
            ReadParticipant(*p.Section, event.Participants.emplace_back());
        for (const TOrdered &p : takeParts("Event", o.Number, "Citation"))
            readCitation(p, event.Citations);
    }
    for (const TOrdered &o : sorted(top["Citation"]))
        readCitation(o, details.Citations);
    for (const TOrdered &o : sorted(top["Associate"]))
        ReadParticipant(*o.Section, details.Associates.emplace_back());
    for (const TOrdered &o : sorted(top["Name"])) {
        TNameDetails &name = details.Names.emplace_back();
        ReadName(*o.Section, name);
        for (const TOrdered &p : takeParts("Name", o.Number, "Citation"))
            readCitation(p, name.Citations);
    }
    for (const TOrdered &o : sorted(top["Relation"])) {
        TRelationDetails &relation = details.Relations.emplace_back();
        ReadRelation(*o.Section, relation);
        for (const TOrdered &p : takeParts("Relation", o.Number, "Citation"))
            readCitation(p, relation.Citations);
    }
    // Parts of something the file does not hold belong to an empty one, so
    // that they are seen and nothing is lost.
    for (auto &[owner, list] : parts) {
        const auto &[kind, number, part] = owner;
        for (const TOrdered &o : sorted(list))
            Skip(o.Section->Line, "раздел [" + o.Section->Name + "] относится к разделу, которого нет в файле; "
                                  "прочитан как часть пустого.");
        // Each orphan group gets a new empty owner appended at the end. Event5.Citation1 and
        // Event5.Participant1 with no Event5 therefore become two separate empty events.
        std::vector<TCitation> *citations = nullptr;
        if (kind == "Event") {
            TEvent &event = details.Events.emplace_back();
            if (part == "Participant") {
                for (const TOrdered &o : list)
                    ReadParticipant(*o.Section, event.Participants.emplace_back());
                continue;
            }
            citations = &event.Citations;
        } else if (kind == "Name") {
            citations = &details.Names.emplace_back().Citations;
        } else {
            // Relation is the only other kind that can own parts, according to the test on partOk.
            citations = &details.Relations.emplace_back().Citations;
        }
        for (const TOrdered &o : list)
            readCitation(o, *citations);
    }
    return details;
}

}  // namespace

TCardDetails ParseCardDetails(std::string_view text, TDetailsReadReport *report)
{
    // report may be null; nothing is reported then.
    return TDetailsReader(text, report).Run();
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

namespace {

// Writes details.txt with CR LF line breaks. Sections are numbered from 1 by position, so
// numbering is rewritten without gaps on every save.
class TDetailsWriter {
public:
    explicit TDetailsWriter(const TCardDetails &details) : details_(details) {}
    std::string Run();

private:
    void Section(std::string_view name)
    {
        // Every section but the first gets a blank line before it; leading comments also count as
        // earlier text.
        if (!out_.empty())
            out_ += "\r\n";
        out_ += '[';
        out_ += name;
        out_ += "]\r\n";
    }
    // Empty values are left out: absent and empty read the same.
    void Value(std::string_view key, std::string_view value)
    {
        if (value.empty())
            return;
        out_ += key;
        out_ += '=';
        out_ += EscapeDetailsValue(value);
        out_ += "\r\n";
    }
    // Kept lines are already file text, so they are written verbatim without escaping.
    void Lines(const std::vector<std::string> &lines)
    {
        for (const std::string &line : lines) {
            out_ += line;
            out_ += "\r\n";
        }
    }
    void Participant(const std::string &name, const TParticipant &p);
    void Citations(const std::string &owner, const std::vector<TCitation> &citations);

    const TCardDetails &details_;
    std::string out_;
};

void TDetailsWriter::Participant(const std::string &name, const TParticipant &p)
{
    Section(name);
    Value("Role", p.Role);
    Value("Card", p.Card);
    Value("Name", p.Name);
    Value("Note", p.Note);
    Lines(p.Kept);
}

// owner is empty for top-level citations or a prefix such as "Event3.". The source index is
// written plus one, matching the Source sections numbered the same way below, and an out-of-range
// index is left out. Quality outside 0 to 3 is omitted. Scans are renumbered from 1 over the names
// that pass IsScanName.
void TDetailsWriter::Citations(const std::string &owner, const std::vector<TCitation> &citations)
{
    for (std::size_t i = 0; i < citations.size(); ++i) {
        const TCitation &c = citations[i];
        Section(owner + "Citation" + std::to_string(i + 1));
        if (c.Source >= 0 && static_cast<std::size_t>(c.Source) < details_.Sources.size())
            Value("Source", std::to_string(c.Source + 1));
        Value("Leaf", c.Leaf);
        Value("Record", c.Record);
        Value("Page", c.Page);
        Value("Transcript", c.Transcript);
        if (c.Quality >= 0 && c.Quality <= 3)
            Value("Quality", std::to_string(c.Quality));
        int scan = 0;
        for (const std::string &name : c.Scans)
            if (IsScanName(name))
                Value("Scan" + std::to_string(++scan), name);
        Value("Note", c.Note);
        Lines(c.Kept);
    }
}

// The first event of the kind, whose date is the card's; -1 when none.
int CardDateEvent(const std::vector<TEvent> &events, TEventKind kind)
{
    const auto it = std::find_if(events.begin(), events.end(), [&](const TEvent &e) { return e.Kind == kind; });
    return it == events.end() ? -1 : static_cast<int>(it - events.begin());
}

// An event that says nothing but its kind (and the date the card holds).
bool SaysNothing(const TEvent &e)
{
    return e.Type.empty() && e.Tag.empty() && !e.Couple && e.Spouse.empty() && e.Place.empty() && e.Age.empty() &&
           e.Description.empty() && e.Cause.empty() && e.Participants.empty() && e.Note.empty() &&
           e.Citations.empty() && e.Kept.empty();
}

std::string TDetailsWriter::Run()
{
    Lines(details_.Leading);
    // These are the events whose dates belong to the record; neither ever gets a Date line here.
    const int birth = CardDateEvent(details_.Events, TEventKind::Birth);
    const int death = CardDateEvent(details_.Events, TEventKind::Death);
    int number = 0;
    for (int i = 0; i < static_cast<int>(details_.Events.size()); ++i) {
        const TEvent &e = details_.Events[static_cast<std::size_t>(i)];
        const bool cardDate = i == birth || i == death;
        // The card's own birth or death with nothing to add but its date:
        // that is in person.ini, and reading adds the event back. Not so
        // without a date ("died, date unknown"), nor when a later event of
        // its kind would take its place.
        if (cardDate && SaysNothing(e) && !IsUnknownDate(e.Date) &&
            std::count_if(details_.Events.begin(), details_.Events.end(), [&](const TEvent &o) { return o.Kind == e.Kind; }) == 1)
            continue;
        // Numbering counts only the events written, so a skipped card event leaves no gap.
        const std::string name = "Event" + std::to_string(++number);
        Section(name);
        // The kind is written by its table name, which is what ReadEvent matches.
        Value("Kind", EventKindInfo(e.Kind).Name);
        Value("Type", e.Type);
        Value("Tag", e.Tag);
        // Written only when the reader could not derive the flag from a spouse or from the kind.
        if (e.Couple && e.Spouse.empty() && !EventKindInfo(e.Kind).Couple)
            Value("Couple", "1");
        Value("Spouse", e.Spouse);
        if (!cardDate && !IsUnknownDate(e.Date))
            Value("Date", FormatDateValue(e.Date));
        Value("Place", e.Place);
        Value("Age", e.Age);
        Value("Description", e.Description);
        Value("Cause", e.Cause);
        Value("Note", e.Note);
        Lines(e.Kept);
        for (std::size_t p = 0; p < e.Participants.size(); ++p)
            Participant(name + ".Participant" + std::to_string(p + 1), e.Participants[p]);
        Citations(name + ".", e.Citations);
    }
    // Top-level citations are named Citation1, Citation2 and so on.
    Citations("", details_.Citations);
    for (std::size_t i = 0; i < details_.Associates.size(); ++i)
        Participant("Associate" + std::to_string(i + 1), details_.Associates[i]);
    for (std::size_t i = 0; i < details_.Names.size(); ++i) {
        const TNameDetails &n = details_.Names[i];
        const std::string name = "Name" + std::to_string(i + 1);
        Section(name);
        Value("Variant", std::to_string(n.Variant + 1));
        Lines(n.Kept);
        Citations(name + ".", n.Citations);
    }
    for (std::size_t i = 0; i < details_.Relations.size(); ++i) {
        const TRelationDetails &r = details_.Relations[i];
        const std::string name = "Relation" + std::to_string(i + 1);
        Section(name);
        Value("Relation", RelationKindName(r.Relation));
        Value("Card", r.Card);
        Lines(r.Kept);
        Citations(name + ".", r.Citations);
    }
    for (std::size_t i = 0; i < details_.Sources.size(); ++i) {
        const TSource &s = details_.Sources[i];
        // Index i is written as Source i+1, the same number the Source= lines above use.
        Section("Source" + std::to_string(i + 1));
        Value("Archive", s.Archive);
        Value("Fond", s.Fond);
        Value("Inventory", s.Inventory);
        Value("File", s.File);
        Value("CallNumber", s.CallNumber);
        Value("Title", s.Title);
        Value("Author", s.Author);
        Value("Publication", s.Publication);
        Value("Text", s.Text);
        Value("Note", s.Note);
        Lines(s.Kept);
    }
    // Unknown sections go last, each exactly as it was read.
    for (const TKeptSection &k : details_.KeptSections) {
        Section(k.Name);
        Lines(k.Lines);
    }
    // out_ is moved out, so each writer gives its text once.
    return std::move(out_);
}

}  // namespace

std::string CardDetailsText(const TCardDetails &details) { return TDetailsWriter(details).Run(); }

// ---------------------------------------------------------------------------
// The card folder
// ---------------------------------------------------------------------------

TCardDetails ReadCardDetails(const std::string &storagePath, const std::string &identifier,
                             TDetailsReadReport *report)
{
    // An empty folder path or a failed read gives empty details with nothing reported. buffer owns
    // the bytes text points into while parsing; the result holds its own strings.
    const std::string folder = CardFolderPath(storagePath, identifier);
    if (folder.empty())
        return {};
    std::string buffer;
    std::string_view text;
    if (store_detail::ReadWholeFile(folder + "/" + std::string(CardDetailsFileName), buffer, text) !=
        store_detail::TReadResult::Read)
        return {};
    return ParseCardDetails(text, report);
}

void JoinCardDates(const TPersonRecord &record, TCardDetails &details)
{
    // The record's birth and death overwrite the first event of each kind, even with an unknown
    // value. With no such event, a bare one is added only for a known date. Paired with the
    // writer's skip, a birth known only by its date lives in the record alone and reappears here.
    for (auto [kind, value] : {std::pair{TEventKind::Birth, BirthValue(record)}, {TEventKind::Death, DeathValue(record)}}) {
        const int at = CardDateEvent(details.Events, kind);
        if (at >= 0) {
            details.Events[static_cast<std::size_t>(at)].Date = std::move(value);
        } else if (!IsUnknownDate(value)) {
            TEvent event;
            event.Kind = kind;
            event.Date = std::move(value);
            // Birth first, death after the events of the life.
            details.Events.insert(kind == TEventKind::Birth ? details.Events.begin() : details.Events.end(), std::move(event));
        }
    }
}

// The first birth and death events' dates go to the record; without such an event, the record's
// date is cleared.
void ApplyCardDates(const TCardDetails &details, TPersonRecord &record)
{
    const int birth = CardDateEvent(details.Events, TEventKind::Birth);
    const int death = CardDateEvent(details.Events, TEventKind::Death);
    SetBirthValue(record, birth >= 0 ? details.Events[static_cast<std::size_t>(birth)].Date : TDateValue{});
    SetDeathValue(record, death >= 0 ? details.Events[static_cast<std::size_t>(death)].Date : TDateValue{});
}

TCardDetails LoadCardDetails(const std::string &storagePath, const TPersonRecord &record, TDetailsReadReport *report)
{
    // A missing file still gives birth and death events built from the record.
    TCardDetails details = ReadCardDetails(storagePath, record.Identifier, report);
    JoinCardDates(record, details);
    return details;
}

// ---------------------------------------------------------------------------
// Couples
// ---------------------------------------------------------------------------

namespace {

bool NamesAny(std::span<const std::string> ids, std::string_view id)
{
    return std::any_of(ids.begin(), ids.end(), [&](const std::string &o) { return SameIdentifier(o, id); });
}

}  // namespace

// Removes the spouse's couple events and spouse relations that name any of ownerIds, then copies
// the owner's ones naming spouseId with Spouse or Card switched to ownerId. Cited sources are
// placed into the spouse's own list. Returns whether the spouse's details changed, judged against
// a full copy taken first.
bool MirrorCoupleDetails(const TCardDetails &owner, const std::string &ownerId, std::span<const std::string> ownerIds,
                         const std::string &spouseId, TCardDetails &spouse)
{
    const TCardDetails before = spouse;
    // Where the spouse's copy stood, so the mirror keeps its place among the
    // spouse's own events.
    auto &events = spouse.Events;
    auto first = std::find_if(events.begin(), events.end(),
                              [&](const TEvent &e) { return IsCoupleEvent(e) && NamesAny(ownerIds, e.Spouse); });
    // The events before the first mirrored one are never erased, so after erasing, index at is
    // where the old mirrors began and the new ones are put there.
    std::size_t at = static_cast<std::size_t>(first - events.begin());
    std::erase_if(events, [&](const TEvent &e) { return IsCoupleEvent(e) && NamesAny(ownerIds, e.Spouse); });
    at = std::min(at, events.size());
    for (const TEvent &e : owner.Events) {
        if (!IsCoupleEvent(e) || !SameIdentifier(e.Spouse, spouseId))
            continue;
        TEvent copy = e;
        copy.Spouse = ownerId;
        // Setting Couple keeps the copy a couple event under the new spouse identifier whatever
        // its kind.
        copy.Couple = true;
        CopyCitationSources(owner, copy.Citations, spouse);
        // Increasing at keeps the copies in the owner's order.
        events.insert(events.begin() + static_cast<std::ptrdiff_t>(at++), std::move(copy));
    }

    auto &relations = spouse.Relations;
    std::erase_if(relations, [&](const TRelationDetails &r) {
        return r.Relation == TRelationKind::Spouse && NamesAny(ownerIds, r.Card);
    });
    for (const TRelationDetails &r : owner.Relations) {
        if (r.Relation != TRelationKind::Spouse || !SameIdentifier(r.Card, spouseId))
            continue;
        TRelationDetails copy = r;
        copy.Card = ownerId;
        CopyCitationSources(owner, copy.Citations, spouse);
        // Unlike events, mirrored relations are appended at the end.
        relations.push_back(std::move(copy));
    }
    return !(spouse == before);
}

// Collects distinct non-empty spouse identifiers from couple events and spouse relations, in
// first-seen order, with duplicates found by SameIdentifier.
std::vector<std::string> CoupleSpouses(const TCardDetails &details)
{
    std::vector<std::string> spouses;
    auto add = [&](const std::string &id) {
        if (!id.empty() && !NamesAny(spouses, id))
            spouses.push_back(id);
    };
    for (const TEvent &e : details.Events)
        if (IsCoupleEvent(e))
            add(e.Spouse);
    for (const TRelationDetails &r : details.Relations)
        if (r.Relation == TRelationKind::Spouse)
            add(r.Card);
    return spouses;
}
