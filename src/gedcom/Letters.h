// Letters: the composition of a letter and a combining mark (ANSEL writes the
// mark first), and the nearest letters Windows-1251 holds for those it does
// not (a card's person.ini is in that code page).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/Utf8.h"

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

// The precomposed letter for base + combining mark, or 0 when there is none.
char32_t Compose(char32_t base, char32_t mark);
bool IsCombiningMark(char32_t codePoint);

bool Cp1251Holds(char32_t codePoint);
// Every character Windows-1251 holds is kept; every other one becomes its
// nearest letters (é -> e, ß -> ss, Ł -> L, Greek transliterated), combining
// marks go, and a character with nothing near it goes too. Never "?".
std::string NearestCp1251(std::string_view utf8);

}  // namespace gedcom
