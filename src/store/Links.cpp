#include "store/Links.h"

#include <algorithm>

#include "store/Ascii.h"
#include "store/CardStore.h"
#include "store/ListText.h"
#include "store/StoreError.h"
#include "store/Transaction.h"
#include "store/StoreInternal.h"

namespace {

bool Names(const std::vector<std::string> &list, std::string_view identifier)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string &e) { return SameIdentifier(e, identifier); });
}

// Puts newId in the place of oldId in a spouse's list, keeping the other
// spouses; false (nothing changed) when the list does not name oldId.
bool RenameSpouseEntry(TCardChanges &cards, const std::string &spouseId, const std::string &oldId,
                       const std::string &newId)
{
    TPersonRecord *spouse = spouseId.empty() ? nullptr : cards.Find(spouseId);
    if (!spouse)
        return false;
    std::vector<std::string> spouses = SplitList(spouse->Spouses);
    auto it = std::find_if(spouses.begin(), spouses.end(), [&](const std::string &s) { return SameIdentifier(s, oldId); });
    if (it == spouses.end())
        return false;
    *it = newId;
    spouse->Spouses = JoinList(spouses);
    cards.Write(spouse);
    return true;
}

// The other card; nullptr when the identifier names no card folder.
TPersonRecord *Other(TCardChanges &cards, const std::string &identifier)
{
    return identifier.empty() ? nullptr : cards.Find(identifier);
}

// Runs one change on a storage folder at once: the other card is read, and
// written back when the change altered it.
template <class TChange>
void AtOnce(const std::string &storagePath, TChange &&change)
{
    for (int attempt = 1;; ++attempt) {
        TCardChanges cards(storagePath);
        change(cards);
        if (!cards.Failures.empty())
            throw TStoreError(cards.Failures.front());
        try {
            CommitChange(storagePath, cards.Change());
            return;
        } catch (const TCardChangedError &) {
            if (attempt == ChangedCardAttempts)
                throw;
        }
    }
}

}  // namespace

bool SameIdentifier(std::string_view a, std::string_view b) { return EqualsNoCase(a, b); }

bool ListsDiffer(std::string_view oldList, std::string_view newList)
{
    return SplitLines(oldList) != SplitLines(newList);
}

void AddChildLink(TCardChanges &cards, const std::string &parentId, const std::string &childId)
{
    TPersonRecord *parent = Other(cards, parentId);
    if (!parent)
        return;
    std::vector<std::string> children = SplitList(parent->Children);
    if (Names(children, childId))
        return;
    children.push_back(childId);
    parent->Children = JoinList(children);
    cards.Write(parent);
}

void RemoveChildLink(TCardChanges &cards, const std::string &parentId, const std::string &childId)
{
    TPersonRecord *parent = Other(cards, parentId);
    if (!parent)
        return;
    std::vector<std::string> children = SplitList(parent->Children);
    auto it = std::find_if(children.begin(), children.end(), [&](const std::string &c) { return SameIdentifier(c, childId); });
    if (it == children.end())
        return;
    children.erase(it);
    parent->Children = JoinList(children);
    cards.Write(parent);
}

void SetParentLink(TCardChanges &cards, const std::string &childId, const TPersonRecord &parent)
{
    TPersonRecord *child = Other(cards, childId);
    if (!child)
        return;
    if (parent.Sex == 1)
        child->Father = parent.Identifier;
    else if (parent.Sex == 2)
        child->Mother = parent.Identifier;
    cards.Write(child);  // with any other sex too: the card is written unchanged
}

void ClearParentLink(TCardChanges &cards, const std::string &childId, const TPersonRecord &parent)
{
    TPersonRecord *child = Other(cards, childId);
    if (!child)
        return;
    // Only a link to this parent goes: the child may name another parent
    // there (the list named it by mistake, or the real parent was set later).
    std::string *link = parent.Sex == 1 ? &child->Father : parent.Sex == 2 ? &child->Mother : nullptr;
    if (link && SameIdentifier(*link, parent.Identifier))
        link->clear();
    cards.Write(child);
}

// People marry more than once: a spouse's list gains the card and keeps the
// husbands or wives it already names.
void SetSpouseLink(TCardChanges &cards, const std::string &spouseId, const std::string &ownId)
{
    TPersonRecord *spouse = Other(cards, spouseId);
    if (!spouse)
        return;
    std::vector<std::string> spouses = SplitList(spouse->Spouses);
    if (Names(spouses, ownId))
        return;
    spouses.push_back(ownId);
    spouse->Spouses = JoinList(spouses);
    cards.Write(spouse);
}

// The card leaves the spouse's list; the spouse's other marriages stay.
void ClearSpouseLink(TCardChanges &cards, const std::string &spouseId, const std::string &ownId)
{
    TPersonRecord *spouse = Other(cards, spouseId);
    if (!spouse)
        return;
    std::vector<std::string> spouses = SplitList(spouse->Spouses);
    const auto kept = std::remove_if(spouses.begin(), spouses.end(),
                                     [&](const std::string &e) { return SameIdentifier(e, ownId); });
    if (kept == spouses.end())
        return;
    spouses.erase(kept, spouses.end());
    spouse->Spouses = JoinList(spouses);
    cards.Write(spouse);
}

void AddChildLink(const std::string &storagePath, const std::string &parentId, const std::string &childId)
{
    AtOnce(storagePath, [&](TCardChanges &cards) { AddChildLink(cards, parentId, childId); });
}

void RemoveChildLink(const std::string &storagePath, const std::string &parentId, const std::string &childId)
{
    AtOnce(storagePath, [&](TCardChanges &cards) { RemoveChildLink(cards, parentId, childId); });
}

void SetParentLink(const std::string &storagePath, const std::string &childId, const TPersonRecord &parent)
{
    AtOnce(storagePath, [&](TCardChanges &cards) { SetParentLink(cards, childId, parent); });
}

void ClearParentLink(const std::string &storagePath, const std::string &childId, const TPersonRecord &parent)
{
    AtOnce(storagePath, [&](TCardChanges &cards) { ClearParentLink(cards, childId, parent); });
}

void SetSpouseLink(const std::string &storagePath, const std::string &spouseId, const std::string &ownId)
{
    AtOnce(storagePath, [&](TCardChanges &cards) { SetSpouseLink(cards, spouseId, ownId); });
}

void ClearSpouseLink(const std::string &storagePath, const std::string &spouseId, const std::string &ownId)
{
    AtOnce(storagePath, [&](TCardChanges &cards) { ClearSpouseLink(cards, spouseId, ownId); });
}

void UpdateRelatedCards(TCardChanges &cards, const TPersonRecord &old, const TPersonRecord &edited,
                        bool folderRenamed)
{
    // Folder names differ in letter case here, so a rename that changes only
    // the case is a new identifier too: the links must follow it.
    const bool identifierChanged = folderRenamed && old.Identifier != edited.Identifier;

    if (identifierChanged || old.Father != edited.Father) {
        RemoveChildLink(cards, old.Father, old.Identifier);
        AddChildLink(cards, edited.Father, edited.Identifier);
    }
    if (identifierChanged || old.Mother != edited.Mother) {
        RemoveChildLink(cards, old.Mother, old.Identifier);
        AddChildLink(cards, edited.Mother, edited.Identifier);
    }
    if (identifierChanged || ListsDiffer(old.Children, edited.Children)) {
        for (const std::string &c : SplitList(old.Children))
            ClearParentLink(cards, c, old);
        for (const std::string &c : SplitList(edited.Children))
            SetParentLink(cards, c, edited);
    }
    if (identifierChanged || ListsDiffer(old.Spouses, edited.Spouses)) {
        // Only the spouses who left the list lose the card, so a spouse who
        // stays keeps the card in its place among its other marriages; a new
        // folder name takes the old one's place there.
        const std::vector<std::string> oldSpouses = SplitList(old.Spouses);
        const std::vector<std::string> newSpouses = SplitList(edited.Spouses);
        for (const std::string &s : oldSpouses)
            if (!Names(newSpouses, s))
                ClearSpouseLink(cards, s, old.Identifier);
        for (const std::string &s : newSpouses)
            if (!identifierChanged || !RenameSpouseEntry(cards, s, old.Identifier, edited.Identifier))
                SetSpouseLink(cards, s, edited.Identifier);
    }
}

void UpdateRelatedCards(const std::string &storagePath, const TPersonRecord &old, const TPersonRecord &edited,
                        bool folderRenamed)
{
    AtOnce(storagePath, [&](TCardChanges &cards) { UpdateRelatedCards(cards, old, edited, folderRenamed); });
}
