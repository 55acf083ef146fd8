/*
 * Tests the chart layout by feeding LayoutChart small in-memory families through a card-reader
 * callback, then checking the boxes, numbers and lines it returns. TFamilyCards holds the cards
 * and counts how often each identifier is read, so a test can demand that no card is read twice.
 * CheckInvariants applies the geometric and numbering rules every chart must keep, and each test
 * adds expectations for one family shape: ancestor numbering, pedigree collapse, loops, generation
 * limits, spouses, cousin marriage, hourglass charts, date text and a large generated family.
 * Tests that lay out one family several times clear Reads before each layout so the counts stay
 * per chart.
 */
#include "charts/logic/ChartLayout.h"
#include "store/DateValue.h"
#include "generator/StorageGenerator.h"
#include "store/CardStore.h"
#include "store/ListText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Cards in memory; the reader counts how often each is read.
struct TFamilyCards {
    // Cards keyed by identifier; the reader looks ids up here and treats an absent id as a card
    // that does not exist.
    std::map<std::string, TPersonRecord> Cards;
    // Mutable so the reader built by the const Reader() can still count reads.
    mutable std::map<std::string, int> Reads;

    TPersonRecord &Add(const std::string &id, const std::string &father = {}, const std::string &mother = {},
                       const std::vector<std::string> &children = {}, const std::vector<std::string> &spouses = {})
    {
        // operator[] creates or reuses the entry, so a second Add for the same id overwrites every
        // field set below and keeps any other field set directly.
        TPersonRecord &r = Cards[id];
        r.Identifier = id;
        r.Surname = id;
        r.Father = father;
        r.Mother = mother;
        // Children and spouses are stored as joined list text, the form the record keeps them in.
        r.Children = JoinList(children);
        r.Spouses = JoinList(spouses);
        return r;
    }
    TChartCardReader Reader() const
    {
        // The lambda captures this, so the returned reader must not outlive the TFamilyCards. An
        // id with no card still counts as a read and yields a default-constructed record.
        return [this](const std::string &id, TPersonRecord &record) {
            ++Reads[id];
            const auto found = Cards.find(id);
            record = found == Cards.end() ? TPersonRecord{} : found->second;
        };
    }
    // generations defaults to AllGenerations, meaning no limit.
    TChart Layout(const std::string &root, TChartKind kind, int generations = AllGenerations) const
    {
        return LayoutChart(Reader(), root, kind, generations);
    }
};

// Returns the box the person's FullBox index names. If the person is absent, it records a failure
// and returns a static default box, so the caller's later field reads do not crash.
const TChartBox &FullBox(const TChart &chart, const std::string &id)
{
    for (const TChartPerson &person : chart.People)
        if (person.Identifier == id) {
            EXPECT_GE(person.FullBox, 0) << id;
            // at() throws on an index out of range, which turns a bad FullBox into a test error.
            return chart.Boxes.at(std::size_t(person.FullBox));
        }
    ADD_FAILURE() << id << " is not in the chart";
    static const TChartBox none;
    return none;
}

// Collects full and reference boxes alike, so the result's size is how many times the person is
// drawn.
std::vector<const TChartBox *> BoxesOf(const TChart &chart, const std::string &id)
{
    std::vector<const TChartBox *> found;
    for (const TChartBox &box : chart.Boxes)
        if (chart.People[std::size_t(box.Person)].Identifier == id)
            found.push_back(&box);
    return found;
}

// Horizontal centre of a box, used to check that a child stands centred under its parents.
double Centre(const TChartBox &box)
{
    return box.X + box.Width / 2;
}

// What every chart must hold: no two boxes overlap, everything lies inside
// the chart, every person has exactly one full box, references point at it,
// numbers run 1..n over the full boxes, and each card was read once.
void CheckInvariants(const TChart &chart, const TFamilyCards *cards = nullptr)
{
    // Boxes are sorted by left edge so the overlap scan only pairs boxes whose X ranges meet. The
    // inner loop stops at the first box starting at or past box i's right edge.
    std::vector<const TChartBox *> sorted;
    for (const TChartBox &box : chart.Boxes) {
        sorted.push_back(&box);
        EXPECT_GE(box.X, 0);
        EXPECT_GE(box.Y, 0);
        // 1e-6 allows for floating-point rounding at the chart's right and bottom edges.
        EXPECT_LE(box.X + box.Width, chart.Width + 1e-6);
        EXPECT_LE(box.Y + box.Height, chart.Height + 1e-6);
    }
    std::sort(sorted.begin(), sorted.end(), [](auto a, auto b) { return a->X < b->X; });
    for (std::size_t i = 0; i < sorted.size(); ++i)
        for (std::size_t j = i + 1; j < sorted.size() && sorted[j]->X < sorted[i]->X + sorted[i]->Width; ++j) {
            // Boxes whose X ranges overlap must be apart vertically; edges that merely touch count
            // as apart.
            const bool apart = sorted[j]->Y >= sorted[i]->Y + sorted[i]->Height ||
                               sorted[i]->Y >= sorted[j]->Y + sorted[j]->Height;
            // ASSERT ends the helper at the first overlap rather than reporting every pair.
            ASSERT_TRUE(apart) << "boxes of " << chart.People[std::size_t(sorted[i]->Person)].Identifier << " and "
                               << chart.People[std::size_t(sorted[j]->Person)].Identifier << " overlap";
        }
    // Counts non-reference boxes per person index, to check afterwards that each drawn person has
    // exactly one.
    std::vector<int> fullBoxes(chart.People.size(), 0);
    std::set<std::string> numbers;
    std::size_t numbered = 0;
    for (std::size_t b = 0; b < chart.Boxes.size(); ++b)
        if (!chart.Boxes[b].Reference) {
            ++fullBoxes[std::size_t(chart.Boxes[b].Person)];
            // Each full box must be the one its person's FullBox points at.
            EXPECT_EQ(chart.People[std::size_t(chart.Boxes[b].Person)].FullBox, int(b));
        }
    for (std::size_t p = 0; p < chart.People.size(); ++p)
        if (chart.People[p].FullBox >= 0) {
            EXPECT_EQ(fullBoxes[p], 1) << chart.People[p].Identifier;
            numbers.insert(chart.People[p].Number);
            ++numbered;
        }
    for (const TChartBox &box : chart.Boxes) {
        if (box.Reference) {
            // A reference box must point at someone who also has a full box elsewhere in the
            // chart.
            EXPECT_GE(chart.People[std::size_t(box.Person)].FullBox, 0) << "a reference to nobody drawn";
        }
    }
    // Every full box has a number of its own, the root № 1; charts other
    // than an ancestor chart count on 2, 3, ... without a gap.
    EXPECT_EQ(numbers.size(), numbered);
    // Root is a box index; a negative value means there is no root box.
    if (chart.Root >= 0) {
        EXPECT_EQ(chart.People[std::size_t(chart.Boxes[std::size_t(chart.Root)].Person)].Number, "1");
    }
    // Ancestor numbers follow 2n and 2n + 1, so gaps are allowed there; for example, a root whose
    // mother has no father leaves number 6 unused.
    if (chart.Kind != TChartKind::Ancestors) {
        for (std::size_t n = 1; n <= numbered; ++n)
            EXPECT_EQ(numbers.count(std::to_string(n)), 1u) << n;
    }
    if (cards) {
        // Only ids that were read appear in Reads; each of them must have been read exactly once
        // during this layout.
        for (const auto &[id, reads] : cards->Reads) {
            EXPECT_EQ(reads, 1) << id << " read more than once";
        }
    }
}

// A person met twice keeps the number of the first meeting; a missing
// father leaves his number unused; twelve generations go past any int.
TEST(ChartLayoutTest, AncestorNumbersFollowTheirLine)
{
    TFamilyCards family;
    family.Add("R", "F", "M");
    family.Add("F", "FF", "FM");
    // FF is met as 4 (F is 2, so his father is 2·2) and again as 6 (M is 3, so 2·3). The first
    // meeting keeps 4, and 6 is given to nobody.
    family.Add("M", "FF", "MM");  // the same man is the father of both parents
    // MM has no father, so 14 stays unused, and her mother MMM gets 2·7 + 1 = 15.
    family.Add("MM", "", "MMM");
    for (const char *id : {"FF", "FM", "MMM"})
        family.Add(id);
    const TChart chart = family.Layout("R", TChartKind::Ancestors);
    CheckInvariants(chart, &family);
    const std::vector<std::pair<const char *, const char *>> numbers{
        {"R", "1"}, {"F", "2"}, {"M", "3"}, {"FF", "4"}, {"FM", "5"}, {"MM", "7"}, {"MMM", "15"}};
    for (const auto &[id, number] : numbers)
        EXPECT_EQ(chart.People[std::size_t(FullBox(chart, id).Person)].Number, number) << id;

    // A chain G0 → G70 of mothers only, seventy generations deep, with no fathers anywhere.
    TFamilyCards line;
    std::string child = "G0";
    for (int g = 0; g < 70; ++g) {
        const std::string mother = "G" + std::to_string(g + 1);
        line.Add(child, "", mother);
        child = mother;
    }
    // The top of the chain gets a card with no parents.
    line.Add(child);
    // Each mother turns n into 2n + 1, so G70 gets 2^71 − 1. This number exceeds 64 bits, which is
    // why Number is compared as text.
    const TChart deep = line.Layout("G0", TChartKind::Ancestors, AllGenerations);
    // The mothers' line: 2^(g+1) - 1.
    EXPECT_EQ(deep.People[std::size_t(FullBox(deep, "G70").Person)].Number, "2361183241434822606847");
}

TEST(ChartLayoutTest, SmallPedigreeStandsInOrder)
{
    TFamilyCards family;
    family.Add("R", "F", "M");
    family.Add("F", "FF", "FM");
    family.Add("M", "MF", "MM");
    for (const char *id : {"FF", "FM", "MF", "MM"})
        family.Add(id);
    const TChart chart = family.Layout("R", TChartKind::Ancestors);
    CheckInvariants(chart, &family);
    // 1 + 2 + 4 people with no repeats give seven full boxes and no references.
    ASSERT_EQ(chart.Boxes.size(), 7u);
    // CardsRead, the chart's own count, must match the seven cards.
    EXPECT_EQ(chart.CardsRead, 7);

    // Left to right within each generation, father's line first.
    const std::vector<std::vector<std::string>> rows{{"FF", "FM", "MF", "MM"}, {"F", "M"}, {"R"}};
    // Rows are listed top to bottom: grandparents first, the root last.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t i = 0; i < rows[r].size(); ++i) {
            const TChartBox &box = FullBox(chart, rows[r][i]);
            EXPECT_DOUBLE_EQ(box.Y, FullBox(chart, rows[r][0]).Y) << "generations aligned";
            if (i > 0) {
                // Strict less-than: each box ends before the next one in its row begins, with a
                // gap between them.
                EXPECT_LT(FullBox(chart, rows[r][i - 1]).X + FullBox(chart, rows[r][i - 1]).Width, box.X);
            }
            if (r > 0) {
                // Every box must start below the bottom of the first box in the row above.
                EXPECT_LT(FullBox(chart, rows[r - 1][0]).Y + FullBox(chart, rows[r - 1][0]).Height, box.Y)
                    << "parents above children";
            }
        }
    // Each child centred under its parents.
    EXPECT_DOUBLE_EQ(Centre(FullBox(chart, "R")), (Centre(FullBox(chart, "F")) + Centre(FullBox(chart, "M"))) / 2);
    // The same centring holds one generation up: F lies midway between FF and FM.
    EXPECT_DOUBLE_EQ(Centre(FullBox(chart, "F")), (Centre(FullBox(chart, "FF")) + Centre(FullBox(chart, "FM"))) / 2);
    // The numbers genealogists give: the root 1, a father 2n, a mother 2n + 1.
    const std::vector<std::pair<const char *, const char *>> numbers{
        {"R", "1"}, {"F", "2"}, {"M", "3"}, {"FF", "4"}, {"FM", "5"}, {"MF", "6"}, {"MM", "7"}};
    for (const auto &[id, number] : numbers)
        EXPECT_EQ(chart.People[std::size_t(FullBox(chart, id).Person)].Number, number) << id;
    // Lines: a bus and its drops for each couple of parents, all between rows.
    EXPECT_FALSE(chart.Lines.empty());
    // An ancestor chart draws only parent lines, never spouse lines.
    for (const TChartLine &line : chart.Lines)
        EXPECT_EQ(line.Kind, TChartLineKind::Parents);
}

// Parents of Fk and Mk are F(k+1) and M(k+1): 2^(n+1)-1 lines of ancestry
// from 2n+1 people.
TEST(ChartLayoutTest, CollapsedPedigreeDrawsEachPersonOnce)
{
    TFamilyCards family;
    // F_k and M_k share both parents, so each generation has just two people: 2·12 + 1 = 25
    // people, but 2^13 − 1 paths of ancestry.
    const int generations = 12;
    family.Add("R", "F1", "M1");
    for (int k = 1; k <= generations; ++k) {
        const std::string father = k < generations ? "F" + std::to_string(k + 1) : "";
        const std::string mother = k < generations ? "M" + std::to_string(k + 1) : "";
        family.Add("F" + std::to_string(k), father, mother);
        family.Add("M" + std::to_string(k), father, mother);
    }
    const TChart chart = family.Layout("R", TChartKind::Ancestors);
    CheckInvariants(chart, &family);
    ASSERT_EQ(chart.People.size(), std::size_t(2 * generations + 1));
    std::size_t references = 0;
    for (const TChartBox &box : chart.Boxes)
        references += box.Reference;
    EXPECT_GT(references, 0u);
    // Boxes are one full box per drawn person plus the references, so their count cannot exceed
    // people plus references.
    EXPECT_LE(chart.Boxes.size(), chart.People.size() + references);
    // Mk's parents are already drawn above Fk: Mk's stand as references, and
    // nothing above them.
    for (const TChartBox *box : BoxesOf(chart, "F3")) {
        // F3's reference boxes stand above the root, where generation numbers are negative.
        if (box->Reference) {
            EXPECT_LT(box->Generation, 0);
        }
    }
    // Every full box of generation k sits in one row.
    for (int k = 1; k <= generations; ++k)
        EXPECT_DOUBLE_EQ(FullBox(chart, "F" + std::to_string(k)).Y, FullBox(chart, "M" + std::to_string(k)).Y);
}

TEST(ChartLayoutTest, LoopsAndMissingCardsStop)
{
    TFamilyCards family;
    // A and B are each other's parent and child, which forms a loop, and A's mother "gone" has no
    // card.
    family.Add("A", "B", "gone");
    family.Add("B", "A", "", {"A"});
    family.Cards["A"].Children = JoinList({"B"});
    for (TChartKind kind : {TChartKind::Ancestors, TChartKind::Descendants, TChartKind::Hourglass}) {
        // Read counts are cleared so the once-only rule applies to each layout on its own.
        family.Reads.clear();
        const TChart chart = family.Layout("A", kind);
        CheckInvariants(chart, &family);
        EXPECT_EQ(BoxesOf(chart, "A").size(), 2u) << "the root once more, as a reference";
        // In the hourglass, B is reached both as A's father above and as A's child below, so one
        // of his two boxes is a reference.
        EXPECT_EQ(BoxesOf(chart, "B").size(), kind == TChartKind::Hourglass ? 2u : 1u);
        ASSERT_FALSE(BoxesOf(chart, "gone").empty());
        EXPECT_TRUE(chart.People[std::size_t(BoxesOf(chart, "gone")[0]->Person)].Missing);
    }
}

TEST(ChartLayoutTest, GenerationsLimitCutsAndMarks)
{
    // R has parents F and M, grandfather FF, child C and grandchild G. FF and G are the only
    // people two generations from R.
    TFamilyCards family;
    family.Add("R", "F", "M", {"C"});
    family.Add("F", "FF");
    family.Add("M");
    family.Add("FF");
    family.Add("C", "R", "", {"G"});
    family.Add("G", "C");
    struct TCase {
        TChartKind Kind;
        int Generations;
        std::size_t Boxes;
        std::set<std::string> Marked;  // the boxes whose relatives are cut off
    };
    // With limit 1 only R is drawn, marked because his parents are cut off. With limit 2, F is
    // marked for FF, while M, who has no parents, is not. Descendants with limit 2 draw R and C,
    // with C marked for G. Hourglass with limit 2 draws R, F, M and C, with F and C marked.
    const TCase cases[] = {
        {TChartKind::Ancestors, 1, 1, {"R"}},         {TChartKind::Ancestors, 2, 3, {"F"}},
        {TChartKind::Ancestors, AllGenerations, 4, {}}, {TChartKind::Descendants, 2, 2, {"C"}},
        {TChartKind::Hourglass, 2, 4, {"F", "C"}},     {TChartKind::Hourglass, AllGenerations, 6, {}},
    };
    for (const TCase &c : cases) {
        family.Reads.clear();
        const TChart chart = family.Layout("R", c.Kind, c.Generations);
        CheckInvariants(chart, &family);
        EXPECT_EQ(chart.Boxes.size(), c.Boxes) << int(c.Kind) << "/" << c.Generations;
        // FF and G are read only when nothing limits the chart: ancestors reach FF alone, and the
        // hourglass reaches both.
        EXPECT_EQ(family.Reads.count("FF") + family.Reads.count("G"), c.Generations == AllGenerations ? (c.Kind == TChartKind::Hourglass ? 2u : 1u) : 0u)
            << "cards beyond the limit are not read";
        for (const TChartBox &box : chart.Boxes)
            EXPECT_EQ(box.MoreAbove || box.MoreBelow, c.Marked.count(chart.People[std::size_t(box.Person)].Identifier) == 1);
    }
}

// P has children with two wives and one whose mother is not known.
TEST(ChartLayoutTest, DescendantsStandWithTheirSpouses)
{
    TFamilyCards family;
    // P has A and B with W1, C with W2, and D with no known mother.
    family.Add("P", "", "", {"A", "B", "C", "D"}, {"W1", "W2"});
    family.Add("W1", "", "", {"A", "B"}, {"P"});
    family.Add("W2", "", "", {"C"}, {"P"});
    family.Add("A", "P", "W1");
    family.Add("B", "P", "W1");
    family.Add("C", "P", "W2");
    family.Add("D", "P", "");
    const TChart chart = family.Layout("P", TChartKind::Descendants);
    CheckInvariants(chart, &family);
    const TChartBox &p = FullBox(chart, "P"), &w1 = FullBox(chart, "W1"), &w2 = FullBox(chart, "W2");
    EXPECT_DOUBLE_EQ(p.Y, w1.Y);
    EXPECT_DOUBLE_EQ(p.Y, w2.Y);
    // P stands leftmost, and his wives follow in the order of his card.
    EXPECT_LT(p.X, w1.X);
    EXPECT_LT(w1.X, w2.X);
    // The children below, the unknown mother's first, then each wife's.
    const std::vector<std::string> order{"D", "A", "B", "C"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_GT(FullBox(chart, order[i]).Y, p.Y + p.Height);
        if (i > 0) {
            EXPECT_LT(FullBox(chart, order[i - 1]).X, FullBox(chart, order[i]).X);
        }
    }
    std::size_t spouseLines = 0;
    for (const TChartLine &line : chart.Lines)
        spouseLines += line.Kind == TChartLineKind::Spouses;
    // One spouse line for each of P's two wives.
    EXPECT_EQ(spouseLines, 2u);
}

// Two grandchildren of the root marry each other: their child is drawn once,
// and the spouse who is a descendant too is a reference where they married.
TEST(ChartLayoutTest, CousinMarriageInDescendants)
{
    TFamilyCards family;
    // X and Y are grandchildren of R through S1 and S2; they marry, and Z is their child.
    family.Add("R", "", "", {"S1", "S2"});
    family.Add("S1", "R", "", {"X"});
    family.Add("S2", "R", "", {"Y"});
    family.Add("X", "S1", "", {"Z"}, {"Y"});
    family.Add("Y", "S2", "", {"Z"}, {"X"});
    family.Add("Z", "X", "Y");
    for (TChartKind kind : {TChartKind::Descendants, TChartKind::Hourglass}) {
        family.Reads.clear();
        const TChart chart = family.Layout("R", kind);
        CheckInvariants(chart, &family);
        EXPECT_EQ(BoxesOf(chart, "Z").size(), 1u);
        // X and Y each have a full box under their own parent and a reference box beside the other
        // as spouse.
        EXPECT_EQ(BoxesOf(chart, "X").size(), 2u);
        EXPECT_EQ(BoxesOf(chart, "Y").size(), 2u);
        EXPECT_FALSE(FullBox(chart, "X").Reference);
        EXPECT_FALSE(FullBox(chart, "Y").Reference);
        // X and Y stand in the grandchildren's row, Z below.
        EXPECT_DOUBLE_EQ(FullBox(chart, "X").Y, FullBox(chart, "Y").Y);
        EXPECT_GT(FullBox(chart, "Z").Y, FullBox(chart, "X").Y);
    }
    // X's card does not list Z: Z is drawn under Y, still once.
    family.Cards["X"].Children.clear();
    family.Reads.clear();
    const TChart chart = family.Layout("R", TChartKind::Descendants);
    CheckInvariants(chart, &family);
    EXPECT_EQ(BoxesOf(chart, "Z").size(), 1u);
    EXPECT_FALSE(FullBox(chart, "Z").Reference);
}

TEST(ChartLayoutTest, HourglassPutsAncestorsAboveAndDescendantsBelow)
{
    TFamilyCards family;
    family.Add("R", "F", "M", {"C1", "C2"}, {"W"});
    family.Add("F");
    family.Add("M");
    family.Add("W", "", "", {"C1", "C2"}, {"R"});
    family.Add("C1", "R", "W");
    family.Add("C2", "R", "W");
    const TChart chart = family.Layout("R", TChartKind::Hourglass);
    CheckInvariants(chart, &family);
    EXPECT_EQ(chart.Boxes.size(), 6u);
    const TChartBox &r = FullBox(chart, "R");
    // Root must index R's full box, not a copy of it.
    EXPECT_EQ(&chart.Boxes[std::size_t(chart.Root)], &r);
    EXPECT_LT(FullBox(chart, "F").Y + FullBox(chart, "F").Height, r.Y);
    EXPECT_GT(FullBox(chart, "C1").Y, r.Y + r.Height);
    // The spouse W stands in R's own row, between the ancestors and the children.
    EXPECT_DOUBLE_EQ(FullBox(chart, "W").Y, r.Y);
    EXPECT_DOUBLE_EQ(Centre(r), (Centre(FullBox(chart, "F")) + Centre(FullBox(chart, "M"))) / 2);
}

TEST(ChartLayoutTest, DatesInShortForm)
{
    const struct {
        const char *Birth, *Death, *Text;
    } cases[] = {
        {"15.03.1950", "00.00.2010", "15.03.1950 – 2010"},
        {"00.03.1950", "00.00.0000", "р. 03.1950"},
        {"00.00.0000", "01.02.1901", "ум. 01.02.1901"},
        {"00.00.0000", "00.00.0000", ""},
        {"15.03.0000", "00.00.1990", "? – 1990"},
        // Dates that say more show as the card list shows them.
        {"JULIAN 12.01.1850", "ABT 00.00.1910", "12 (24) января 1850 – около 1910"},
        {"00.00.0000 | в детстве", "00.00.0000", "р. в детстве"},
    };
    for (const auto &c : cases) {
        TPersonRecord record;
        // Where ParseDateValue yields nothing, PlainDateValue keeps the raw text as the value.
        SetBirthValue(record, ParseDateValue(c.Birth).value_or(PlainDateValue(c.Birth)));
        SetDeathValue(record, ParseDateValue(c.Death).value_or(PlainDateValue(c.Death)));
        EXPECT_EQ(ChartDatesText(record), c.Text);
    }
}

// Generated families whose members marry their cousins: every chart of many
// roots keeps the rules, at every limit.
TEST(ChartLayoutTest, GeneratedCousinFamiliesKeepTheRules)
{
    TFamilyCards family;
    for (const TGeneratedCard &card : GenerateFamily({1500, 7, true}))
        family.Cards[card.Record.Identifier] = card.Record;
    std::vector<std::string> roots;
    // The first 400 identifiers in the map's sorted order serve as candidate roots.
    for (const auto &[id, record] : family.Cards)
        if (roots.size() < 400)
            roots.push_back(id);
    std::size_t references = 0;
    // Every 20th candidate is used: 20 roots × 3 kinds × 3 limits give 180 layouts.
    for (std::size_t i = 0; i < roots.size(); i += 20)
        for (TChartKind kind : {TChartKind::Ancestors, TChartKind::Descendants, TChartKind::Hourglass})
            for (int generations : {3, 8, AllGenerations}) {
                family.Reads.clear();
                const TChart chart = family.Layout(roots[i], kind, generations);
                SCOPED_TRACE(roots[i] + " kind " + std::to_string(int(kind)) + " gen " + std::to_string(generations));
                CheckInvariants(chart, &family);
                for (const TChartBox &box : chart.Boxes) {
                    references += box.Reference;
                    if (generations != AllGenerations) {
                        // The root is generation 0, so limit n allows generations −(n − 1) through
                        // n − 1; for example, limit 3 allows −2 to 2.
                        EXPECT_LT(std::abs(box.Generation), generations);
                    }
                }
            }
    // References are summed over all 180 charts; the rule is only that some repeated relative
    // appears somewhere.
    EXPECT_GT(references, 0u) << "the generated families collapse";
}

} // namespace
