// Letters: UTF-8 code points, the composition of a letter and a combining
// mark (ANSEL writes the mark first), and the nearest letters Windows-1251
// holds for those it does not (a card's person.ini is in that code page).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gedcom {

namespace letters {
struct TComposition {
    char32_t Base, Mark, Composed;
};
struct TNearest {
    char32_t CodePoint;
    const char *Text;
};
// Sorted by base and mark, and by code point.
extern const TComposition Compositions[];
extern const std::size_t CompositionCount;
extern const TNearest Nearest[];
extern const std::size_t NearestCount;
}  // namespace letters

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

void AppendUtf8(std::string &out, char32_t codePoint);
// The code point at pos, pos moved past it; an ill-formed sequence gives
// U+FFFD and moves on by one byte.
char32_t NextCodePoint(std::string_view text, std::size_t &pos);
// Text with every ill-formed sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);
bool IsValidUtf8(std::string_view text);

// The precomposed letter for base + combining mark, or 0 when there is none.
char32_t Compose(char32_t base, char32_t mark);
bool IsCombiningMark(char32_t codePoint);

bool Cp1251Holds(char32_t codePoint);
// Every character Windows-1251 holds is kept; every other one becomes its
// nearest letters (é -> e, ß -> ss, Ł -> L, Greek transliterated), combining
// marks go, and a character with nothing near it goes too. Never "?".
std::string NearestCp1251(std::string_view utf8);

}  // namespace gedcom
