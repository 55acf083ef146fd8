// Charts of a family as plain data: boxes and lines with their places, for the
// chart window and the export to draw. No Qt here.
//
// Real families collapse: one ancestor is reached through many lines. A chart
// draws every person once, in a full box where they are first met (the
// nearest generation, then left to right); wherever they are met again stands
// a small reference box pointing at the full one, and the branch behind it is
// not drawn again. The same rule stops at loops (a card among its own
// ancestors). Each card is read once per layout.
#pragma once

#include "store/CardStore.h"

#include <functional>
#include <string>
#include <vector>

enum class TChartKind {
    Ancestors,    // the root at the bottom, parents above children, father left
    Descendants,  // the root at the top, with spouses; children below their parents
    Hourglass,    // ancestors above the root, descendants below
};

// Every generation, however many there are.
inline constexpr int AllGenerations = 0;
inline constexpr int DefaultChartGenerations = 5;

// Reads one card into the record (as LoadPerson does: a missing card gives a
// blank record). Tests count the reads through it.
using TChartCardReader = std::function<void(const std::string &identifier, TPersonRecord &record)>;

// One person of the chart.
struct TChartPerson {
    std::string Identifier;
    std::string Surname;     // NameVariantsText of the surname
    std::string GivenNames;  // name and patronymic, each in its one-line form
    std::string Dates;       // ChartDatesText of the card
    std::int32_t Sex = 0;
    bool Missing = false;    // nothing could be read: no card of that name, or an empty one
    int FullBox = -1;        // the index of the person's full box
    // Shown on the full box, references say "см. № Number": the root 1; in an
    // ancestor chart a father 2n and a mother 2n + 1 (Ahnentafel), n the
    // child's; in the others, counting on in reading order. Decimal digits.
    std::string Number;
};

struct TChartBox {
    int Person = 0;
    bool Reference = false;
    int Generation = 0;  // 0 for the root, negative above it, positive below
    // The card has parents (above) or children (below) that the generations
    // limit leaves out.
    bool MoreAbove = false, MoreBelow = false;
    double X = 0, Y = 0, Width = 0, Height = 0;  // the top left corner, y downwards
};

enum class TChartLineKind {
    Parents,   // joins children with their parents
    Spouses,   // joins a person with a spouse
};

struct TChartLine {
    TChartLineKind Kind = TChartLineKind::Parents;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

struct TChart {
    TChartKind Kind = TChartKind::Ancestors;
    std::vector<TChartPerson> People;
    std::vector<TChartBox> Boxes;
    std::vector<TChartLine> Lines;
    double Width = 0, Height = 0;  // every box and line lies within (0, 0)-(Width, Height)
    int Root = -1;                 // the root's box
    int CardsRead = 0;
};

// Box sizes and spacing in the chart's units (pixels at 96 dpi).
struct TChartMetrics {
    double BoxWidth = 190, BoxHeight = 64;
    double ReferenceWidth = 120, ReferenceHeight = 40;
    double Gap = 16;           // between neighbouring boxes of a row
    double FamilyGap = 32;     // between boxes of different families
    double GenerationGap = 48; // between rows
};

// The dates of a card in short form: "1950 – 2010", "р. 1950", "ум. 2010";
// day and month as far as they are known (15.03.1950, 03.1950, 1950).
std::string ChartDatesText(const TPersonRecord &record);

// Lays out the chart of the root card. generations counts the rows on each
// side of the root, the root's own included (AllGenerations for no limit).
TChart LayoutChart(const TChartCardReader &read, const std::string &root, TChartKind kind, int generations,
                   const TChartMetrics &metrics = {});
// The same, reading the cards of a storage folder.
TChart LayoutChart(const std::string &storagePath, const std::string &root, TChartKind kind, int generations,
                   const TChartMetrics &metrics = {});
