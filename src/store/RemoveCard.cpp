/*
 * Takes the links to a removed card out of its relatives' cards. CardRemovalChanges reads every
 * card to find those naming it. RemoveCardOnce reads each of them again, drops the links from that
 * fresh text and hands the writes, each with the text it expects to replace, to CommitChange
 * together with takeAway. RemoveCard repeats the whole attempt when a card changed in between.
 * TNamesRemoved is the one rule for whether an entry names the removed card.
 */
#include "store/RemoveCard.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/Links.h"
#include "store/ListText.h"
#include "store/DisplayText.h"
#include "store/Transaction.h"
#include "store/StoreError.h"
#include "store/CardFolderRead.h"
#include "store/StoreInternal.h"

namespace {

// Decides whether a link entry names the removed card; built from a listing of the card folders.
class TNamesRemoved {
public:
    // For example, when "ivanov" is removed and a folder "Ivanov" also exists, an entry "Ivanov"
    // keeps its link, while another spelling that SameIdentifier matches and that no folder bears
    // exactly is dropped.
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
    // remove_if keeps the order of the entries left. An unchanged list is not joined again, so its
    // text stays exactly as read.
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
    // An empty parent field names nobody and is skipped.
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
        // Only the folder bearing the identifier exactly is skipped; a folder that differs in case
        // is read like any other.
        if (folder == removedId)
            continue;
        try {
            reader.Load(folder, card);
        } catch (const TStoreError &failure) {
            // The name stays empty because the card could not be read.
            changes.Unread.push_back({folder, std::string(), failure.what()});
            continue;
        }
        if (DropLinks(card, names))
            changes.Relatives.push_back(card);
    }
    return changes;
}

namespace {

// One attempt at RemoveCard: every relative is planned from one read of its
// file, which the change then expects to find unchanged.
std::optional<std::vector<TRemovalFailure>> RemoveCardOnce(const std::string &storagePath, const std::string &removedId,
                                                           const std::function<bool()> &takeAway)
{
    const TCardRemovalChanges changes = CardRemovalChanges(storagePath, removedId);
    std::vector<TRemovalFailure> failures = changes.Unread;
    // The matching rule is built again from a fresh listing, since folders may have come or gone
    // since the first pass.
    const TNamesRemoved names(removedId, ListCardFolders(storagePath));
    TStoreChange change;
    std::vector<TPersonRecord> written;  // the relative of each write
    {
        const TOwnedFd storage(store_detail::OpenStorageFolder(storagePath));
        // The gone folder's name on disk is resolved; when the storage folder cannot be opened or
        // the name is not found, the identifier itself is used.
        if (storage.Fd() < 0 || !store_detail::CardFolderName(storage.Fd(), removedId, change.GoneFolder))
            change.GoneFolder = removedId;
        std::string buffer;
        std::string_view text;
        for (const TPersonRecord &relative : changes.Relatives) {
            const std::string path = storagePath + "/" + relative.Identifier + "/person.ini";
            try {
                // Any result other than Read (a file that is not there, for instance) skips the
                // relative without a failure.
                if (store_detail::ReadWholeFile(path, buffer, text, storage.Fd(), storagePath.size() + 1) !=
                    store_detail::TReadResult::Read)
                    continue;
            } catch (const TStoreError &failure) {
                failures.push_back({relative.Identifier, PersonDisplayText(relative), failure.what()});
                continue;
            }
            TPersonRecord card;
            card.Identifier = relative.Identifier;
            store_detail::ParsePersonText(text, card, TPersonFields::All);
            // The link may already be gone from the fresh text; then nothing is written for this
            // card.
            if (!DropLinks(card, names))
                continue;
            // The old text goes with the write as the content the change expects to find.
            // PersonLinksText builds the new text from the text as read and the changed record.
            change.Writes.push_back(TFileWrite{relative.Identifier, "person.ini", PersonLinksText(text, card),
                                               std::string(text)});
            // This stays index for index with change.Writes, so an index in writeFailures finds
            // its card here.
            written.push_back(std::move(card));
        }
    }
    std::vector<std::pair<std::size_t, std::string>> writeFailures;
    // A false commit, such as takeAway refusing, returns nullopt and no failures.
    if (!store_detail::CommitChange(storagePath, change, &takeAway, &writeFailures))
        return std::nullopt;
    for (const auto &[index, text] : writeFailures)
        failures.push_back({written[index].Identifier, PersonDisplayText(written[index]), text});
    return failures;
}

}  // namespace

std::optional<std::vector<TRemovalFailure>> RemoveCard(const std::string &storagePath, const std::string &removedId,
                                                       const std::function<bool()> &takeAway)
{
    // Another program may write a relative between the reading and the
    // writing: the removal is then planned again from the cards as they are.
    for (int attempt = 1;; ++attempt) {
        try {
            return RemoveCardOnce(storagePath, removedId, takeAway);
        } catch (const TCardChangedError &) {
            // After the last allowed attempt the card-changed error reaches the caller.
            if (attempt == ChangedCardAttempts)
                throw;
        }
    }
}

std::vector<TRemovalFailure> RemoveCardLinks(const std::string &storagePath, const std::string &removedId)
{
    // takeAway does nothing and reports success, so only the relatives are written.
    return *RemoveCard(storagePath, removedId, [] { return true; });
}
