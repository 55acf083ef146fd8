// The list texts of a card (Spouses, Children): one identifier per line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// List texts (Spouses, Children): entries separated by CR LF, LF or CR; a final
// line break adds no entry. SplitLines keeps empty entries (as the editor's
// comparison of lists needs); SplitList drops them (a stored list has none).
std::vector<std::string> SplitLines(std::string_view text);
// Gives each entry of a list text to each(entry) as SplitList has them, as a
// view into text (for readers of many cards, which want no string of each).
template <typename TEach>
void ForEachListEntry(std::string_view text, TEach &&each)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        if (end > pos)
            each(text.substr(pos, end - pos));
        if (end < text.size())
            end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        pos = end;
    }
}
std::vector<std::string> SplitList(std::string_view text);
// Each entry followed by CR LF.
std::string JoinList(const std::vector<std::string> &entries);
