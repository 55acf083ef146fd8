/*
 * Holds an INI file as its lines, grouped into sections in file order, with any lines before the
 * first section kept as they were, so that writing it back loses nothing. Sections and keys are
 * matched without regard to letter case, and the first match wins. A write replaces the first
 * matching value or appends one, adding a missing section at the end. Text rebuilds the file with
 * CRLF line ends, and the free functions load and save whole files and convert values between
 * CP1251 in the file and UTF-8.
 */
#include "store/IniDocument.h"

#include "store/Ascii.h"
#include "store/CodePage.h"
#include "store/FileIO.h"
#include "store/ListText.h"


TIniDocument::TIniDocument(std::string_view text)
{
    // Each scanned line goes to the last section opened; a Section line opens a new one.
    ScanIniText(text, [this](TIniLineKind kind, std::string_view key, std::string_view value) {
        if (kind == TIniLineKind::Section) {
            sections_.push_back(TSection{std::string(key), {}});
        } else if (sections_.empty()) {
            // Nothing before the first section is looked up, but it is kept
            // (as its line) so that writing the file back loses nothing.
            if (kind == TIniLineKind::Value) {
                std::string line(key);
                line += '=';
                line += value;
                leading_.push_back(std::move(line));
            } else {
                leading_.emplace_back(key);
            }
        } else {
            // Lines of every kind are kept so Text can write them back, but Find only ever matches
            // Value entries.
            sections_.back().Entries.push_back(TEntry{kind, std::string(key), std::string(value)});
        }
    });
}

TIniDocument::TSection *TIniDocument::FindSection(std::string_view name)
{
    for (TSection &s : sections_)
        if (EqualsNoCase(s.Name, name))
            return &s;
    return nullptr;
}

const TIniDocument::TSection *TIniDocument::FindSection(std::string_view name) const
{
    // The search changes nothing, so casting away const only lets both overloads share one loop.
    return const_cast<TIniDocument *>(this)->FindSection(name);
}

const std::string *TIniDocument::Find(std::string_view section, std::string_view key) const
{
    const TSection *s = FindSection(section);
    if (!s)
        return nullptr;
    for (const TEntry &e : s->Entries)
        if (e.Kind == TIniLineKind::Value && EqualsNoCase(e.Key, key))
            return &e.Value;
    return nullptr;
}

std::string TIniDocument::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    const std::string *v = Find(section, key);
    return v ? *v : std::string(def);
}

bool TIniDocument::ReadFlag(std::string_view section, std::string_view key, bool def) const
{
    const std::string *v = Find(section, key);
    if (!v || v->empty())
        return def;
    // Only the first character counts: "1" and "10" read true, "true" and "0" read false, while a
    // missing or empty value gives def.
    return v->front() == '1';
}

void TIniDocument::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(value.size());
    // Every CR, LF or CRLF pair becomes one space, so the value stays on one line; "a\r\nb" is
    // stored as "a b".
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' || c == '\n') {
            line += ' ';
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    TSection *s = FindSection(section);
    if (!s) {
        sections_.push_back(TSection{std::string(section), {}});
        s = &sections_.back();
    }
    // Only the first matching key is replaced; any later duplicates keep their old values.
    for (TEntry &e : s->Entries)
        if (e.Kind == TIniLineKind::Value && EqualsNoCase(e.Key, key)) {
            e.Value = std::move(line);
            return;
        }
    s->Entries.push_back(TEntry{TIniLineKind::Value, std::string(key), std::move(line)});
}

void TIniDocument::DeleteKey(std::string_view section, std::string_view key)
{
    TSection *s = FindSection(section);
    if (!s)
        return;
    // Unlike WriteString, this removes every matching value, duplicates included.
    std::erase_if(s->Entries,
                  [&](const TEntry &e) { return e.Kind == TIniLineKind::Value && EqualsNoCase(e.Key, key); });
}

void TIniDocument::EraseSection(std::string_view section)
{
    std::erase_if(sections_, [&](const TSection &s) { return EqualsNoCase(s.Name, section); });
}

std::string TIniDocument::Text() const
{
    std::string out;
    for (const std::string &line : leading_) {
        out += line;
        out += "\r\n";
    }
    // A blank line goes between sections, never before the first or after the last.
    bool first = true;
    for (const TSection &s : sections_) {
        if (!first)
            out += "\r\n";
        first = false;
        out += '[';
        out += s.Name;
        out += "]\r\n";
        for (const TEntry &e : s.Entries) {
            // A line that is not a value is written back as its key text alone.
            out += e.Key;
            if (e.Kind == TIniLineKind::Value) {
                out += '=';
                out += e.Value;
            }
            out += "\r\n";
        }
    }
    // A line that begins with the byte order mark, but was not at the start
    // of the file, must not come to stand there: the next read would take
    // the whole file for UTF-8. An empty line keeps it off byte 0.
    if (out.starts_with(Utf8ByteOrderMark))
        out.insert(0, "\r\n");
    return out;
}

TIniDocument LoadIniFile(const std::string &path)
{
    std::string buffer;
    std::string_view text;
    // A file that cannot be read gives an empty document, the same as an empty file.
    if (store_detail::ReadWholeFile(path, buffer, text) != store_detail::TReadResult::Read)
        return TIniDocument();
    return TIniDocument(text);
}

void SaveIniFile(const std::string &path, const TIniDocument &document)
{
    WriteFileAtomically(path, document.Text());
}

std::string ReadIniText(const TIniDocument &document, std::string_view section, std::string_view key)
{
    const std::string *v = document.Find(section, key);
    return v ? Cp1251ToUtf8(*v) : std::string();
}

void WriteIniText(TIniDocument &document, std::string_view section, std::string_view key, std::string_view text)
{
    document.WriteString(section, key, Utf8ToCp1251(text));
}

std::string ReadIniList(const TIniDocument &document, std::string_view section, std::string_view prefix)
{
    std::string list;
    std::string key(prefix);
    // Reads prefix0, prefix1 and so on up to the first missing or empty key; with L0="a", L1="b"
    // and no L2 the list is "a\r\nb\r\n".
    for (unsigned i = 0;; ++i) {
        key.resize(prefix.size());
        key += std::to_string(i);
        const std::string *v = document.Find(section, key);
        if (!v || v->empty())
            break;
        store_detail::AppendCp1251AsUtf8(list, *v);
        list += "\r\n";
    }
    return list;
}

void WriteIniList(TIniDocument &document, std::string_view section, std::string_view prefix,
                  std::string_view listText)
{
    // The whole section is dropped, any other keys in it included, and then recreated at the end
    // of the document. Blank entries are skipped without using up an index, so the numbers stay
    // contiguous and ReadIniList, which stops at the first gap, reads every entry.
    document.EraseSection(section);
    unsigned index = 0;
    std::string key(prefix);
    for (const std::string &entry : SplitLines(listText)) {
        if (Trim(entry).empty())
            continue;
        key.resize(prefix.size());
        key += std::to_string(index++);
        WriteIniText(document, section, key, entry);
    }
}
