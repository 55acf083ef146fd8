#include "store/FolderTemplate.h"
#include "store/Ascii.h"
#include "store/CardDate.h"
#include "store/CardStore.h"
#include "store/DisplayText.h"

namespace {

bool MatchesAt(std::string_view text, std::size_t at, std::string_view part)
{
    if (text.size() - at < part.size())
        return false;
    for (std::size_t i = 0; i < part.size(); ++i)
        if (AsciiUpper(text[at + i]) != AsciiUpper(part[i]))
            return false;
    return true;
}

// One left-to-right pass: an inserted value is not scanned again by this pass.
std::string ReplaceAll(std::string_view text, std::string_view part, std::string_view value)
{
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (MatchesAt(text, i, part)) {
            result += value;
            i += part.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

} // namespace

std::string ExpandTemplate(std::string_view templateText, const TPersonRecord &card)
{
    std::string s(templateText);
    s = ReplaceAll(s, "%N", NameVariantsText(card.Name));
    s = ReplaceAll(s, "%SN", NameVariantsText(card.Surname));
    s = ReplaceAll(s, "%P", NameVariantsText(card.Patronymic));
    s = ReplaceAll(s, "%B", CardDateText(card.Birthday));
    s = ReplaceAll(s, "%O", CardDateText(card.Obit));
    s = ReplaceAll(s, "%SX", SexName(card.Sex));
    std::erase(s, '%');

    // A part that expands to nothing leaves the blanks around it: each run of
    // blanks becomes one, and none stays at either end.
    std::string name;
    name.reserve(s.size());
    for (char c : s) {
        if (IsBlank(c)) {
            if (!name.empty() && name.back() != ' ')
                name += ' ';
        } else {
            name += c;
        }
    }
    if (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}
