// The in-memory INI document behind person.ini and options.ini. It keeps every
// line it does not understand, so that writing a file back never drops what
// another program (or an older version of this one) put there.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "store/Ascii.h"
#include "store/StoreInternal.h"

enum class TIniLineKind { Section, Comment, Value, Bare };

namespace store_detail {

// Where the line starting at pos ends: at the first CR or LF from there, or at
// the end of the text. Eight bytes at a time (start-up scans every card): a
// byte below 14 is flagged, the first flagged one exactly, and only CR and LF
// among them end the line.
inline std::size_t LineEnd(std::string_view text, std::size_t pos)
{
    const char *const data = text.data();
    const std::size_t n = text.size();
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
        for (; pos + 8 <= n; pos += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + pos, 8);
            for (std::uint64_t low = (word - 14 * ones) & ~word & highs; low != 0; low &= low - 1) {
                const std::size_t at = pos + static_cast<std::size_t>(std::countr_zero(low)) / 8;
                if (data[at] == '\r' || data[at] == '\n')
                    return at;
            }
        }
    }
    while (pos < n && data[pos] != '\r' && data[pos] != '\n')
        ++pos;
    return pos;
}

}  // namespace store_detail

// A UTF-8 byte order mark, which some editors put at the start of a file.
inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// Calls onLine(kind, key, value) for every non-empty line of an INI text:
// Section (key = the name between the brackets), Comment (key = the line),
// Value (key and value, each stripped of blanks), Bare (a line without "=",
// key = the line). Lines end with CR LF, LF or CR and are stripped of
// characters up to 32 first; a byte order mark in front is skipped, or it
// would hide the first section. The one tokenizer both readers use, so they
// agree on every rule. An onLine that returns bool ends the scan with false.
template <class TOnLine>
void ScanIniText(std::string_view text, TOnLine &&onLine)
{
    auto emit = [&onLine](TIniLineKind kind, std::string_view key, std::string_view value) {
        if constexpr (std::is_same_v<decltype(onLine(kind, key, value)), bool>)
            return onLine(kind, key, value);
        else {
            onLine(kind, key, value);
            return true;
        }
    };
    const std::size_t n = text.size();
    std::size_t pos = text.starts_with(Utf8ByteOrderMark) ? Utf8ByteOrderMark.size() : 0;
    while (pos < n) {
        std::size_t end = store_detail::LineEnd(text, pos);
        const std::string_view line = Trim(text.substr(pos, end - pos));
        if (end < n)
            end += (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ? 2 : 1;
        pos = end;
        if (line.empty())
            continue;
        bool go;
        if (line.front() == ';') {
            go = emit(TIniLineKind::Comment, line, std::string_view());
        } else if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            go = emit(TIniLineKind::Section, line.substr(1, line.size() - 2), std::string_view());
        } else {
            const std::size_t eq = line.find('=');
            if (eq == std::string_view::npos)
                go = emit(TIniLineKind::Bare, line, std::string_view());
            else
                go = emit(TIniLineKind::Value, Trim(line.substr(0, eq)),
                          Trim(line.substr(eq + 1)));
        }
        if (!go)
            return;
    }
}

class TIniDocument {
public:
    TIniDocument() = default;
    explicit TIniDocument(std::string_view text);

    // The value of the first key of that name in the first section of that
    // name (both matched ignoring ASCII case); nullptr when there is none.
    const std::string *Find(std::string_view section, std::string_view key) const;
    // Find's value, or def when the key is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // True when the value starts with "1"; def when the key is missing or empty.
    bool ReadFlag(std::string_view section, std::string_view key, bool def) const;

    // Replaces the value in place, or appends the key at the end of its
    // section, or appends the section at the end of the document. A line break
    // in the value becomes a blank: the line format cannot hold one, and
    // writing it would turn the rest of the value into lines of their own.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // Deletes every entry of that key in the first section of that name, so
    // that no shadowed duplicate comes to light on the next read.
    void DeleteKey(std::string_view section, std::string_view key);
    // Removes every section of that name with all its lines.
    void EraseSection(std::string_view section);

    // The file text: lines kept from before the first section, then each
    // section with its lines in order, one empty line between sections, CR LF
    // after every line, no byte order mark.
    std::string Text() const;

private:
    struct TEntry {
        TIniLineKind Kind;
        std::string Key;    // for Comment and Bare: the whole line
        std::string Value;
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;
    };
    TSection *FindSection(std::string_view name);
    const TSection *FindSection(std::string_view name) const;

    std::vector<std::string> leading_;
    std::vector<TSection> sections_;
};

// The document of a file; a missing file (or folder) gives an empty document.
// Throws TStoreError when the file exists but cannot be read.
TIniDocument LoadIniFile(const std::string &path);
// Writes the document over the file atomically; throws TStoreError on failure.
void SaveIniFile(const std::string &path, const TIniDocument &document);

// One person.ini text value, converted from Windows-1251 to UTF-8; empty when missing.
std::string ReadIniText(const TIniDocument &document, std::string_view section, std::string_view key);
// Writes a UTF-8 text as Windows-1251 ("?" for what the code page cannot hold).
void WriteIniText(TIniDocument &document, std::string_view section, std::string_view key,
                  std::string_view text);
// The values of prefix0, prefix1, ... up to the first missing or empty one,
// each followed by CR LF.
std::string ReadIniList(const TIniDocument &document, std::string_view section, std::string_view prefix);
// Replaces the section with the list's entries numbered from 0. Empty and
// all-blank lines are skipped: the reader stops at the first empty value, so
// writing one would hide every entry after it.
void WriteIniList(TIniDocument &document, std::string_view section, std::string_view prefix,
                  std::string_view listText);
