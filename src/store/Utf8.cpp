/*
 * Checks whether text is well-formed UTF-8 and repairs it. Valid input is copied unchanged;
 * otherwise each ill-formed byte becomes its own U+FFFD through the header's decoder and encoder.
 */
#include "store/Utf8.h"

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const TUtf8Char c = DecodeUtf8(text, pos);
        if (!c.Valid)
            return false;
        pos += c.Length;
    }
    return true;
}

std::string ValidUtf8(std::string_view text)
{
    if (IsValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t pos = 0;
    while (pos < text.size())
        AppendUtf8(out, NextCodePoint(text, pos));
    return out;
}
