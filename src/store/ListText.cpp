/*
 * Splits list texts on CR LF, LF or CR, and joins entries back with CR LF after each; SplitList
 * also drops empty entries.
 */
#include "store/ListText.h"

#include <algorithm>

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.emplace_back(text.substr(pos, end - pos));
        if (end < text.size())
            end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        pos = end;
    }
    return lines;
}

std::vector<std::string> SplitList(std::string_view text)
{
    std::vector<std::string> lines = SplitLines(text);
    std::erase_if(lines, [](const std::string &s) { return s.empty(); });
    return lines;
}

std::string JoinList(const std::vector<std::string> &entries)
{
    std::string text;
    for (const std::string &e : entries) {
        text += e;
        text += "\r\n";
    }
    return text;
}
