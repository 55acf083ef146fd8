// The order of texts (UTF-8) as a Russian reader expects it in a list of
// people: Ё sorts with Е and capitals with small letters; signs and digits
// come before letters, Cyrillic before Latin, everything else after them by
// its code. Texts that tie so are told apart by Е before Ё, then capitals
// before small letters, then their bytes, so that the order is total.
#pragma once

#include <cstdint>
#include <string_view>

// -1, 0 or 1; 0 only for texts equal byte for byte.
int CompareCollated(std::string_view a, std::string_view b);

// The start of a text in that order, for sorting many texts: keys compare
// (High, then Low) as the texts' first letters do. Texts whose keys are equal
// are compared with CompareCollated.
struct TCollationKey {
    std::uint64_t High = 0;
    std::uint64_t Low = 0;
};
TCollationKey CollationKey(std::string_view text);
