#include "gedcom/GedcomMapping.h"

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
    if (pos < text.size() && text[pos] == '\r')
        ++pos;
    if (pos < text.size() && text[pos] == '\n')
        ++pos;
    return line;
}

}  // namespace

TBiographyParts SplitBiography(std::string_view biography)
{
    TBiographyParts parts;
    std::size_t pos = 0;
    while (pos < biography.size()) {
        const std::size_t lineStart = pos;
        if (NextLine(biography, pos) != SectionBegin)
            continue;
        parts.HasSection = true;
        parts.Before = std::string(biography.substr(0, lineStart));
        while (pos < biography.size()) {
            const std::string_view line = NextLine(biography, pos);
            if (line == SectionEnd) {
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

}  // namespace gedcom
