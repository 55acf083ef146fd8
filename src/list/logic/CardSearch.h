// Finding cards by what the user types, without widgets: every row keeps its
// texts folded once (at its refresh), so that a search step only compares bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Appends the text folded for searching: letters in lower case (Latin,
// Cyrillic, Greek), Ё and ё as е, and characters that are neither letters nor
// digits outside ASCII as a blank, so that they end a word. UTF-8 in and out;
// a byte that is no valid UTF-8 is kept as it is.
void AppendSearchFolded(std::string &out, std::string_view text);
std::string SearchFolded(std::string_view text);

// The words of what the user typed, folded; blanks separate them.
std::vector<std::string> SearchWords(std::string_view typed);

// True when every word starts a word of the folded text: at its beginning or
// after an ASCII byte that is neither a letter nor a digit. No words: true.
bool SearchMatches(std::string_view folded, const std::vector<std::string> &words);
