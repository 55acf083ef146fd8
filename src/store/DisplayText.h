// The texts a card is shown by: its sex, its name variants, its one-line name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/CardStore.h"

inline constexpr std::array<std::string_view, 3> SexNames{"Неизвестно", "Мужской", "Женский"};
// SexNames[sex] for 0 to 2; a value outside that range (hand-edited files) is
// shown as the number itself so that it is not mistaken for a known sex.
std::string SexName(std::int32_t sex);

// The text shown for an empty identifier.
inline constexpr std::string_view UnknownPersonText = "Не известно";
// The text shown in place of the names of a card that has none.
inline constexpr std::string_view NamelessPersonText = "(без имени)";

// "latest (earliest)" for a field with commas, the field itself otherwise.
std::string NameVariantsText(std::string_view field);
// n = 0: empty; n = 1: the entry; else last + " (" + first + ")".
std::string NameListText(const std::vector<std::string> &entries);
// Surname, name, patronymic and birth date text, separated by single blanks;
// NamelessPersonText in place of the names when the card has none.
std::string PersonDisplayText(const TPersonRecord &record);
// The same text appended to out (the card list makes one for every card).
void AppendPersonDisplayText(std::string &out, const TPersonRecord &record);
// The text with its first letter a capital (Latin and Russian letters; any
// other first character stays): "крещение" -> "Крещение".
std::string CapitalizedFirst(std::string_view text);
// Its mirror: "Крещение" -> "крещение".
std::string LowerFirst(std::string_view text);
// True when read, what LoadPerson gave for the identifier, stands for no card
// folder (none of that name, or an identifier that is no folder name).
bool ReadAsMissing(const std::string &storagePath, const std::string &identifier, const TPersonRecord &read);
// UnknownPersonText for an empty identifier, "" for a missing card, else
// PersonDisplayText of the card.
std::string PersonDisplayName(const std::string &storagePath, const std::string &identifier);
