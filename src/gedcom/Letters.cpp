/*
 * Folds a letter and a combining mark into one precomposed character, and maps UTF-8 text to what
 * Windows-1251 can hold. Both look things up by binary search in the sorted tables of the letters
 * namespace.
 */
#include "gedcom/Letters.h"

#include "store/CodePage.h"

#include <algorithm>
#include <array>

namespace gedcom {

// Searches Compositions, which must be sorted by base and then by mark. An exact pair match gives
// its composed character, and 0 means there is none.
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

bool Cp1251Holds(char32_t cp)
{
    // U+0098 stands for the byte the code page leaves unassigned; it is no letter.
    return cp != 0x98 && ::Cp1251Holds(cp);
}

// ASCII bytes and characters Windows-1251 holds are copied as their original UTF-8 bytes. Others
// take their Nearest text, or a plain space for the listed space characters, and anything else,
// combining marks included, is dropped.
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
