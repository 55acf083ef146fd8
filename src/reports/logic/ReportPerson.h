// What a report or the family site knows of one person, read through one
// small reader so that whatever a card learns to hold (events, places,
// citations) reaches every report at once. No Qt here.
#pragma once

#include "store/CardDetails.h"
#include "store/CardStore.h"

#include <functional>
#include <string>
#include <vector>

struct TReportPerson {
    TPersonRecord Record;   // Identifier is the card's even when the card is missing
    TCardDetails Details;   // the birth and death events carry the card's dates
    bool Missing = false;   // no card of that name, or one that could not be read
    std::string Photo;      // the card's photo file, empty when it has none
};

// Fills person for the identifier; never throws (a card that cannot be read is
// Missing). Tests hand in people from memory.
using TReportReader = std::function<void(const std::string &identifier, TReportPerson &person)>;

inline constexpr std::string_view ReportPhotoFileName = "photo.jpg";

// Reads person.ini, details.txt and looks for the photo in the storage's card folders.
TReportReader StorageReportReader(const std::string &storagePath);

// The relatives of a card in the card's order.
std::vector<std::string> ReportSpouses(const TPersonRecord &record);
std::vector<std::string> ReportChildren(const TPersonRecord &record);

// Whom a report shows as living: no death (neither a date nor a death or
// burial event) and born less than `years` years before currentYear. A
// person of unknown birth counts as living unless the family shows the birth
// older than that: a child born before it, a parent dead before it, or a
// parent born so long before it that no child could have come later (55
// years for a mother, 80 for a father). A report would rather hide a dead
// person than show a living one.
inline constexpr int DefaultLivingYears = 100;
struct TLivingFamily {
    std::vector<const TPersonRecord *> Parents;
    std::vector<const TPersonRecord *> Children;
};
bool IsLiving(const TReportPerson &person, int currentYear, int years = DefaultLivingYears,
              const TLivingFamily &family = {});
// The current year of the local calendar.
int CurrentYear();

// "Фамилия Имя Отчество", the latest variant of each, single blanks, no
// blank at either end; "Не известно" for a missing or nameless card.
std::string ReportFullName(const TPersonRecord &record);
