// Removing a card, the same from every window that offers it (the main window,
// the picker, the tree window).
#pragma once

#include <string>

class QWidget;

// Asks whether to remove the card, moves its folder to the desktop's trash (or,
// when there is no trash, deletes it for good after saying so and asking
// again), then takes the links to it out of every other card. Relatives that
// could not be written are reported by name. True when the card's folder is
// gone; TCardEvents then tells every window.
bool RemoveCardAsked(QWidget *owner, const std::string &storagePath, const std::string &identifier);
