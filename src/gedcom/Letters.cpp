#include "gedcom/Letters.h"

#include "store/CodePage.h"

#include <algorithm>
#include <array>

namespace gedcom {

void AppendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = ReplacementCharacter;
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        AppendUtf8(out, ReplacementCharacter);
    }
}

char32_t NextCodePoint(std::string_view text, std::size_t &pos)
{
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
        ++pos;
        return b;
    }
    std::size_t length;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        ++pos;
        return ReplacementCharacter;
    }
    if (pos + length > text.size()) {
        ++pos;
        return ReplacementCharacter;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[pos + k]);
        if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) {
            ++pos;
            return ReplacementCharacter;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    pos += length;
    return cp;
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t before = pos;
        if (NextCodePoint(text, pos) == ReplacementCharacter && pos == before + 1)
            return false;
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

char32_t Compose(char32_t base, char32_t mark)
{
    const letters::TComposition *begin = letters::Compositions;
    const letters::TComposition *end = begin + letters::CompositionCount;
    const auto it = std::lower_bound(begin, end, std::pair(base, mark), [](const letters::TComposition &c, auto key) {
        return c.Base != key.first ? c.Base < key.first : c.Mark < key.second;
    });
    return it != end && it->Base == base && it->Mark == mark ? it->Composed : 0;
}

bool IsCombiningMark(char32_t cp)
{
    return (cp >= 0x300 && cp <= 0x36F) || (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
           (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF);
}

namespace {

// The code points of the bytes 0x80 to 0xFF, sorted.
std::array<char32_t, 128> HighCodePoints()
{
    std::array<char32_t, 128> points{};
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        const std::string utf8 = Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
        std::size_t pos = 0;
        points[b - 0x80] = NextCodePoint(utf8, pos);
    }
    std::sort(points.begin(), points.end());
    return points;
}

}  // namespace

bool Cp1251Holds(char32_t cp)
{
    if (cp < 0x80)
        return true;
    if (cp >= 0x410 && cp <= 0x44F)
        return true;
    // U+0098 stands for the byte the code page leaves unassigned; it is no letter.
    if (cp == 0x98)
        return false;
    static const std::array<char32_t, 128> high = HighCodePoints();
    return std::binary_search(high.begin(), high.end(), cp);
}

std::string NearestCp1251(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        const char32_t cp = NextCodePoint(text, pos);
        if (Cp1251Holds(cp)) {
            out.append(text.substr(start, pos - start));
            continue;
        }
        const letters::TNearest *begin = letters::Nearest;
        const letters::TNearest *end = begin + letters::NearestCount;
        const auto it = std::lower_bound(begin, end, cp,
                                         [](const letters::TNearest &n, char32_t key) { return n.CodePoint < key; });
        if (it != end && it->CodePoint == cp)
            out += it->Text;
        else if (cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x3000)
            out += ' ';
    }
    return out;
}

}  // namespace gedcom
