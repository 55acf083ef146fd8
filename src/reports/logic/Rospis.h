// The generational listing of a family («поколенная роспись»): the
// descendants of a progenitor колено by колено, or the ancestors of a person,
// every person numbered once. No Qt here; the formats are written from it.
//
// Families collapse: two descendants marry, and their children are reached
// through both. A person gets their entry (and number) where first met, in
// колено order and then in the order of the entries above; wherever they are
// met again the listing refers to that number, and nothing behind them is
// listed twice. Each card is read once.
#pragma once

#include "reports/logic/ReportDocument.h"
#include "reports/logic/ReportPerson.h"

#include <string>
#include <vector>

enum class TRospisNumbering {
    Konovalov,   // within each колено 1, 2, 3...; written "number-parent's number"
    DAboville,   // 1, 1.1, 1.2, 1.2.1: the parent's number and the child's place among the children
    Henry,       // 1, 11, 12, 121: the same without points; a tenth child and later in brackets, 1(10)
    Dolgorukov,  // men only, 1, 2, 3... колено by колено; daughters are named under their father
    Ahnentafel,  // the ancestors': the person 1, the father of n 2n, the mother 2n + 1
};

struct TRospisOptions {
    bool Ancestors = false;  // the ancestors' listing, with Ahnentafel numbers
    TRospisNumbering Numbering = TRospisNumbering::Konovalov;
    // Descendants through sons only; a daughter is listed, her children only
    // with DaughtersChildren (themselves, not their descendants).
    bool MaleLine = false;
    bool DaughtersChildren = true;
    int Generations = 0;  // колена listed, the first included; 0 for all
    // What the text of an entry holds.
    bool Events = true;
    bool Citations = true;  // as footnotes
    bool Photos = false;
    bool LivingInFull = false;  // else a living person is named only
    int LivingYears = DefaultLivingYears;
    int Year = 0;  // the current year for who is living; 0 for the clock's
};

// A person's marriage as the роспись shows it: the spouse (-1 for children
// whose other parent is not known) and their children in the card's order.
struct TRospisFamily {
    int Spouse = -1;
    std::vector<int> Children;  // indexes into TRospis::People
};

struct TRospisPerson {
    TReportPerson Data;
    int Entry = -1;  // the person's entry, -1 for a person named only
    // Descendants: the marriages of an entry whose children are followed, and
    // of a daughter named under her father (Dolgorukov); a daughter of the
    // male line has her children here only with DaughtersChildren.
    std::vector<TRospisFamily> Families;
};

struct TRospisEntry {
    int Person = 0;
    int Generation = 1;   // колено, 1 for the progenitor (or the person whose ancestors are listed)
    std::string Number;   // as written: "5-2", "1.2.3", "12(10)", "7"
    int Parent = -1;      // the entry it was reached from (descendants: the parent; ancestors: the child)
    // Ancestors: the parents (-1 not known).
    int Father = -1, Mother = -1;
};

struct TRospis {
    bool Ancestors = false;
    TRospisNumbering Numbering = TRospisNumbering::Konovalov;
    std::vector<TRospisPerson> People;
    std::vector<TRospisEntry> Entries;  // колено by колено, in the order they are listed
    int Generations = 0;                // the deepest колено listed
    // Where the generations limit stopped the listing while there was more.
    bool Truncated = false;
};

// The listing options.Ancestors asks for.
TRospis BuildRospis(const TReportReader &read, const std::string &person, const TRospisOptions &options);
// The descendants of the progenitor.
TRospis BuildDescendantsRospis(const TReportReader &read, const std::string &progenitor,
                               const TRospisOptions &options = {});
// The ancestors of the person with Ahnentafel numbers (Numbering and the
// lines of the options are ignored; Generations limits).
TRospis BuildAncestorsRospis(const TReportReader &read, const std::string &person, const TRospisOptions &options = {});

// "I", "II", ... "XXIV": колена are written in Roman numerals.
std::string RomanNumeral(int value);
// How another place of the listing refers to an entry: "№ 1.2.3" (a
// no-break space after the sign), and with
// Konovalov's numbers, which repeat from колено to колено, "№ 5-2 (колено III)".
std::string RospisReferenceText(const TRospis &rospis, const TRospisEntry &entry);

// The listing as a document: a heading per колено, a paragraph per entry
// (number, name, dates, the entry it came from, events with citations as
// footnotes, photo), then its marriages and children, each child by the
// number of their entry or by name. Living people (IsLiving) are named only
// unless options.LivingInFull.
TReportDocument RospisDocument(const TRospis &rospis, const TRospisOptions &options);
