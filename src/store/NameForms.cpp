/*
 * Works out Russian name forms by matching word endings on UTF-8 bytes, where each Cyrillic letter
 * takes two bytes, so every length test below counts bytes, not letters. PatronymicOf looks in a
 * table of irregular names first, then tries the endings й/ь, а and я, and otherwise treats the
 * name as ending in a consonant. SurnameForSex swaps a male surname ending for the female one.
 * IsPatronymicForm recognises a patronymic by its ending or by the two-word "Петров сын" form. The
 * first two take only the first word of their input, through FirstWord.
 */
#include "store/NameForms.h"

#include <array>
#include <utility>

namespace {

// One irregular name with the patronymics a son and a daughter take from it.
struct TIrregular {
    std::string_view Name, Male, Female;
};

// Names whose patronymic the ending rules get wrong.
constexpr std::array<TIrregular, 22> Irregular{{
    {"Пётр", "Петрович", "Петровна"},
    {"Петр", "Петрович", "Петровна"},
    {"Павел", "Павлович", "Павловна"},
    {"Лев", "Львович", "Львовна"},
    {"Яков", "Яковлевич", "Яковлевна"},
    {"Михаил", "Михайлович", "Михайловна"},
    {"Гавриил", "Гаврилович", "Гавриловна"},
    {"Даниил", "Данилович", "Даниловна"},
    {"Самуил", "Самуилович", "Самуиловна"},
    {"Илья", "Ильич", "Ильинична"},
    {"Кузьма", "Кузьмич", "Кузьминична"},
    {"Фома", "Фомич", "Фоминична"},
    {"Лука", "Лукич", "Лукинична"},
    {"Никита", "Никитич", "Никитична"},
    {"Савва", "Саввич", "Саввична"},
    {"Иона", "Ионович", "Ионовна"},
    {"Мина", "Минич", "Минична"},
    {"Ермолай", "Ермолаевич", "Ермолаевна"},
    {"Фрол", "Фролович", "Фроловна"},
    {"Любим", "Любимович", "Любимовна"},
    {"Исаак", "Исаакович", "Исааковна"},
    {"Моисей", "Моисеевич", "Моисеевна"},
}};

// Callers call this only after ends_with(ending), so exactly the ending is cut off. For example,
// "Андрей" with ending "й" becomes "Андре" + "евич" = "Андреевич".
std::string Replaced(std::string_view word, std::string_view ending, std::string_view by)
{
    std::string out(word.substr(0, word.size() - ending.size()));
    out += by;
    return out;
}

// The first word of a name, without blanks around it.
std::string_view FirstWord(std::string_view text)
{
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    text.remove_prefix(start);
    // The word ends at a blank or a comma, so "Иван, сын Петра" gives "Иван".
    return text.substr(0, text.find_first_of(" \t,"));
}

}  // namespace

std::string PatronymicOf(std::string_view fatherName, std::int32_t sex)
{
    const std::string_view name = FirstWord(fatherName);
    // Any sex value other than 1 or 2 gives no patronymic.
    if (name.empty() || (sex != 1 && sex != 2))
        return {};
    const bool male = sex == 1;
    // The table wins over the ending rules. For example, "Павел" by the consonant rule would give
    // "Павелович"; the table gives "Павлович".
    for (const TIrregular &irregular : Irregular)
        if (irregular.Name == name)
            return std::string(male ? irregular.Male : irregular.Female);
    // Андрей, Дмитрий, Игорь: the soft ending takes -евич.
    for (std::string_view soft : {"й", "ь"})
        if (name.ends_with(soft))
            return Replaced(name, soft, male ? "евич" : "евна");
    // Никита-like names in -а: -ич / -ична; in -я: -ич / -инична.
    if (name.ends_with("а"))
        return Replaced(name, "а", male ? "ич" : "ична");
    // For "Илья" the "я" is dropped, giving "Иль" + "ич" = "Ильич" and "Иль" + "инична" =
    // "Ильинична".
    if (name.ends_with("я"))
        return Replaced(name, "я", male ? "ич" : "инична");
    // No rule fits: the suffix is appended to the whole name, so "Иван" gives "Иванович" /
    // "Ивановна".
    std::string out(name);
    out += male ? "ович" : "овна";
    return out;
}

std::string SurnameForSex(std::string_view fatherSurname, std::int32_t sex)
{
    const std::string_view surname = FirstWord(fatherSurname);
    // Any value other than 2, including an unknown sex, keeps the surname unchanged.
    if (sex != 2)
        return std::string(surname);
    static constexpr std::pair<std::string_view, std::string_view> endings[] = {
        {"ский", "ская"}, {"цкий", "цкая"}, {"ской", "ская"}, {"цкой", "цкая"}, {"ый", "ая"},  {"ой", "ая"},
        {"ий", "ая"},     {"ов", "ова"},    {"ев", "ева"},    {"ёв", "ёва"},    {"ин", "ина"}, {"ын", "ына"},
    };
    // The size test leaves a surname that is nothing but the ending unchanged. For example,
    // "Иванов" (12 bytes) ends in "ов" (4 bytes) and becomes "Иван" + "ова"; a surname no ending
    // fits, such as "Черных", is returned as read.
    for (const auto &[male, female] : endings)
        if (surname.ends_with(male) && surname.size() > male.size())
            return Replaced(surname, male, female);
    return std::string(surname);
}

bool IsPatronymicForm(std::string_view name)
{
    const auto first = name.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return false;
    name.remove_prefix(first);
    // Trailing blanks are cut too, so a space left after the last word does not reach the split
    // below.
    name = name.substr(0, name.find_last_not_of(" \t") + 1);
    // Only a space splits the two words. With two spaces the second word starts with a blank and
    // is neither "сын" nor "дочь".
    const std::size_t blank = name.find(' ');
    if (blank != std::string_view::npos) {
        // Петров сын, Петрова дочь: a possessive of the father's name and the word.
        const std::string_view father = name.substr(0, blank), word = name.substr(blank + 1);
        if (word != "сын" && word != "дочь")
            return false;
        for (std::string_view ending : {"ов", "ев", "ин", "ова", "ева", "ина"})
            if (father.ends_with(ending) && father.size() > ending.size() + 2)
                return true;
        return false;
    }
    // An ending alone is no name: at least two letters (four bytes) before it.
    for (std::string_view ending : {"ович", "евич", "ич", "овна", "евна", "ична", "инична"})
        if (name.ends_with(ending) && name.size() >= ending.size() + 4)
            return true;
    return false;
}
