// UTF-8: the one decoder and encoder every reader and writer of text uses.
// Well-formed sequences only: no overlong forms, no surrogates, nothing above
// U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

// One character decoded.
struct TUtf8Char {
    char32_t CodePoint = 0;  // when Valid
    std::size_t Length = 1;  // the bytes taken; when not Valid, the ill-formed part (at least 1)
    bool Valid = false;
};

// The character at text[pos] (pos < text.size()). An ill-formed sequence
// takes the bytes that could have begun a character (its lead byte and the
// fitting bytes after it), so that each ill-formed part can become one mark.
// Inline: start-up folds the texts of every card through it.
inline TUtf8Char DecodeUtf8(std::string_view text, std::size_t pos)
{
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80)
        return {b, 1, true};
    std::size_t length;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0;  // overlong below
        else if (b == 0xED)
            hi = 0x9F;  // surrogates above
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;  // beyond U+10FFFF above
    } else {
        return {0, 1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (pos + k >= text.size())
            return {0, k, false};
        const auto c = static_cast<unsigned char>(text[pos + k]);
        if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80)
            return {0, k, false};
        cp = (cp << 6) | (c & 0x3F);
    }
    return {cp, length, true};
}

// The code point at pos, pos moved past it; an ill-formed sequence gives
// U+FFFD and moves on by one byte.
inline char32_t NextCodePoint(std::string_view text, std::size_t &pos)
{
    const TUtf8Char c = DecodeUtf8(text, pos);
    pos += c.Valid ? c.Length : 1;
    return c.Valid ? c.CodePoint : ReplacementCharacter;
}

// Writes the code point's UTF-8 form from out on and gives its length (1 to
// 4); a surrogate or a value above U+10FFFF is written as U+FFFD.
constexpr std::size_t EncodeUtf8(char32_t cp, char *out)
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp >= 0x110000)
        cp = ReplacementCharacter;
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

inline void AppendUtf8(std::string &out, char32_t cp)
{
    char bytes[4];
    out.append(bytes, EncodeUtf8(cp, bytes));
}

bool IsValidUtf8(std::string_view text);
// Text with every ill-formed sequence replaced by U+FFFD, one for each byte.
std::string ValidUtf8(std::string_view text);
