// Events out of the biography lines an earlier GEDCOM import wrote: the
// section between its markers holds "label: value" lines ("Крещение, место:
// Москва", "Занятие: кузнец", "Брак с Иванов Иван, дата: 12 JAN 1870"). The
// lines understood become events of the card's details; any other line stays
// in the section, and the text outside the section is never touched.
#pragma once

#include "store/CardDetails.h"
#include "store/ProgressReport.h"

#include <string>
#include <vector>

// A spouse of the card as the import named it: its card and the text the
// import wrote after "Брак с " (names, then the birth date, as the list shows them).
struct TSectionSpouse {
    std::string Card;
    std::string Name;
};
// The card's spouses with the names an import gives them.
std::vector<TSectionSpouse> SectionSpouses(const std::string &storagePath, const TPersonRecord &record);

struct TSectionResult {
    int Events = 0;     // events added or filled in
    int Taken = 0;      // lines taken out of the section
    int Kept = 0;       // lines left in it
};

// Takes what it understands of the biography's section into details. The
// card's first birth and death events take the lines of the birth and death
// whose dates the import put into the card. A couple's event equal in kind,
// spouse and date to one the details hold already (the spouse's save wrote
// it) only fills in what that one lacks.
TSectionResult EventsFromSection(std::string &biography, TCardDetails &details,
                                 const std::vector<TSectionSpouse> &spouses);

// What a pass over every card did.
struct TSectionsResult {
    std::size_t Cards = 0;        // cards whose section gave events
    TSectionResult Lines;         // summed over them
    std::vector<std::string> Failures;  // one Russian sentence per card not changed
};
// EventsFromSection for every card of the storage with a section, each saved
// as the editor saves it (journaled, with the spouses' copies of couple
// events). report may stop it between cards.
TSectionsResult EventsFromAllSections(const std::string &storagePath, const TProgressReport &report = {});
