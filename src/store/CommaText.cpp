/*
 * Splits comma text into items and joins items back into it. Both splitters walk the text once
 * with a shared position and hand an item that starts with a double quote to QuotedItem, which
 * moves that position past the closing quote. SplitCommaText also treats blanks as item
 * boundaries; SplitNamesText does not. JoinNamesText quotes only the items whose blanks, quotes or
 * commas would otherwise end or split them.
 */
#include "store/CommaText.h"
#include "store/Ascii.h"
#include "store/StoreInternal.h"


namespace {

// A quoted item starting at text[pos] == '"': runs to the matching closing
// quote (a doubled quote stands for one) or to the end of the text.
std::string QuotedItem(std::string_view text, std::size_t &pos)
{
    std::string item;
    ++pos;
    while (pos < text.size()) {
        const char c = text[pos++];
        // A quote followed by another quote is one literal quote; a lone quote closes the item and
        // leaves pos just after it, e.g. "a""b",x gives a"b with pos at the comma.
        if (c == '"') {
            if (pos < text.size() && text[pos] == '"') {
                item += '"';
                ++pos;
            } else {
                break;
            }
        } else {
            item += c;
        }
    }
    return item;
}

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text)
{
    std::vector<std::string> items;
    const std::size_t n = text.size();
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < n && IsBlank(text[pos]))
            ++pos;
    };
    skipBlanks();
    while (pos < n) {
        if (text[pos] == '"') {
            items.push_back(QuotedItem(text, pos));
        } else {
            const std::size_t start = pos;
            // Blanks end an unquoted item even without a comma, so a b gives two items, a and b.
            while (pos < n && !IsBlank(text[pos]) && text[pos] != ',')
                ++pos;
            items.emplace_back(text.substr(start, pos - start));
        }
        skipBlanks();
        if (pos < n && text[pos] == ',') {
            ++pos;
            skipBlanks();
            // With blanks skipped first, "a, " still ends in an empty second item.
            if (pos == n)
                items.emplace_back();  // a comma at the end ends an empty item
        }
    }
    return items;
}

std::vector<std::string> SplitNamesText(std::string_view text)
{
    std::vector<std::string> items;
    const std::size_t n = text.size();
    std::size_t pos = 0;
    while (pos < n) {
        if (text[pos] == '"') {
            items.push_back(QuotedItem(text, pos));
        } else {
            const std::size_t start = pos;
            while (pos < n && text[pos] != ',')
                ++pos;
            items.emplace_back(text.substr(start, pos - start));
        }
        if (pos < n && text[pos] == ',') {
            ++pos;
            if (pos == n)
                items.emplace_back();
        }
    }
    return items;
}

std::string JoinNamesText(const std::vector<std::string> &items)
{
    // Unquoted, a lone empty item would be the empty text, which splits into no items at all.
    if (items.size() == 1 && items.front().empty())
        return "\"\"";
    std::string text;
    bool first = true;
    for (const std::string &item : items) {
        if (!first)
            text += ',';
        first = false;
        bool quote = false;
        for (char c : item)
            if (IsBlank(c) || c == '"' || c == ',') {
                quote = true;
                break;
            }
        if (!quote) {
            text += item;
            continue;
        }
        text += '"';
        for (char c : item) {
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}
