// Removing a card, the same from every window that offers it (the main window,
// the picker, the tree window).
#pragma once

#include <functional>
#include <string>

class QString;
class QWidget;

// Asks whether to remove the card, moves its folder to the desktop's trash (or,
// when there is no trash, deletes it for good after saying so and asking
// again), then takes the links to it out of every other card. Relatives that
// could not be written are reported by name. True when the card's folder is
// gone; TCardEvents then tells every window.
bool RemoveCardAsked(QWidget *owner, const std::string &storagePath, const std::string &identifier);

// The step that takes a card's folder away once the change of the other cards
// is journaled: into the trash when trash (found before), else deleted for
// good. On failure it says false and puts the reason into failure, ending
// with notDone ("карточка не убрана.").
std::function<bool()> FolderTakeAway(const std::string &storagePath, const std::string &folder, bool trash,
                                     QString &failure, const QString &notDone);
