/*
 * Builds the name-variant groups from dictionary text, one group per line of comma-separated
 * forms. Loading reads the installed dictionary, or the copy built into the program when that file
 * cannot be read, and then appends the user's own file from the options folder. NameVariantGroups
 * loads once and hands the same groups to every later caller.
 */
#include "store/NameVariants.h"

#include <fstream>
#include <iterator>

#include "store/Options.h"

namespace {

std::string_view Trimmed(std::string_view text)
{
    // Carriage returns are stripped along with blanks, so a dictionary with CRLF line ends parses
    // the same.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The file's text, or nothing when it cannot be read (a dictionary that is
// not there is no error: the program goes on without it).
bool ReadText(const std::string &path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The whole file is read in one piece, in binary mode, so line ends reach the parser
    // unchanged.
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

void AddNameVariants(TNameVariantGroups &groups, std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        // A last line without a newline is taken whole, and the loop then ends on the empty text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        std::vector<std::string> forms;
        std::string_view rest = line;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view form = Trimmed(rest.substr(0, comma));
            rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
            if (!form.empty())
                forms.emplace_back(form);
        }
        // A single form has nothing to be a variant of, so it makes no group.
        if (forms.size() > 1)
            groups.push_back(std::move(forms));
    }
}

TNameVariantGroups LoadNameVariantGroups()
{
    TNameVariantGroups groups;
    std::string text;
    // ExecutableFolder ends in "/", so this is a path relative to the folder of the executable.
    if (ReadText(ExecutableFolder() + "../share/kinlore/" + std::string(NameVariantsFileName), text))
        AddNameVariants(groups, text);
    else
        AddNameVariants(groups, BuiltInNameVariants());
    // The user's lines are added after the program's, never instead of them.
    if (ReadText(OptionsFolder() + std::string(NameVariantsFileName), text))
        AddNameVariants(groups, text);
    return groups;
}

const TNameVariantGroups &NameVariantGroups()
{
    // The local static is built on the first call only; later calls, from any thread, get the same
    // groups.
    static const TNameVariantGroups groups = LoadNameVariantGroups();
    return groups;
}
