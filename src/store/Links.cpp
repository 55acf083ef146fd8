#include <algorithm>

#include "store/CardStore.h"
#include "store/StoreInternal.h"

namespace {

// The other card, read afresh; false when the identifier names no card folder.
bool LoadOther(const std::string &storagePath, const std::string &identifier, TPersonRecord &record)
{
    if (identifier.empty() || !store_detail::IsDirectory(CardFolderPath(storagePath, identifier)))
        return false;
    record = LoadPerson(identifier, storagePath);
    return true;
}

bool IsOnlyEntry(std::string_view list, std::string_view identifier)
{
    const std::vector<std::string> entries = SplitList(list);
    return entries.size() == 1 && SameIdentifier(entries.front(), identifier);
}

// Puts newId in the place of oldId in a spouse's list, keeping the other
// spouses; false (nothing written) when the list does not name oldId.
bool RenameSpouseEntry(const std::string &storagePath, const std::string &spouseId, const std::string &oldId,
                       const std::string &newId)
{
    TPersonRecord spouse;
    if (!LoadOther(storagePath, spouseId, spouse))
        return false;
    std::vector<std::string> spouses = SplitList(spouse.Spouses);
    auto it = std::find_if(spouses.begin(), spouses.end(), [&](const std::string &s) { return SameIdentifier(s, oldId); });
    if (it == spouses.end())
        return false;
    *it = newId;
    spouse.Spouses = JoinList(spouses);
    SavePerson(storagePath, spouse);
    return true;
}

}  // namespace

bool SameIdentifier(std::string_view a, std::string_view b) { return store_detail::EqualsNoCase(a, b); }

bool ListsDiffer(std::string_view oldList, std::string_view newList)
{
    return SplitLines(oldList) != SplitLines(newList);
}

void AddChildLink(const std::string &storagePath, const std::string &parentId, const std::string &childId)
{
    TPersonRecord parent;
    if (!LoadOther(storagePath, parentId, parent))
        return;
    std::vector<std::string> children = SplitList(parent.Children);
    if (std::any_of(children.begin(), children.end(), [&](const std::string &c) { return SameIdentifier(c, childId); }))
        return;
    children.push_back(childId);
    parent.Children = JoinList(children);
    SavePerson(storagePath, parent);
}

void RemoveChildLink(const std::string &storagePath, const std::string &parentId, const std::string &childId)
{
    TPersonRecord parent;
    if (!LoadOther(storagePath, parentId, parent))
        return;
    std::vector<std::string> children = SplitList(parent.Children);
    auto it = std::find_if(children.begin(), children.end(), [&](const std::string &c) { return SameIdentifier(c, childId); });
    if (it == children.end())
        return;
    children.erase(it);
    parent.Children = JoinList(children);
    SavePerson(storagePath, parent);
}

void SetParentLink(const std::string &storagePath, const std::string &childId, const TPersonRecord &parent)
{
    TPersonRecord child;
    if (!LoadOther(storagePath, childId, child))
        return;
    if (parent.Sex == 1)
        child.Father = parent.Identifier;
    else if (parent.Sex == 2)
        child.Mother = parent.Identifier;
    SavePerson(storagePath, child);
}

void ClearParentLink(const std::string &storagePath, const std::string &childId, const TPersonRecord &parent)
{
    TPersonRecord child;
    if (!LoadOther(storagePath, childId, child))
        return;
    if (parent.Sex == 1)
        child.Father.clear();
    else if (parent.Sex == 2)
        child.Mother.clear();
    SavePerson(storagePath, child);
}

void SetSpouseLink(const std::string &storagePath, const std::string &spouseId, const std::string &ownId)
{
    TPersonRecord spouse;
    if (!LoadOther(storagePath, spouseId, spouse) || IsOnlyEntry(spouse.Spouses, ownId))
        return;
    spouse.Spouses = JoinList({ownId});
    SavePerson(storagePath, spouse);
}

void ClearSpouseLink(const std::string &storagePath, const std::string &spouseId, const std::string &ownId)
{
    TPersonRecord spouse;
    if (!LoadOther(storagePath, spouseId, spouse) || !IsOnlyEntry(spouse.Spouses, ownId))
        return;
    spouse.Spouses.clear();
    SavePerson(storagePath, spouse);
}

void UpdateRelatedCards(const std::string &storagePath, const TPersonRecord &old, const TPersonRecord &edited,
                        bool folderRenamed)
{
    // Folder names differ in letter case here, so a rename that changes only
    // the case is a new identifier too: the links must follow it.
    const bool identifierChanged = folderRenamed && old.Identifier != edited.Identifier;
    const std::string &f = storagePath;

    if (identifierChanged || old.Father != edited.Father) {
        RemoveChildLink(f, old.Father, old.Identifier);
        AddChildLink(f, edited.Father, edited.Identifier);
    }
    if (identifierChanged || old.Mother != edited.Mother) {
        RemoveChildLink(f, old.Mother, old.Identifier);
        AddChildLink(f, edited.Mother, edited.Identifier);
    }
    if (identifierChanged || ListsDiffer(old.Children, edited.Children)) {
        for (const std::string &c : SplitList(old.Children))
            ClearParentLink(f, c, old);
        for (const std::string &c : SplitList(edited.Children))
            SetParentLink(f, c, edited);
    }
    if (identifierChanged || ListsDiffer(old.Spouses, edited.Spouses)) {
        for (const std::string &s : SplitList(old.Spouses))
            ClearSpouseLink(f, s, old.Identifier);
        // A new folder name is no new marriage: a spouse who names the card
        // among others keeps the others.
        for (const std::string &s : SplitList(edited.Spouses))
            if (!identifierChanged || !RenameSpouseEntry(f, s, old.Identifier, edited.Identifier))
                SetSpouseLink(f, s, edited.Identifier);
    }
}
