// Letter case and blanks of ASCII text: names of keys, sections, tags and
// identifiers compare with only a to z folded, every other byte (Cyrillic
// included) as itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Characters with codes up to 32 (blank and control characters).
constexpr bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The value of a hexadecimal digit, or -1 for any other character.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

inline std::string AsciiUpper(std::string_view s)
{
    std::string upper(s);
    for (char &c : upper)
        c = AsciiUpper(c);
    return upper;
}

inline std::string AsciiLower(std::string_view s)
{
    std::string lower(s);
    for (char &c : lower)
        c = AsciiLower(c);
    return lower;
}

// Without the blanks (IsBlank) at either end.
inline std::string_view Trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Case-insensitive for the ASCII letters only; no allocation.
inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

inline bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}
