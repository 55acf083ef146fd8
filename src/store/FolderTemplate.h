// The folder name template: turns a card's names, dates and sex into the name
// its folder gets when automatic renaming is on.
#pragma once

#include "store/CardStore.h"

#include <string>
#include <string_view>

// Expands the template with the values of card: %N name, %SN surname,
// %P patronymic (each as its one-line variants text), %B birth date text,
// %O death date text, %SX sex word. Parts match in any letter case and are
// replaced in that order, each step scanning once; then every remaining "%" is
// dropped and blanks and control characters are trimmed from both ends.
// Only Name, Surname, Patronymic, Birthday, Obit and Sex of card are used.
std::string ExpandTemplate(std::string_view templateText, const TPersonRecord &card);
