/*
 * Splits a biography at the GEDCOM section's marker lines, edits the section's lines and rebuilds
 * the text, and maps participant roles both ways. SplitBiography cuts a biography into the text
 * before the section, the section's lines and the text after it. TakeUpEarlierDates and
 * AddToBiography split first, change the lines, then rebuild the text with CR LF line ends;
 * MediaLinks only reads the lines. Both role lookups scan one table of pairs and take the first
 * match. IsWebAddress checks a FILE value for a URL scheme other than file.
 */
#include "gedcom/GedcomMapping.h"

#include "gedcom/GedcomDate.h"
#include "store/Ascii.h"
#include "store/CardStore.h"

#include <algorithm>

namespace gedcom {

namespace {

// The line starting at pos without its line end; pos moves past the line end
// (CR LF, LF or CR).
std::string_view NextLine(std::string_view text, std::size_t &pos)
{
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n')
        ++pos;
    const std::string_view line = text.substr(start, pos - start);
    // A CR followed by an LF is one line end, and a lone CR or LF also ends a line: for "a\r\nb"
    // from 0 it returns "a" and leaves pos at 3.
    if (pos < text.size() && text[pos] == '\r')
        ++pos;
    if (pos < text.size() && text[pos] == '\n')
        ++pos;
    return line;
}

// Order matters, since each lookup takes the first match: "священник" maps to CLERGY, while both
// CLERGY and OFFICIATOR map back to "священник", and GODP back to "восприемник".
constexpr std::pair<std::string_view, std::string_view> Roles[] = {
    {"GODP", "восприемник"}, {"GODP", "восприемница"}, {"WITN", "свидетель"}, {"CLERGY", "священник"},
    {"OFFICIATOR", "священник"}, {"FATH", "отец"}, {"MOTH", "мать"}, {"PARENT", "родитель"}, {"CHIL", "ребёнок"},
    {"HUSB", "муж"}, {"WIFE", "жена"}, {"SPOU", "супруг"}, {"FRIEND", "друг"}, {"NGHBR", "сосед"}};

}  // namespace

std::string_view GedcomRole(std::string_view role)
{
    const auto it = std::find_if(std::begin(Roles), std::end(Roles), [&](const auto &r) { return r.second == role; });
    return it != std::end(Roles) ? it->first : std::string_view("OTHER");
}

std::string RoleName(std::string_view gedcomRole)
{
    // The tag is trimmed and ASCII-uppercased, so "godp " finds GODP; an unknown tag comes back
    // trimmed but keeps its own case.
    const std::string role = AsciiUpper(Trim(gedcomRole));
    const auto it = std::find_if(std::begin(Roles), std::end(Roles), [&](const auto &r) { return r.first == role; });
    return std::string(it != std::end(Roles) ? it->second : Trim(gedcomRole));
}

TBiographyParts SplitBiography(std::string_view biography)
{
    TBiographyParts parts;
    std::size_t pos = 0;
    while (pos < biography.size()) {
        const std::size_t lineStart = pos;
        // Only a line exactly equal to the marker opens the section, and only the first such line
        // is used; Before keeps everything up to it, the previous line end included.
        if (NextLine(biography, pos) != SectionBegin)
            continue;
        parts.HasSection = true;
        parts.Before = std::string(biography.substr(0, lineStart));
        while (pos < biography.size()) {
            const std::string_view line = NextLine(biography, pos);
            if (line == SectionEnd) {
                // After starts just past the end marker's line end and is kept as it stands.
                parts.After = std::string(biography.substr(pos));
                return parts;
            }
            parts.Lines.emplace_back(line);
        }
        return parts;  // no end marker: the section runs to the end
    }
    parts.Before = std::string(biography);
    return parts;
}

bool TakeUpEarlierDates(TPersonRecord &record, std::string &biography)
{
    if (biography.find(SectionBegin) == std::string::npos)
        return false;
    TBiographyParts parts = SplitBiography(biography);
    bool taken = false;
    const auto takeUp = [&](std::string_view label, TCardDate &date, std::string &kept) {
        // A date whose original is already kept on the card is left alone.
        if (!kept.empty())
            return;
        const std::string prefix = std::string(label) + ": ";
        for (auto line = parts.Lines.begin(); line != parts.Lines.end(); ++line) {
            if (!line->starts_with(prefix))
                continue;
            const std::string_view value = std::string_view(*line).substr(prefix.size());
            // Only the first line with this label is considered: if the date this earlier import
            // would have stored differs from the card's current date, the line stays.
            if (EarlierImportCardDate(value) != CardDateOf(DatePartOf(date)))
                return;  // the date was changed since: the line is about another one
            bool ignored;
            SplitDateValue(ImportedDate(value, {}, ignored), date, kept);
            // Erasing invalidates the iterator, so the lambda returns at once.
            parts.Lines.erase(line);
            taken = true;
            return;
        }
    };
    takeUp(BirthDateLabel, record.Birthday, record.BirthdayDate);
    takeUp(DeathDateLabel, record.Obit, record.ObitDate);
    if (!taken)
        return false;
    std::string text = parts.Before;
    // When no lines remain, the markers are dropped too, so the whole section goes.
    if (!parts.Lines.empty()) {
        text += SectionBegin;
        text += "\r\n";
        for (const std::string &line : parts.Lines)
            text += line + "\r\n";
        text += SectionEnd;
        text += "\r\n";
    }
    text += parts.After;
    biography = std::move(text);
    return true;
}

std::string AddToBiography(std::string_view biography, const std::vector<std::string> &lines)
{
    TBiographyParts parts = SplitBiography(biography);
    bool added = false;
    for (const std::string &line : lines)
        if (std::find(parts.Lines.begin(), parts.Lines.end(), line) == parts.Lines.end()) {
            parts.Lines.push_back(line);
            added = true;
        }
    if (!added)
        return std::string(biography);
    std::string text = parts.Before;
    // An existing section's Before already ends at a line end; only newly made sections may need
    // one, and empty text needs none.
    if (!parts.HasSection && !text.empty() && text.back() != '\n' && text.back() != '\r')
        text += "\r\n";
    text += SectionBegin;
    text += "\r\n";
    for (const std::string &line : parts.Lines) {
        text += line;
        text += "\r\n";
    }
    text += SectionEnd;
    text += "\r\n";
    text += parts.After;
    return text;
}

std::vector<std::string> MediaLinks(std::string_view biography)
{
    std::vector<std::string> links;
    // Most biographies have no section: a search for its first letters is cheap.
    if (biography.find(SectionBegin) == std::string_view::npos)
        return links;
    const std::string prefix = std::string(MediaLinkLabel) + ": ";
    // A line holding only the prefix, with an empty value, gives no link.
    for (const std::string &line : SplitBiography(biography).Lines)
        if (line.size() > prefix.size() && line.compare(0, prefix.size(), prefix) == 0)
            links.push_back(line.substr(prefix.size()));
    return links;
}

bool IsWebAddress(std::string_view value)
{
    // scheme ":" as URLs have it: a letter, then letters, digits, "+", "-", ".";
    // one letter before ":" is a Windows drive ("C:\photo.jpg").
    const std::size_t colon = value.find(':');
    // Requiring two characters before the colon rejects a drive letter like "C:" and a leading
    // colon.
    if (colon == std::string_view::npos || colon < 2)
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = value[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // The first character must be a letter; later ones may also be digits, "+", "-" or ".", so
        // "my photo:x" fails on the space.
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    std::string scheme(value.substr(0, colon));
    for (char &c : scheme)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // The scheme is lowercased first, so "FILE:" is also not a web address.
    return scheme != "file";
}

}  // namespace gedcom
