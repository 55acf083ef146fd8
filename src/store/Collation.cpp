#include "store/Collation.h"

#include <cstddef>

namespace {

// The next character of UTF-8 text; a byte that starts no valid character
// stands for itself, as a code no character has (0xDC00 + byte).
char32_t NextCharacter(std::string_view text, std::size_t &pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    char32_t code = lead & (0x3F >> (length > 0 ? length - 1 : 0));
    bool valid = length > 0 && lead < 0xF5 && pos + length <= text.size();
    for (std::size_t i = 1; valid && i < length; ++i) {
        valid = (byte(pos + i) & 0xC0) == 0x80;
        code = (code << 6) | (byte(pos + i) & 0x3F);
    }
    // Overlong forms and surrogates are no characters either.
    if (valid && ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
                  (code >= 0xD800 && code <= 0xDFFF)))
        valid = false;
    if (!valid) {
        ++pos;
        return 0xDC00 + lead;
    }
    pos += length;
    return code;
}

// Primary weights: signs and digits 1 to 0x7F (their codes; NUL as 1), the
// 32 Cyrillic letters 0x80 to 0x9F (Ё as Е), the Latin ones 0xA0 to 0xB9, any
// other character 0xF0000000 + its code.
constexpr std::uint32_t OtherWeight = 0xF0000000u;

std::uint32_t Weight(char32_t c)
{
    if (c < 0x80) {
        if (c >= 'a' && c <= 'z')
            return 0xA0 + (c - 'a');
        if (c >= 'A' && c <= 'Z')
            return 0xA0 + (c - 'A');
        return c == 0 ? 1 : c;
    }
    if (c == 0x401 || c == 0x451)  // Ё ё
        return 0x80 + 5;
    if (c >= 0x410 && c <= 0x44F)
        return 0x80 + (c - 0x410) % 32;  // А..Я and а..я, in the alphabet's order
    return OtherWeight + c;
}

bool IsYo(char32_t c) { return c == 0x401 || c == 0x451; }

bool IsCapital(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 0x410 && c <= 0x42F) || c == 0x401;
}

} // namespace

int CompareCollated(std::string_view a, std::string_view b)
{
    // Letters first; the two tie-breaks are remembered at the first place
    // each differs, as they count only when every letter is the same.
    int yo = 0, capital = 0;
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = NextCharacter(a, i), y = NextCharacter(b, j);
        if (x == y)
            continue;
        const std::uint32_t wx = Weight(x), wy = Weight(y);
        if (wx != wy)
            return wx < wy ? -1 : 1;
        if (yo == 0 && IsYo(x) != IsYo(y))
            yo = IsYo(x) ? 1 : -1;
        if (capital == 0 && IsCapital(x) != IsCapital(y))
            capital = IsCapital(x) ? -1 : 1;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    if (yo != 0)
        return yo;
    if (capital != 0)
        return capital;
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

TCollationKey CollationKey(std::string_view text)
{
    // The weights written one byte each, an other character's as 0xF0 and
    // three bytes of its code; bytes that do not fit are left out, and zeros
    // (no weight has them) fill the rest.
    unsigned char bytes[16] = {};
    std::size_t used = 0, pos = 0;
    while (pos < text.size() && used < sizeof bytes) {
        const std::uint32_t w = Weight(NextCharacter(text, pos));
        if (w < OtherWeight) {
            bytes[used++] = static_cast<unsigned char>(w);
            continue;
        }
        const unsigned char encoded[4] = {0xF0, static_cast<unsigned char>(w >> 16), static_cast<unsigned char>(w >> 8),
                                          static_cast<unsigned char>(w)};
        for (unsigned char e : encoded)
            if (used < sizeof bytes)
                bytes[used++] = e;
    }
    TCollationKey key;
    for (std::size_t k = 0; k < 8; ++k) {
        key.High = (key.High << 8) | bytes[k];
        key.Low = (key.Low << 8) | bytes[8 + k];
    }
    return key;
}
