#include "store/RemoveCard.h"

#include <algorithm>
#include <unordered_set>

#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/Links.h"
#include "store/ListText.h"
#include "store/StoreError.h"

namespace {

class TNamesRemoved {
public:
    TNamesRemoved(std::string removedId, const std::vector<std::string> &folders) : removed_(std::move(removedId))
    {
        // Links find cards regardless of the case of Latin letters, but a
        // folder that bears the other spelling exactly is a card of its own
        // and keeps its links.
        for (const std::string &name : folders)
            if (name != removed_ && SameIdentifier(name, removed_))
                others_.insert(name);
    }

    bool operator()(const std::string &entry) const
    {
        return entry == removed_ || (SameIdentifier(entry, removed_) && !others_.count(entry));
    }

private:
    std::string removed_;
    std::unordered_set<std::string> others_;
};

// Takes the entries naming the removed card out of a list; true when any went.
bool DropFromList(std::string &list, const TNamesRemoved &names)
{
    std::vector<std::string> entries = SplitList(list);
    const auto kept = std::remove_if(entries.begin(), entries.end(), names);
    if (kept == entries.end())
        return false;
    entries.erase(kept, entries.end());
    list = JoinList(entries);
    return true;
}

bool DropLinks(TPersonRecord &card, const TNamesRemoved &names)
{
    bool changed = false;
    for (std::string *parent : {&card.Mother, &card.Father})
        if (!parent->empty() && names(*parent)) {
            parent->clear();
            changed = true;
        }
    changed |= DropFromList(card.Spouses, names);
    changed |= DropFromList(card.Children, names);
    return changed;
}

}  // namespace

TCardRemovalChanges CardRemovalChanges(const std::string &storagePath, const std::string &removedId)
{
    TCardRemovalChanges changes;
    const std::vector<std::string> folders = ListCardFolders(storagePath);
    const TNamesRemoved names(removedId, folders);
    TCardReader reader(storagePath);
    TPersonRecord card;
    for (const std::string &folder : folders) {
        if (folder == removedId)
            continue;
        try {
            reader.Load(folder, card);
        } catch (const TStoreError &failure) {
            changes.Unread.push_back({folder, std::string(), failure.what()});
            continue;
        }
        if (DropLinks(card, names))
            changes.Relatives.push_back(card);
    }
    return changes;
}

std::vector<TRemovalFailure> RemoveCardLinks(const std::string &storagePath, const std::string &removedId)
{
    return *RemoveCard(storagePath, removedId, [] { return true; });
}
