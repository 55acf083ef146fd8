/*
 * Decodes a GEDCOM file to UTF-8 and builds a tree of its lines. ReadGedcomFile reads the whole
 * file and hands the bytes to ReadGedcomBytes. DecodeGedcomBytes picks the character set from a
 * byte order mark or the zero-byte pattern, then from a scan of the header. NextLine, SplitLine
 * and TOutline then turn each line into a TNode linked by indices into doc.Nodes.
 * ReadVersionAndEscapes runs last, once every CONC and CONT is joined. Node views point into
 * doc.Text or doc.OwnedValues, and most problems become entries in doc.Issues rather than
 * exceptions.
 */
#include "gedcom/GedcomReader.h"

#include "gedcom/Letters.h"
#include "store/Ascii.h"
#include "store/CodePage.h"
#include "store/StoreError.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gedcom {

namespace {

// ---------------------------------------------------------------------------
// Character sets
// ---------------------------------------------------------------------------

// ANSEL with the GEDCOM additions: the spacing characters 0xA1 to 0xCF
// (0 where the byte is unassigned).
constexpr std::array<char16_t, 0x2F> AnselSpacing{
    0x0141, 0x00D8, 0x0110, 0x00DE, 0x00C6, 0x0152, 0x02B9, 0x00B7,  // A1-A8
    0x266D, 0x00AE, 0x00B1, 0x01A0, 0x01AF, 0x02BC, 0,               // A9-AF
    0x02BB, 0x0142, 0x00F8, 0x0111, 0x00FE, 0x00E6, 0x0153, 0x02BA,  // B0-B7
    0x0131, 0x00A3, 0x00F0, 0,      0x01A1, 0x01B0, 0x25A1, 0x25A0,  // B8-BF
    0x00B0, 0x2113, 0x2117, 0x00A9, 0x266F, 0x00BF, 0x00A1, 0x00DF,  // C0-C7
    0x20AC, 0,      0,      0,      0,      0x0065, 0x006F, 0x00DF,  // C8-CF
};

// The combining marks 0xE0 to 0xFE; ANSEL writes them before their letter.
constexpr std::array<char16_t, 0x1F> AnselMarks{
    0x0309, 0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307,  // E0-E7
    0x0308, 0x030C, 0x030A, 0xFE20, 0xFE21, 0x0315, 0x030B, 0x0310,  // E8-EF
    0x0327, 0x0328, 0x0323, 0x0324, 0x0325, 0x0333, 0x0332, 0x0326,  // F0-F7
    0x031C, 0x032E, 0xFE22, 0xFE23, 0,      0,      0x0313,          // F8-FE
};

// True when every byte is below 0x80; DecodeGedcomBytes then returns such bytes as they are,
// without decoding.
bool IsAscii(std::string_view bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// ANSEL writes a combining mark before its letter, so mark bytes are buffered in marks until the
// next other character arrives. That character is then written first, with the marks after it.
// Each byte found in neither table adds one to bad.
std::string DecodeAnsel(std::string_view bytes, std::size_t &bad)
{
    std::string out;
    // Most bytes give one UTF-8 byte; the extra eighth only presizes for letters that take more,
    // and out still grows past it when needed.
    out.reserve(bytes.size() + bytes.size() / 8);
    std::vector<char32_t> marks;
    auto flushMarks = [&]() {
        for (char32_t m : marks)
            AppendUtf8(out, m);
        marks.clear();
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        char32_t cp = 0;
        // A mark byte whose table entry is 0 is not taken as a mark; it falls through to the else
        // branch and becomes a replacement like any unassigned byte.
        if (b >= 0xE0 && b <= 0xFE && AnselMarks[b - 0xE0] != 0) {
            marks.push_back(AnselMarks[b - 0xE0]);
            continue;
        }
        if (b < 0x80)
            cp = b;
        else if (b >= 0xA1 && b <= 0xCF && AnselSpacing[b - 0xA1] != 0)
            cp = AnselSpacing[b - 0xA1];
        else {
            cp = ReplacementCharacter;
            ++bad;
        }
        // With no pending marks the character goes out as it is. At CR or LF the pending marks are
        // written bare before the line end, so a mark never attaches to a letter on the next line.
        if (marks.empty() || cp == '\r' || cp == '\n') {
            flushMarks();
            AppendUtf8(out, cp);
            continue;
        }
        // The letter first, then its marks, composed where Unicode has the letter.
        std::size_t m = 0;
        // Marks are tried in the order they came. The first one Compose cannot fold stops
        // composing, and it and every later mark follow the letter as combining characters. For
        // example, with two marks where only the first composes with 'e', the output is the
        // composed letter, then the second mark.
        for (; m < marks.size(); ++m) {
            const char32_t composed = Compose(cp, marks[m]);
            if (composed == 0)
                break;
            cp = composed;
        }
        AppendUtf8(out, cp);
        for (; m < marks.size(); ++m)
            AppendUtf8(out, marks[m]);
        marks.clear();
    }
    flushMarks();
    return out;
}

// Reads bytes as 16-bit units in the given order. A trailing odd byte is dropped, and only counted
// in bad.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian, std::size_t &bad)
{
    std::string out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size() / 2;
    auto unit = [&](std::size_t i) -> char32_t {
        const unsigned char a = static_cast<unsigned char>(bytes[2 * i]);
        const unsigned char b = static_cast<unsigned char>(bytes[2 * i + 1]);
        // Little endian bytes 0x30 0x00 give 0x0030; big endian bytes 0x00 0x30 give the same
        // unit.
        return bigEndian ? (char32_t(a) << 8 | b) : (char32_t(b) << 8 | a);
    };
    for (std::size_t i = 0; i < n; ++i) {
        char32_t u = unit(i);
        // A high surrogate followed by a low one forms one code point. For example, 0xD83D 0xDE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both units are consumed.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate left unpaired, high or low, becomes a replacement and counts as bad.
        if (u >= 0xD800 && u <= 0xDFFF) {
            u = ReplacementCharacter;
            ++bad;
        }
        AppendUtf8(out, u);
    }
    if (bytes.size() % 2 != 0)
        ++bad;
    return out;
}

// Both names for Windows-1251 go through Cp1251ToUtf8 rather than iconv. A code page iconv does
// not know throws, so the caller's read fails.
std::string DecodeWithIconv(std::string_view bytes, const std::string &codePage, std::size_t &bad)
{
    if (codePage == "CP1251" || codePage == "WINDOWS-1251")
        return Cp1251ToUtf8(bytes);
    iconv_t cd = iconv_open("UTF-8", codePage.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw TGedcomError("Кодовая страница «" + codePage + "» не известна.");
    // Output is sized ahead at four bytes per input byte plus slack, so that iconv can convert the
    // whole input into one buffer.
    std::string out(bytes.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    char *dst = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        // A result other than -1 means all remaining input was converted, which ends the loop.
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            break;  // cannot happen: four bytes out for every byte in
        // A byte the code page leaves unassigned, or an incomplete sequence.
        ++bad;
        // On a bad or incomplete sequence, in points at the offending byte. Stepping past exactly
        // that byte resumes with the next one, so each such byte costs one count in bad.
        ++in;
        --inLeft;
        // The replacement is written only while at least three bytes of room remain in out.
        if (outLeft >= 3) {
            std::string r;
            AppendUtf8(r, ReplacementCharacter);
            std::memcpy(dst, r.data(), r.size());
            dst += r.size();
            outLeft -= r.size();
        }
    }
    iconv_close(cd);
    // outLeft is the unused tail of the buffer; cutting it off leaves just the converted text.
    out.resize(out.size() - outLeft);
    return out;
}

// Strips only spaces and tabs; CR and LF are handled by NextLine.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The next line of text at pos (without its line end); CR LF and LF CR are
// one line end, CR and LF alone are one each.
std::string_view NextLine(std::string_view text, std::size_t &pos)
{
    const std::size_t start = pos;
    const char *p = static_cast<const char *>(std::memchr(text.data() + pos, '\n', text.size() - pos));
    std::size_t end = p ? static_cast<std::size_t>(p - text.data()) : text.size();
    if (const void *cr = std::memchr(text.data() + pos, '\r', end - pos))
        end = static_cast<std::size_t>(static_cast<const char *>(cr) - text.data());
    // pos moves to the line end found. For "a\r\nb", end is 1 at the CR, and pos then skips CR and
    // LF to 3.
    pos = end;
    if (pos < text.size()) {
        const char first = text[pos++];
        // A second, different line-end character joins the first, so CR LF and LF CR count as one
        // line end. For "a\n\nb" the second LF is equal to the first, so it starts a blank line.
        if (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n') && text[pos] != first)
            ++pos;
    }
    return text.substr(start, end - start);
}

// What the header says: CHAR and GEDC VERS, read from the ASCII-compatible
// bytes of an 8-bit file before the first record after HEAD.
void ScanHeader(std::string_view bytes, std::string &charValue, std::string &version)
{
    // lines counts every line read, blank ones too, and stops the scan after 2000 so that a file
    // with no second record is not scanned to its end.
    std::size_t pos = 0;
    bool inGedc = false;
    int lines = 0;
    while (pos < bytes.size() && lines++ < 2000) {
        std::string_view line = TrimBlanks(NextLine(bytes, pos));
        if (line.empty())
            continue;
        // The first line, 0 HEAD, passes because lines is 1. The next line starting with "0 " ends
        // the header.
        if (line.substr(0, 2) == "0 " && lines > 1)
            break;
        if (line.substr(0, 7) == "1 CHAR ") {
            // A later CHAR replaces an earlier one. The value is uppercased, so the comparisons in
            // DecodeGedcomBytes ignore case.
            charValue = AsciiUpper(TrimBlanks(line.substr(7)));
        } else if (line.substr(0, 6) == "1 GEDC") {
            inGedc = true;
        } else if (line.substr(0, 2) == "1 ") {
            // Any other level-1 line leaves GEDC, so a VERS under another level-1 tag is not taken
            // as the GEDCOM version.
            inGedc = false;
        } else if (inGedc && line.substr(0, 7) == "2 VERS ") {
            version = std::string(TrimBlanks(line.substr(7)));
        }
    }
}

}  // namespace

// Tries, in order: a byte order mark; a zero byte in one of the first two positions; pure ASCII;
// CHAR ANSEL; UTF-8 (named, GEDCOM 7, or unnamed and well-formed); and finally an 8-bit code page.
// charset is empty on entry to the zero-byte test, which later checks its emptiness.
std::string DecodeGedcomBytes(std::string_view bytes, const TReadOptions &options, std::string &charset,
                              std::vector<TIssue> &issues, bool *chosenCodePage)
{
    if (chosenCodePage)
        *chosenCodePage = false;
    std::size_t bad = 0;
    std::string text;
    // Adds one issue giving the total count of replaced characters, and nothing when bad is 0.
    auto badNote = [&](const char *what) {
        if (bad > 0)
            issues.push_back({0, "Знаков, которые нельзя прочесть как " + std::string(what) + ": " +
                                     std::to_string(bad) + "; они заменены знаком «\xEF\xBF\xBD»."});
    };
    // A byte order mark wins over what the header says.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        charset = "UTF-8";
        text = ValidUtf8(bytes.substr(3));
    } else if (bytes.substr(0, 2) == "\xFF\xFE") {
        charset = "UTF-16LE";
        text = DecodeUtf16(bytes.substr(2), false, bad);
    } else if (bytes.substr(0, 2) == "\xFE\xFF") {
        charset = "UTF-16BE";
        text = DecodeUtf16(bytes.substr(2), true, bad);
    } else if (bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0) {
        charset = "UTF-16LE";  // "0" then a zero byte: UTF-16 without a mark
        text = DecodeUtf16(bytes, false, bad);
    } else if (bytes.size() >= 2 && bytes[0] == 0 && bytes[1] != 0) {
        charset = "UTF-16BE";
        text = DecodeUtf16(bytes, true, bad);
    }
    if (!charset.empty()) {
        // ValidUtf8 is judged by length alone: output shorter or longer than the input after the
        // mark is taken to mean bytes were replaced.
        if (charset == "UTF-8" && text.size() != bytes.size() - 3)
            issues.push_back({0, "Файл содержит байты, которые нельзя прочесть как UTF-8; они заменены знаком «\xEF\xBF\xBD»."});
        badNote(charset.c_str());
        // A mark inside (some writers put one at the start of the text too).
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.erase(0, 3);
        return text;
    }

    std::string charValue, version;
    ScanHeader(bytes, charValue, version);
    // The version decides only where the header names no character set. A 7.x file is then read as
    // UTF-8.
    const bool seven = !version.empty() && version[0] == '7';
    if (IsAscii(bytes)) {
        // For example, an ASCII-only file with no CHAR and VERS 7.0 is reported as "UTF-8", with
        // 5.5.1 as "ASCII", and with CHAR ANSEL as "ANSEL"; its bytes are returned unchanged each
        // time.
        charset = charValue.empty() ? (seven ? "UTF-8" : "ASCII") : charValue;
        return std::string(bytes);
    }
    const bool utf8 = IsValidUtf8(bytes);
    // ANSEL is checked before the UTF-8 test, so a header naming ANSEL wins even when the bytes
    // also happen to be well-formed UTF-8.
    if (charValue == "ANSEL") {
        charset = "ANSEL";
        text = DecodeAnsel(bytes, bad);
        badNote("ANSEL");
        return text;
    }
    if (charValue == "UTF-8" || charValue == "UTF8" || charValue == "UNICODE" || seven ||
        ((charValue.empty() || charValue == "ASCII") && utf8)) {
        // Here bytes are not all ASCII, so a header saying ASCII is wrong in any case, and the
        // file is read as UTF-8 instead.
        if (charValue == "ASCII")
            issues.push_back({0, "Заголовок называет набор знаков ASCII, но в файле есть другие знаки; файл прочитан как UTF-8."});
        charset = "UTF-8";
        text = ValidUtf8(bytes);
        if (!utf8)
            issues.push_back({0, "Файл содержит байты, которые нельзя прочесть как UTF-8; они заменены знаком «\xEF\xBF\xBD»."});
        return text;
    }
    // An 8-bit code page: the one the header names, else the one chosen.
    std::string codePage = options.AnsiCodePage;
    bool named = true;
    // These names are passed to iconv as written, only uppercased, such as "CP1252" or
    // "ISO-8859-5".
    if (charValue.rfind("CP", 0) == 0 || charValue.rfind("WINDOWS-", 0) == 0 || charValue.rfind("ISO-8859", 0) == 0 ||
        charValue.rfind("ISO8859", 0) == 0) {
        codePage = charValue;
    } else if (charValue == "IBMPC" || charValue == "IBM-PC") {
        codePage = "CP437";
    } else if (charValue == "MACINTOSH" || charValue == "MAC") {
        codePage = "MACINTOSH";
    } else {
        named = false;
        // Headers saying ANSI or WINDOWS take the configured code page without an issue. An empty
        // or unknown CHAR value also takes it, but gets noted.
        if (charValue != "ANSI" && charValue != "WINDOWS" && charValue != "IBM WINDOWS" && charValue != "IBM_WINDOWS")
            issues.push_back({0, (charValue.empty() ? std::string("Заголовок не называет набор знаков")
                                                    : "Набор знаков «" + charValue + "» не известен") +
                                     "; файл прочитан в кодовой странице " + codePage + "."});
    }
    // True only when the code page came from options rather than from the header.
    if (chosenCodePage)
        *chosenCodePage = !named;
    charset = codePage;
    text = DecodeWithIconv(bytes, codePage, bad);
    badNote(codePage.c_str());
    return text;
}

// Walks the sibling chain from FirstChild; node must be a valid index into Nodes. A repeated tag
// finds its first occurrence.
std::int32_t TGedcomDocument::Child(std::int32_t node, std::string_view tag) const
{
    for (std::int32_t c = Nodes[node].FirstChild; c >= 0; c = Nodes[c].NextSibling)
        if (Nodes[c].Tag == tag)
            return c;
    return -1;
}

std::string_view TGedcomDocument::ChildValue(std::int32_t node, std::string_view tag) const
{
    const std::int32_t c = Child(node, tag);
    return c >= 0 ? Nodes[c].Value : std::string_view();
}

// Each "%" followed by two hex digits becomes one byte. A "%" without two hex digits after it,
// such as "%4" at the end or "%zz", is copied as it is.
std::string PercentDecoded(std::string_view text)
{
    constexpr auto hex = HexDigitValue;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The trimmed value must be at least "@x@", with no "@" or space between the outer signs. A value
// whose second character is "#" is not taken as a pointer.
std::string_view PointerTarget(std::string_view value)
{
    value = TrimBlanks(value);
    if (value.size() < 3 || value.front() != '@' || value.back() != '@' || value[1] == '#')
        return {};
    const std::string_view inner = value.substr(1, value.size() - 2);
    if (inner.find('@') != std::string_view::npos || inner.find(' ') != std::string_view::npos)
        return {};
    return inner;
}

namespace {

bool IsTagChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// SplitLine reads up to three digits, so levels 100 to 999 parse but are refused by this bound.
constexpr int MaxLevel = 99;

// One line of the file taken apart.
struct TLineParts {
    int Level = 0;
    std::string_view Xref, Tag, Value;
};

// Takes a line that is not blank apart into parts. Returns why the line is
// skipped, or "" when it was read. Throws when the first line is not "0 HEAD".
std::string SplitLine(std::string_view line, bool firstLine, TLineParts &parts)
{
    // Blanks before the level are allowed (some writers indent).
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    int level = 0;
    std::size_t digits = 0;
    // The three-digit cap keeps level from overflowing. "1000 X" stops after "100", so the next
    // character is a digit, not a blank, and the line is skipped.
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 3) {
        level = level * 10 + (line[i] - '0');
        ++i;
        ++digits;
    }
    if (firstLine) {
        const std::string_view rest = TrimBlanks(line.substr(i));
        // Only one digit 0 followed by the tag HEAD passes. "00 HEAD", "0 HEADER" and "1 HEAD" are
        // all refused.
        if (digits != 1 || level != 0 || rest.substr(0, 4) != "HEAD" || (rest.size() > 4 && rest[4] != ' '))
            throw TGedcomError("Это не файл GEDCOM: он не начинается строкой «0 HEAD».");
    }
    // A level must be followed by a blank, so "1NAME" is skipped and so is a line holding nothing
    // but a level.
    if (digits == 0 || level > MaxLevel || i == line.size() || line[i] != ' ')
        return "Строка не начинается номером уровня и пропущена.";
    while (i < line.size() && line[i] == ' ')
        ++i;
    std::string_view xref;
    if (i < line.size() && line[i] == '@') {
        const std::size_t close = line.find('@', i + 1);
        // In "0 @I1@ INDI" the xref is "I1". "@@", a missing closing "@" or no blank after it
        // skips the line.
        if (close == std::string_view::npos || close == i + 1 || close + 1 >= line.size() || line[close + 1] != ' ')
            return "Ссылка в начале строки не закрыта знаком @; строка пропущена.";
        xref = line.substr(i + 1, close - i - 1);
        i = close + 1;
        while (i < line.size() && line[i] == ' ')
            ++i;
    }
    const std::size_t tagStart = i;
    while (i < line.size() && line[i] != ' ')
        ++i;
    const std::string_view tag = line.substr(tagStart, i - tagStart);
    // A tag is 1 to 63 letters, digits or underscores.
    bool tagOk = !tag.empty() && tag.size() <= 63;
    for (char c : tag)
        tagOk = tagOk && IsTagChar(c);
    if (!tagOk)
        return tag.empty() ? "В строке нет тега; строка пропущена." : "Тег строки не читается; строка пропущена.";
    parts.Level = level;
    parts.Xref = xref;
    parts.Tag = tag;
    // Exactly one blank after the tag is dropped. "1 NAME  Ann" gives the value " Ann", and "1
    // BIRT" gives an empty value.
    parts.Value = i < line.size() ? line.substr(i + 1) : std::string_view();  // one blank before the value
    return {};
}

// Puts the lines into the document's tree one by one: a line of level l is the
// last child of the last line of level l - 1; CONC and CONT join their parent's value.
class TOutline {
public:
    explicit TOutline(TGedcomDocument &doc) : doc_(doc) {}

    // Returns why the line is skipped, or "" when it went into the tree.
    std::string Add(const TLineParts &parts, std::size_t lineNumber)
    {
        const int level = parts.Level;
        // A level-0 line restarts the stack with itself as the only open node.
        if (level == 0) {
            open_.assign(1, static_cast<std::int32_t>(doc_.Nodes.size()));
        } else {
            // For a line of level l, open_ must already hold levels 0 to l-1. Levels 0,1,3 skip
            // the third line, because open_ has only two entries.
            if (static_cast<std::size_t>(level) > open_.size())
                return "Уровень " + std::to_string(level) + " идёт без уровня " + std::to_string(level - 1) +
                       " перед ним; строка пропущена.";
            // Drops deeper levels. Levels 0,1,2,1 leave open_ as [a,b,c], then [a], then [a,d].
            open_.resize(level);
            // After the resize, open_.back() is the level l-1 node, which is the line CONC or CONT
            // continues. These lines are not pushed, so they never become parents.
            if (parts.Tag == "CONC" || parts.Tag == "CONT")
                return Join(open_.back(), parts);
            open_.push_back(static_cast<std::int32_t>(doc_.Nodes.size()));
        }
        TNode node;
        node.Tag = parts.Tag;
        node.Xref = parts.Xref;
        node.Value = parts.Value;
        node.Line = static_cast<std::uint32_t>(lineNumber);
        node.Level = level;
        const std::int32_t index = static_cast<std::int32_t>(doc_.Nodes.size());
        if (level == 0) {
            doc_.Records.push_back(index);
        } else {
            TNode &parent = doc_.Nodes[open_[level - 1]];
            // The parent is linked before Nodes.push_back, which may reallocate the vector and
            // invalidate the parent reference.
            if (parent.LastChild >= 0)
                doc_.Nodes[parent.LastChild].NextSibling = index;
            else
                parent.FirstChild = index;
            parent.LastChild = index;
        }
        doc_.Nodes.push_back(node);
        return {};
    }

private:
    // On the first join, the node's value is copied into OwnedValues. A deque keeps existing
    // strings in place as more are added, so other nodes' views stay valid.
    std::string Join(std::int32_t parent, const TLineParts &parts)
    {
        TNode &p = doc_.Nodes[parent];
        if (p.Owned < 0) {
            doc_.OwnedValues.emplace_back(p.Value);
            p.Owned = static_cast<std::int32_t>(doc_.OwnedValues.size() - 1);
        }
        std::string &joined = doc_.OwnedValues[p.Owned];
        if (parts.Tag == "CONT")
            joined += '\n';
        if (!parts.Xref.empty())
            return "Строка " + std::string(parts.Tag) + " со ссылкой пропущена.";
        joined.append(parts.Value);
        // Appending may reallocate joined, so the view is taken again after every join.
        p.Value = joined;
        return {};
    }

    TGedcomDocument &doc_;
    std::vector<std::int32_t> open_;  // open_[l]: the last node of level l
};

// The header's version; then "@@" escapes (GEDCOM 7 only at the start of
// a line, which for a value joined from CONT lines is also after each line
// break; earlier versions everywhere).
void ReadVersionAndEscapes(TGedcomDocument &doc)
{
    // Records is never empty here, because ReadGedcomBytes throws unless the first line was 0
    // HEAD, which becomes Records[0].
    const std::int32_t head = doc.Records.front();
    if (const std::int32_t gedc = doc.Child(head, "GEDC"); gedc >= 0)
        doc.Version = std::string(TrimBlanks(doc.ChildValue(gedc, "VERS")));
    const bool seven = !doc.Version.empty() && doc.Version[0] == '7';
    for (TNode &node : doc.Nodes) {
        const std::string_view value = node.Value;
        const std::size_t at = value.find("@@");
        if (at == std::string_view::npos)
            continue;
        std::string unescaped;
        unescaped.reserve(value.size());
        // Copies each character and skips the second "@" of a pair where it applies. In 5.5.1,
        // "a@@b" becomes "a@b"; in 7.0 only a pair at a line start goes, so "@@x" becomes "@x" and
        // "a@@b" is kept.
        for (std::size_t k = 0; k < value.size(); ++k) {
            unescaped += value[k];
            const bool lineStart = k == 0 || value[k - 1] == '\n';
            if (value[k] == '@' && k + 1 < value.size() && value[k + 1] == '@' && (!seven || lineStart))
                ++k;
        }
        // An unchanged length means no pair was taken out, so the node keeps its current view.
        if (unescaped.size() == value.size())
            continue;
        if (node.Owned >= 0) {
            doc.OwnedValues[node.Owned] = std::move(unescaped);
        } else {
            doc.OwnedValues.push_back(std::move(unescaped));
            node.Owned = static_cast<std::int32_t>(doc.OwnedValues.size() - 1);
        }
        node.Value = doc.OwnedValues[node.Owned];
    }
}

}  // namespace

TGedcomDocument ReadGedcomBytes(std::string_view bytes, const TReadOptions &options)
{
    // Checked before decoding, which can make the text several times larger than the input.
    if (bytes.size() > options.MaxFileSize)
        throw TGedcomError("Файл слишком велик: больше " + std::to_string(options.MaxFileSize >> 20) + " МБ.");
    TGedcomDocument doc;
    *doc.Text = DecodeGedcomBytes(bytes, options, doc.Charset, doc.Issues, &doc.ChosenCodePage);
    const std::string_view text = *doc.Text;

    TOutline outline(doc);
    std::size_t pos = 0;
    std::size_t lineNumber = 0;
    bool sawHead = false, sawTrailer = false;
    while (pos < text.size()) {
        const std::string_view line = NextLine(text, pos);
        ++lineNumber;
        // Line numbers count every line end, blank lines included, and start at 1. The cap bounds
        // the node count.
        if (lineNumber > options.MaxLines)
            throw TGedcomError("В файле больше " + std::to_string(options.MaxLines) + " строк: он слишком велик.");
        // Lines of only blanks are passed over without an issue.
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        TLineParts parts;
        // After TRLR every non-blank line is skipped and noted. Until the first line is accepted,
        // SplitLine also checks it for 0 HEAD.
        std::string skipped = sawTrailer ? std::string("Строка после записи TRLR пропущена.")
                                         : SplitLine(line, !sawHead, parts);
        if (skipped.empty())
            skipped = outline.Add(parts, lineNumber);
        if (!skipped.empty()) {
            doc.SkippedLines.push_back(lineNumber);
            doc.Issues.push_back({lineNumber, std::move(skipped)});
            continue;
        }
        // Set only by an accepted level-0 TRLR after HEAD. Since every later line is skipped
        // before it gets here, the flag stays set once it is.
        sawTrailer = sawHead && parts.Level == 0 && parts.Tag == "TRLR";
        sawHead = true;
    }
    // Reached when the decoded text is empty or holds only blank lines.
    if (!sawHead)
        throw TGedcomError("Это не файл GEDCOM: он пуст.");
    if (!sawTrailer)
        doc.Issues.push_back({lineNumber, "Файл обрывается на строке " + std::to_string(lineNumber) +
                                              ": нет завершающей записи TRLR; прочитано то, что есть."});
    // Runs after the loop, because CONT joins must be done before "@@" at the start of a joined
    // line can be recognised.
    ReadVersionAndEscapes(doc);
    return doc;
}

TGedcomDocument ReadGedcomFile(const std::string &path, const TReadOptions &options)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw TGedcomError("Не удалось открыть файл «" + path + "»: " +
                           (errno == ENOENT ? std::string("файл не найден") : ErrorReason(errno)) + ".");
    struct stat st {};
    // Refuses directories, devices and pipes before allocating anything by their size.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw TGedcomError("«" + path + "» не файл.");
    }
    if (static_cast<std::uint64_t>(st.st_size) > options.MaxFileSize) {
        ::close(fd);
        throw TGedcomError("Файл слишком велик: больше " + std::to_string(options.MaxFileSize >> 20) + " МБ.");
    }
    // The buffer is sized by fstat, and the loop retries after EINTR and after short reads.
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            const int error = r < 0 ? errno : 0;
            ::close(fd);
            if (r == 0)
                break;
            throw TGedcomError("Не удалось прочитать файл «" + path + "»: " + ErrorReason(error) + ".");
        }
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    // If the file shrank after fstat, read returns 0 early, and only the bytes read are kept.
    bytes.resize(got);
    return ReadGedcomBytes(bytes, options);
}

}  // namespace gedcom
