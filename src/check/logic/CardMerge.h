// Two cards of one person made one: the card that stays (the first) takes
// what the user chooses of the other field by field, every link to the card
// that goes is rewritten to the one that stays, and the gone card's folder
// leaves the storage, all as one journaled change.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/CardDetails.h"
#include "store/CardStore.h"

// The parts of a card the user chooses between.
enum class TMergeField {
    Name,
    Surname,
    Patronymic,
    Sex,
    Birthday,
    Obit,
    Father,
    Mother,
    Comment,
    Events,
    Photo,
    Biography,
};
inline constexpr std::size_t MergeFieldCount = std::size_t(TMergeField::Biography) + 1;

// "Имя", "Фамилия", ... as the merge window labels the rows.
std::string_view MergeFieldTitle(TMergeField field);

enum class TMergeTake {
    First,   // the staying card's
    Second,  // the gone card's
    Both,    // united (name variants, comments, events, biographies)
};
// Whether the field can be united rather than taken from one card.
bool MergeFieldUnites(TMergeField field);

// One card as the merge reads it.
struct TMergeCard {
    TPersonRecord Record;
    TCardDetails Details;      // with the card's dates joined in
    std::string Biography;     // biography.txt, empty for none
    bool Photo = false;        // photo.jpg is there
    std::vector<std::string> Documents;  // the documents folder's files, sorted
};

// Reads a card; throws TStoreError when it cannot be read, or names no card.
TMergeCard ReadMergeCard(const std::string &storagePath, const std::string &identifier);

// How a field reads for the comparison (one line or more, "" for nothing).
std::string MergeFieldText(TMergeField field, const TMergeCard &card);

struct TMergeChoices {
    std::array<TMergeTake, MergeFieldCount> Take{};
    TMergeTake &operator[](TMergeField field) { return Take[std::size_t(field)]; }
    TMergeTake operator[](TMergeField field) const { return Take[std::size_t(field)]; }
};
// What the window offers before the user chooses: what can be united is
// united; otherwise the staying card's, unless it has nothing there and the
// other has.
TMergeChoices DefaultMergeChoices(const TMergeCard &first, const TMergeCard &second);

// The staying card as the merge writes it: its own identifier, the chosen
// fields, the links of both (children and spouses united, neither card
// naming the other or itself).
TPersonRecord MergedRecord(const TMergeCard &first, const TMergeCard &second, const TMergeChoices &choices);

struct TMergeOutcome {
    bool Done = false;  // false: takeAway said no, nothing was changed
    // Cards that could not be read: they may still name the gone card.
    std::vector<std::string> Unread;
};

// Merges the card secondId into firstId after reading both and every other
// card afresh: the staying card gets the chosen fields, the other card's
// documents (a name already taken gets a number; the photo not chosen
// becomes a document too), and every card's links and details naming the
// gone card name the staying one. The change is journaled, then takeAway
// takes the gone card's folder away (to the trash), then the files are
// written; a program killed on the way leaves everything as it was or has
// the change finished by ReplayJournal. Throws TStoreError when a card
// cannot be read or written (nothing changed unless the folder went).
TMergeOutcome MergeCards(const std::string &storagePath, const std::string &firstId, const std::string &secondId,
                         const TMergeChoices &choices, const std::function<bool()> &takeAway);
