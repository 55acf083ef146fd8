// The card editor: one modal window per call that edits one card and, on OK,
// saves it with its folder name and the links in the related cards.
#pragma once

#include "store/CardStore.h"

#include <string>

class QWidget;

// Opens the editor on an existing card. True when the user left it with OK and
// the card was saved; card then holds the saved record, including the new
// identifier when the card folder got a new name. False on Cancel: nothing is
// written and card is left as it was.
bool EditCard(const std::string &storagePath, TPersonRecord &card, QWidget *owner = nullptr);

// Creates a card folder named from the clock and opens the editor on it with
// the other fields of card. False at once, without a window, when the folder
// cannot be created (a card made within the same second already has it).
bool NewCard(const std::string &storagePath, TPersonRecord &card, QWidget *owner = nullptr);
