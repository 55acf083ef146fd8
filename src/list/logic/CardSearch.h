// Finding cards by what the user types, without widgets: every row keeps its
// texts folded once (at its refresh), so that a search step only compares bytes.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/NameVariants.h"

// Appends the text folded for searching: letters in lower case (Latin,
// Cyrillic, Greek), Ё and ё as е, and characters that are neither letters nor
// digits outside ASCII as a blank, so that they end a word. UTF-8 in and out;
// a byte that is no valid UTF-8 is kept as it is.
void AppendSearchFolded(std::string &out, std::string_view text);
std::string SearchFolded(std::string_view text);

// The words of what the user typed, folded; blanks separate them.
std::vector<std::string> SearchWords(std::string_view typed);

// A word starts a word of the folded text at its beginning or after an ASCII
// byte that is neither a letter nor a digit.

// The forms of one name a search takes as one (the name-variants
// dictionary), folded as the rows are.
class TSearchVariants {
public:
    TSearchVariants() = default;
    explicit TSearchVariants(const TNameVariantGroups &groups);
    // The other forms of a folded word that is a whole form in the
    // dictionary, each once; nullptr for any other word.
    const std::vector<std::string> *Of(std::string_view folded) const;

private:
    std::unordered_map<std::string, std::vector<std::string>> others_;
};
// The program's dictionary (NameVariantGroups), folded once per process.
const TSearchVariants &ProgramSearchVariants();

// A typed word: it starts a word of the row, or one of the other forms of
// the name it is matches a whole word ("иоанн" finds "Иван", not "Иванов").
struct TSearchTerm {
    std::string Word;
    std::vector<std::string> Variants;

    bool operator==(const TSearchTerm &) const = default;
};

// SearchWords, each with the forms of its name.
std::vector<TSearchTerm> SearchTerms(std::string_view typed, const TSearchVariants &variants);
// True when every term matches the folded text (see TSearchTerm). No terms: true.
bool SearchMatches(std::string_view folded, const std::vector<TSearchTerm> &terms);
