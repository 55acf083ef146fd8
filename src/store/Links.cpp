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

bool Names(const std::vector<std::string> &list, std::string_view identifier)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string &e) { return SameIdentifier(e, identifier); });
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
    if (Names(children, childId))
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
    // Only a link to this parent goes: the child may name another parent
    // there (the list named it by mistake, or the real parent was set later).
    std::string *link = parent.Sex == 1 ? &child.Father : parent.Sex == 2 ? &child.Mother : nullptr;
    if (link && SameIdentifier(*link, parent.Identifier))
        link->clear();
    SavePerson(storagePath, child);
}

// People marry more than once: a spouse's list gains the card and keeps the
// husbands or wives it already names.
void SetSpouseLink(const std::string &storagePath, const std::string &spouseId, const std::string &ownId)
{
    TPersonRecord spouse;
    if (!LoadOther(storagePath, spouseId, spouse))
        return;
    std::vector<std::string> spouses = SplitList(spouse.Spouses);
    if (Names(spouses, ownId))
        return;
    spouses.push_back(ownId);
    spouse.Spouses = JoinList(spouses);
    SavePerson(storagePath, spouse);
}

// The card leaves the spouse's list; the spouse's other marriages stay.
void ClearSpouseLink(const std::string &storagePath, const std::string &spouseId, const std::string &ownId)
{
    TPersonRecord spouse;
    if (!LoadOther(storagePath, spouseId, spouse))
        return;
    std::vector<std::string> spouses = SplitList(spouse.Spouses);
    const auto kept = std::remove_if(spouses.begin(), spouses.end(),
                                     [&](const std::string &e) { return SameIdentifier(e, ownId); });
    if (kept == spouses.end())
        return;
    spouses.erase(kept, spouses.end());
    spouse.Spouses = JoinList(spouses);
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
        // Only the spouses who left the list lose the card, so a spouse who
        // stays keeps the card in its place among its other marriages; a new
        // folder name takes the old one's place there.
        const std::vector<std::string> oldSpouses = SplitList(old.Spouses);
        const std::vector<std::string> newSpouses = SplitList(edited.Spouses);
        for (const std::string &s : oldSpouses)
            if (!Names(newSpouses, s))
                ClearSpouseLink(f, s, old.Identifier);
        for (const std::string &s : newSpouses)
            if (!identifierChanged || !RenameSpouseEntry(f, s, old.Identifier, edited.Identifier))
                SetSpouseLink(f, s, edited.Identifier);
    }
}
