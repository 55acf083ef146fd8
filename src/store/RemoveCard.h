// Removing a card: the links to it taken out of its relatives' cards.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/CardStore.h"

// A relative's card that the removal of a card could not bring up to date.
struct TRemovalFailure {
    std::string Identifier;
    std::string Name;   // its display text, empty when it could not be read
    std::string Error;  // the store's message
};

// The links to a removed card, taken out of the cards that hold them.
struct TCardRemovalChanges {
    // Every other card of the storage whose Mother, Father, Spouses or Children
    // name the removed card, as it must be written: only the entries naming the
    // removed card are gone, everything else is as read.
    std::vector<TPersonRecord> Relatives;
    // Cards that could not be read, so it is not known whether they name it.
    std::vector<TRemovalFailure> Unread;
};

// Reads every card of the storage (the removed one's folder excepted) and
// works out the changes. An entry names the removed card when it equals its
// identifier, or differs only in the case of Latin letters and no other card
// folder bears it exactly. Writes nothing.
TCardRemovalChanges CardRemovalChanges(const std::string &storagePath, const std::string &removedId);
// Works out the changes and writes them, one card after the other; a card that
// cannot be written does not stop the others. Returns the cards left naming the
// removed one (could not be read or written).
std::vector<TRemovalFailure> RemoveCardLinks(const std::string &storagePath, const std::string &removedId);
// The whole removal, all or nothing: the relatives' changes are worked out and
// journaled, then takeAway takes the card's folder away (to the trash, or for
// good), then the relatives are written. When takeAway returns false or
// throws, nothing is written (nullopt, or the exception); a program killed
// after the folder went has the relatives finished by ReplayJournal. Returns
// the cards left naming the removed one, as RemoveCardLinks does.
std::optional<std::vector<TRemovalFailure>> RemoveCard(const std::string &storagePath, const std::string &removedId,
                                                       const std::function<bool()> &takeAway);
