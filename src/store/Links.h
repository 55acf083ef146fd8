// Links between cards: each link is written on both of its cards.
#pragma once

#include <string>
#include <string_view>

#include "store/CardStore.h"

class TCardChanges;

// Each changes one field of the other card; each does nothing when the other
// identifier is empty, invalid or names no folder. The forms with a storage
// path read the card and write it back at once.
void AddChildLink(TCardChanges &cards, const std::string &parentId, const std::string &childId);
void RemoveChildLink(TCardChanges &cards, const std::string &parentId, const std::string &childId);
void SetParentLink(TCardChanges &cards, const std::string &childId, const TPersonRecord &parent);
void ClearParentLink(TCardChanges &cards, const std::string &childId, const TPersonRecord &parent);
void SetSpouseLink(TCardChanges &cards, const std::string &spouseId, const std::string &ownId);
void ClearSpouseLink(TCardChanges &cards, const std::string &spouseId, const std::string &ownId);
void AddChildLink(const std::string &storagePath, const std::string &parentId, const std::string &childId);
void RemoveChildLink(const std::string &storagePath, const std::string &parentId, const std::string &childId);
void SetParentLink(const std::string &storagePath, const std::string &childId, const TPersonRecord &parent);
void ClearParentLink(const std::string &storagePath, const std::string &childId, const TPersonRecord &parent);
void SetSpouseLink(const std::string &storagePath, const std::string &spouseId, const std::string &ownId);
void ClearSpouseLink(const std::string &storagePath, const std::string &spouseId, const std::string &ownId);

// Identifiers equal when only the ASCII letters a to z are folded to A to Z.
bool SameIdentifier(std::string_view a, std::string_view b);
// True when two list texts differ in their entries (number, order or bytes);
// a final line break makes no difference.
bool ListsDiffer(std::string_view oldList, std::string_view newList);

// Brings the other side of every changed link up to date when the editor saves
// a card: old is the card as it was opened, edited the card as it will be
// saved (after any folder rename), folderRenamed whether the card folder now
// bears a new name. Writes only the related cards, in the fixed order father,
// mother, children, spouses; the caller then writes the edited card itself.
void UpdateRelatedCards(const std::string &storagePath, const TPersonRecord &old,
                        const TPersonRecord &edited, bool folderRenamed);
// The same changes made in cards (nothing written).
void UpdateRelatedCards(TCardChanges &cards, const TPersonRecord &old, const TPersonRecord &edited,
                        bool folderRenamed);
