// Forms of one name: the church form beside the everyday ones (Иоанн, Иван),
// diminutives as records write them, spellings before and after 1918. The
// program ships a dictionary of them as a plain text file; the user adds
// lines in the options folder. Search and the check's likely duplicates
// treat the forms of one line as one name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Each group the forms of one name, as the dictionary writes them.
using TNameVariantGroups = std::vector<std::vector<std::string>>;

inline constexpr std::string_view NameVariantsFileName = "name-variants.txt";

// Adds the groups of a dictionary text: one a line, its forms separated by
// commas, blanks around them dropped; blank lines and lines starting with #
// hold none, nor does a line of a single form.
void AddNameVariants(TNameVariantGroups &groups, std::string_view text);

// Reads the program's dictionary (the file installed with it in
// ../share/kinlore beside the executable, else the copy built into it) and
// then the user's (OptionsFolder() + NameVariantsFileName), if any.
TNameVariantGroups LoadNameVariantGroups();
// LoadNameVariantGroups, read once per process.
const TNameVariantGroups &NameVariantGroups();

// The dictionary as built into the program.
std::string_view BuiltInNameVariants();
