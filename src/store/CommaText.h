// Comma text: the names values of a card, variants separated by commas.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The card list's splitting: blanks and control characters around an item are
// dropped and, outside quotes, also end an item; quoted items may hold commas.
std::vector<std::string> SplitCommaText(std::string_view text);
// The names memo's splitting: at commas only, blanks belong to the items.
std::vector<std::string> SplitNamesText(std::string_view text);
// Joined by "," with items quoted when they hold a blank, a control character,
// a double quote or a comma; one empty item gives "\"\"", no items "".
std::string JoinNamesText(const std::vector<std::string> &items);
