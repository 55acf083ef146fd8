// The consistency check of a storage folder, as plain data: every card is read
// once, and what a card index kept by hand, copied between machines and
// synced by file tools ends up with is reported, grouped by kind. Nothing is
// written by the check; a link finding carries a repair that the caller
// applies (ApplyRepair) only after the user agreed.
#pragma once

#include "store/FolderMemo.h"  // IsSyncConflictName, IsInterruptedSaveName
#include "store/ProgressReport.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class TFindingKind {
    UnreadableCard,      // person.ini cannot be read
    OneSidedParent,      // a card names a parent whose children list lacks it
    OneSidedChild,       // a card lists a child that does not name it as father or mother
    OneSidedSpouse,      // a spouse whose list lacks the card
    MissingCard,         // a link naming no card
    SelfLink,            // a link naming the card itself
    RepeatedChild,       // the same child listed twice
    ParentSex,           // a father who is female, a mother who is male
    TwoFathers,          // a child listed by two different fathers (or mothers)
    Loop,                // cards that are their own ancestors
    LongLife,
    MotherAge,
    FatherAge,
    BornAfterDeath,
    BornAfterMotherDeath,
    BornAfterFatherDeath,
    ParentBornAfterChild,
    LikelyDuplicate,
    EventBeforeBirth,    // an event dated before the card's birth (its baptism when the birth is unknown)
    EventAfterBurial,    // an event dated after the burial
    SyncConflict,        // a copy left by a file-sync tool
    InterruptedSave,     // a temporary file left by a save that never ended
    LeftOutListEntries,  // list keys a read leaves out (a gap in the numbering, a key repeated)
};

inline constexpr int FindingKindCount = int(TFindingKind::LeftOutListEntries) + 1;

// The heading of a kind's group ("Односторонние связи: ...").
std::string_view FindingKindTitle(TFindingKind kind);

// How a link finding is repaired; each is one call of the store's link functions.
enum class TRepairKind {
    None,
    AddChild,      // the parent Card's children list gains the child Other (AddChildLink)
    SetParent,     // the child Card names the parent Other as father or mother (SetParentLink)
    AddSpouse,     // the spouse Card's list gains Other (SetSpouseLink)
    RemoveFather,  // Card's Father, naming the missing Other, is emptied (ClearParentLink)
    RemoveMother,  // the same for Mother
    RemoveChild,   // Card's children list loses the missing Other (RemoveChildLink)
    RemoveSpouse,  // Card's spouse list loses the missing Other (ClearSpouseLink)
    RenumberLists, // Card's lists are written again with every entry, numbered from 0
};

struct TRepair {
    TRepairKind Kind = TRepairKind::None;
    std::string Card;   // the card written
    std::string Other;  // the identifier the link is about
};

struct TFinding {
    TFindingKind Kind = TFindingKind::UnreadableCard;
    // The cards involved, the one the finding is about first. Only cards
    // that exist: a missing card's identifier is named in Text.
    std::vector<std::string> Cards;
    std::string Text;  // one Russian sentence naming the cards
    TRepair Repair;
};

// Limits of the date rules. A rule fires only when it fails for every day
// the partial dates allow. A card with no birth date is born as its baptism
// says, one with no death date died as its burial says.
struct TCheckThresholds {
    int MaxLifeYears = 110;
    int MotherMinAge = 12;
    int MotherMaxAge = 55;
    int FatherMinAge = 14;
    int FatherMaxAge = 80;
    int MaxDaysAfterFatherDeath = 294;
};

struct TCheckReport {
    std::size_t CardCount = 0;  // card folders read (the list shows as many rows)
    bool Cancelled = false;     // then Findings is empty
    // Grouped by kind in the order of TFindingKind, within a kind in the
    // order of the storage folder's listing.
    std::vector<TFinding> Findings;
};

// Reads every card of the storage folder once, on `threads` threads (0: as
// many as pay off), and reports what is wrong. progress is told the cards
// read out of all; false from it ends the check early (Cancelled).
TCheckReport CheckTree(const std::string &storagePath, const TCheckThresholds &thresholds = {},
                       const TProgressReport &progress = {}, unsigned threads = 0);

// The findings as a text file's content (UTF-8, CR LF), grouped under their
// headings.
std::string FindingsText(const std::string &storagePath, const TCheckReport &report);

// What the finding's repair will write, in one Russian sentence, for the
// question asked before it is made.
std::string RepairText(const std::string &storagePath, const TRepair &repair);

// Applies the finding's repair after reading the cards afresh: false, and
// nothing written, when the finding has no repair or no longer holds (the
// cards changed since the check). Throws TStoreError when a card cannot be
// read or written.
bool ApplyRepair(const std::string &storagePath, const TFinding &finding);
