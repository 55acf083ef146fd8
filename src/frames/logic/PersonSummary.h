// The preview frame's text for a card, without widgets.
#pragma once

#include "store/CardStore.h"

#include <string>

// The names line (surname, name and patronymic, each in its one-line form,
// separated by single blanks even when empty), then "Дата рождения: " and
// "Дата смерти: " lines for dates that are not wholly unknown, then the
// comment as it stands. Lines end with CR LF; nothing follows the comment.
std::string PersonSummaryText(const TPersonRecord &record);
