// Changes of several cards, all or nothing: planned in memory, journaled,
// then written.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/CardStore.h"

// One file of a card folder replaced by new content.
struct TFileWrite {
    // The card folder's name inside the storage folder, or that name +
    // "/documents" for a file of the card's documents folder (which must exist).
    std::string Folder;
    std::string FileName;  // "person.ini", "biography.txt"
    std::string Content;
    // The file's text the change was planned from (empty: no file); when
    // given, the change is made only while the file still holds it.
    std::optional<std::string> Expected;
};

// What one save does to the storage folder: at most one card folder renamed,
// then files replaced, in order. Folder names of the writes are the names
// after the rename.
struct TStoreChange {
    std::string RenameFrom, RenameTo;  // folder names; both empty for none
    std::vector<TFileWrite> Writes;
    // A removed card's folder: the writes (its relatives losing their links to
    // it) stand only once that folder is gone.
    std::string GoneFolder;

    bool Empty() const { return RenameFrom.empty() && Writes.empty(); }
};

// The write of a card's person.ini holding record, planned from the file as
// it is now in the folder the identifier names.
TFileWrite PlanPersonWrite(const std::string &storagePath, const std::string &identifier,
                           const TPersonRecord &record);

// Carries out a change. A change of more than one step is first written to a
// journal in the options folder (one per machine and storage folder, never
// inside the storage: a file-sync tool must not carry a half-done save to
// another machine), flushed to disk, and removed when every step is done; a
// program killed half-way leaves the journal, and ReplayJournal finishes the
// change. A file whose card folder is gone is skipped. Throws TStoreError
// when the rename fails (nothing is written then) or, after every other
// write was made, with the first write that failed.
void CommitChange(const std::string &storagePath, const TStoreChange &change);
// The same with a step of the caller's between the journal and the first
// change (a card's folder taken away to the trash, as GoneFolder names it):
// false, with nothing changed, when the step says no. A program killed after
// the step has the change finished by ReplayJournal; killed before it, the
// change never happened.
bool CommitChange(const std::string &storagePath, const TStoreChange &change, const std::function<bool()> &step);

// Finishes the changes a killed program left in the journal of this storage
// folder (call when the storage folder is opened, before anything is read).
// Throws TStoreError when one could not be finished; its journal is removed
// either way, so the text is shown once.
void ReplayJournal(const std::string &storagePath);

// The folder of the storage folder's journals: OptionsFolder() + "journal/".
std::string JournalFolder();

// The cards a save changes, each read once and changed in memory; Change()
// then gives the writes of the cards marked by Write.
// Identifiers that name no card folder (missing, invalid, leading outside
// the storage folder, or set aside by Skip) give nullptr, as do cards that
// cannot be read (their errors are kept in Failures).
class TCardChanges {
public:
    explicit TCardChanges(std::string storagePath);
    ~TCardChanges();
    TCardChanges(const TCardChanges &) = delete;
    TCardChanges &operator=(const TCardChanges &) = delete;

    const std::string &StoragePath() const { return storagePath_; }
    TPersonRecord *Find(const std::string &identifier);
    // The folder name is no card for Find (the card being saved, or a folder
    // the save renames away).
    void Skip(const std::string &folderName);
    // The card (a pointer Find gave) is to be written.
    void Write(const TPersonRecord *card);
    // The writes of the changed cards, in the order they were first found.
    TStoreChange Change() const;
    // AppendLostCharacters over the cards Change() writes.
    void AppendLostCharacters(std::string &out) const;

    std::vector<std::string> Failures;

private:
    struct TCard {
        std::string Folder;
        std::string OldText;
        TPersonRecord Read;
        TPersonRecord Record;
        bool Exists = false;
        bool Written = false;
    };
    std::string storagePath_;
    int storage_;
    std::deque<TCard> cards_;  // a deque: the records Find handed out stay where they are
    std::vector<std::string> skipped_;
};

// The characters of the record's texts that Windows-1251 cannot hold (each
// once, in the order met), appended to out; a save writes "?" for them.
void AppendLostCharacters(std::string &out, const TPersonRecord &record);

struct TCardDetails;

// The editor's save: old is the card as opened, edited the card as the
// window holds it (Identifier the wanted folder name), biography the new
// biography.txt text when it was edited, details the card's events and
// citations when they were edited (the card's birth and death dates are then
// those of its birth and death events). A couple's events and citations are
// written on both spouses' cards: the save makes every spouse's copy the
// same as this card's, also when the folder is renamed.
struct TCardSavePlan {
    TStoreChange Change;
    TPersonRecord Saved;          // the card as it will be (Identifier: its folder)
    bool RenameRefused = false;   // the wanted folder name cannot be had: the card keeps its folder
    std::string LostCharacters;   // see AppendLostCharacters, over every card written
    std::vector<std::string> Failures;  // related cards that could not be read: not changed
};
TCardSavePlan PlanCardSave(const std::string &storagePath, const TPersonRecord &old, const TPersonRecord &edited,
                           const std::string *biography, const TCardDetails *details = nullptr);
// A folder name that no link can hold: a control character would split the
// line a link is in, a character Windows-1251 lacks would be written as "?".
bool NoLinkCanHold(std::string_view identifier);
