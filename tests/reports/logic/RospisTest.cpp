/*
 * Tests the rospis builders against an in-memory family: BuildDescendantsRospis under each
 * numbering and filter option, BuildAncestorsRospis with its Ahnentafel numbers, and the helpers
 * RospisReferenceText and RomanNumeral. TFamily hands cards to the builder through a reader
 * callback that counts reads, so the tests can also check that each card is read once per build.
 * Results are compared as Listing lines of identifier, number and generation in entry order. They
 * are also compared through the index links: Entry.Person into People, Person.Entry back into
 * Entries, and each person's Families of spouse and children.
 */
#include "reports/logic/Rospis.h"
#include "store/ListText.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A family in memory; the reader counts the reads of each card.
struct TFamily {
    // Cards keyed by identifier; Add on an existing id replaces its fields, which the Henry test
    // uses to give c10 a child.
    std::map<std::string, TReportPerson> Cards;
    // Mutable so the const reader can count; the first test clears it before each build and
    // expects every count to be 1.
    mutable std::map<std::string, int> Reads;

    // Spouses and children are stored as joined list text, as on a real card, so the builder has
    // to split them back.
    void Add(const std::string &id, int sex, const std::string &father = {}, const std::string &mother = {},
             const std::vector<std::string> &spouses = {}, const std::vector<std::string> &children = {})
    {
        // operator[] creates the card when absent, so a second Add for the same id overwrites
        // rather than duplicates.
        TPersonRecord &r = Cards[id].Record;
        r.Identifier = id;
        r.Name = id;
        r.Sex = sex;
        r.Father = father;
        r.Mother = mother;
        r.Spouses = JoinList(spouses);
        r.Children = JoinList(children);
    }
    TReportReader Reader() const
    {
        // The lambda captures this, so the reader must not outlive the TFamily it came from.
        return [this](const std::string &id, TReportPerson &person) {
            ++Reads[id];
            const auto found = Cards.find(id);
            // An unknown id gives an empty person marked Missing instead of failing; a build
            // rooted at such an id yields no entries.
            if (found == Cards.end()) {
                person = TReportPerson{};
                person.Missing = true;
            } else {
                person = found->second;
            }
        };
    }
};

// P marries twice: A and B with W1, C (no children) with W2. A's daughter A2
// marries B's son B1, her cousin; their son X descends from P twice.
TFamily SmallFamily()
{
    TFamily f;
    // The tests treat sex 1 as a man: the men-only and male-line cases drop the children of B and
    // A2, both of sex 2.
    f.Add("P", 1, {}, {}, {"W1", "W2"}, {"A", "B", "C"});
    f.Add("W1", 2, {}, {}, {"P"}, {"A", "B"});
    f.Add("W2", 2, {}, {}, {"P"}, {"C"});
    f.Add("A", 1, "P", "W1", {"AW"}, {"A1", "A2"});
    f.Add("AW", 2, {}, {}, {"A"}, {"A1", "A2"});
    f.Add("B", 2, "P", "W1", {"BH"}, {"B1"});
    f.Add("BH", 1, {}, {}, {"B"}, {"B1"});
    f.Add("C", 1, "P", "W2");
    f.Add("A1", 1, "A", "AW");
    // A2 and B1 are cousins married to each other, so X is reachable from P through A and through
    // B; this is the collapse the later tests check.
    f.Add("A2", 2, "A", "AW", {"B1"}, {"X"});
    f.Add("B1", 1, "BH", "B", {"A2"}, {"X"});
    f.Add("X", 1, "B1", "A2");
    return f;
}

// "id number колено" for every entry, in the order listed.
std::vector<std::string> Listing(const TRospis &rospis)
{
    std::vector<std::string> lines;
    for (const TRospisEntry &entry : rospis.Entries)
        lines.push_back(rospis.People[std::size_t(entry.Person)].Data.Record.Identifier + " " + entry.Number + " " +
                        std::to_string(entry.Generation));
    return lines;
}

// One row of the numbering table: the options passed to BuildDescendantsRospis and the listing
// expected from them.
struct TNumberingCase {
    const char *Name;
    TRospisOptions Options;
    std::vector<std::string> Expected;
};

TEST(RospisTest, EachNumberingGivesItsNumbersOnceEach)
{
    using N = TRospisNumbering;
    // Options are positional: a flag false in every row, the numbering, the male-line flag, the
    // daughters'-children flag and a generation limit. In Konovalov numbers, "B1 3-2" means third
    // in its generation with a parent numbered 2 in the one above. In d'Aboville numbers each
    // child appends its place to the parent's number, so 1.2.1 is B's first child. Henry
    // concatenates the places without separators.
    const std::vector<TNumberingCase> cases{
        {"Konovalov", {false, N::Konovalov},
         {"P 1 1", "A 1-1 2", "B 2-1 2", "C 3-1 2", "A1 1-1 3", "A2 2-1 3", "B1 3-2 3", "X 1-2 4"}},
        {"d'Aboville", {false, N::DAboville},
         {"P 1 1", "A 1.1 2", "B 1.2 2", "C 1.3 2", "A1 1.1.1 3", "A2 1.1.2 3", "B1 1.2.1 3", "X 1.1.2.1 4"}},
        {"Henry", {false, N::Henry},
         {"P 1 1", "A 11 2", "B 12 2", "C 13 2", "A1 111 3", "A2 112 3", "B1 121 3", "X 1121 4"}},
        // Men only; B's and A2's children belong to other families.
        {"Dolgorukov", {false, N::Dolgorukov}, {"P 1 1", "A 2 2", "C 3 2", "A1 4 3"}},
        {"male line without daughters' children", {false, N::Konovalov, true, false},
         {"P 1 1", "A 1-1 2", "B 2-1 2", "C 3-1 2", "A1 1-1 3", "A2 2-1 3"}},
        // B's son is listed, his son X is reached through A2, a daughter of the line.
        {"male line with daughters' children", {false, N::DAboville, true, true},
         {"P 1 1", "A 1.1 2", "B 1.2 2", "C 1.3 2", "A1 1.1.1 3", "A2 1.1.2 3", "B1 1.2.1 3", "X 1.1.2.1 4"}},
        {"two колена", {false, N::Konovalov, false, true, 2}, {"P 1 1", "A 1-1 2", "B 2-1 2", "C 3-1 2"}},
    };
    const TFamily family = SmallFamily();
    for (const TNumberingCase &c : cases) {
        // Reset so the counts cover this build alone.
        family.Reads.clear();
        const TRospis rospis = BuildDescendantsRospis(family.Reader(), "P", c.Options);
        EXPECT_EQ(Listing(rospis), c.Expected) << c.Name;
        // Only the two-generation row cuts descendants off, so Truncated is expected there and
        // nowhere else.
        EXPECT_EQ(rospis.Truncated, c.Options.Generations == 2) << c.Name;
        // Unread cards are absent from the map, and each read one must show exactly 1, even for X,
        // who is reached twice.
        for (const auto &[id, reads] : family.Reads)
            EXPECT_EQ(reads, 1) << c.Name << ": " << id;
    }
}

TEST(RospisTest, MarriagesGroupChildrenAndCollapseRefersToTheFirstEntry)
{
    const TFamily family = SmallFamily();
    const TRospis rospis = BuildDescendantsRospis(family.Reader(), "P");
    // Maps an identifier to its index in People and fails the test when it is absent.
    const auto person = [&](const std::string &id) {
        for (std::size_t i = 0; i < rospis.People.size(); ++i)
            if (rospis.People[i].Data.Record.Identifier == id)
                return int(i);
        ADD_FAILURE() << id;
        return -1;
    };
    // Entries[0] is the root P.
    const TRospisPerson &p = rospis.People[std::size_t(rospis.Entries[0].Person)];
    ASSERT_EQ(p.Families.size(), 2u);
    EXPECT_EQ(p.Families[0].Spouse, person("W1"));
    EXPECT_EQ(p.Families[0].Children, (std::vector<int>{person("A"), person("B")}));
    EXPECT_EQ(p.Families[1].Spouse, person("W2"));
    EXPECT_EQ(p.Families[1].Children, std::vector<int>{person("C")});

    // X is A2's entry's child; under B1 he is the same person, pointing at it.
    const TRospisEntry &x = rospis.Entries[std::size_t(rospis.People[std::size_t(person("X"))].Entry)];
    EXPECT_EQ(rospis.People[std::size_t(rospis.Entries[std::size_t(x.Parent)].Person)].Data.Record.Identifier, "A2");
    const TRospisPerson &b1 = rospis.People[std::size_t(person("B1"))];
    ASSERT_EQ(b1.Families.size(), 1u);
    EXPECT_EQ(b1.Families[0].Spouse, person("A2"));
    EXPECT_EQ(b1.Families[0].Children, std::vector<int>{person("X")});
    // The reference is X's number 1-2 and his generation IV in Roman numerals, with a no-break
    // space after the number sign.
    EXPECT_EQ(RospisReferenceText(rospis, x), "№\u00a01-2 (колено IV)");
    // C's card names no spouse, so he has no family at all, not even an empty one.
    EXPECT_TRUE(rospis.People[std::size_t(person("C"))].Families.empty());
}

TEST(RospisTest, DaughtersOfTheLineShowTheirChildrenOnlyWhenAsked)
{
    const TFamily family = SmallFamily();
    // Under both the men-only Dolgorukov build and the male-line Konovalov build, B is still in
    // People with her family with BH. Only the daughters'-children flag decides whether that
    // family lists B1.
    for (const bool children : {true, false}) {
        for (const TRospisOptions &options :
             {TRospisOptions{false, TRospisNumbering::Dolgorukov, false, children},
              TRospisOptions{false, TRospisNumbering::Konovalov, true, children}}) {
            const TRospis rospis = BuildDescendantsRospis(family.Reader(), "P", options);
            const TRospisPerson *b = nullptr;
            for (const TRospisPerson &person : rospis.People)
                if (person.Data.Record.Identifier == "B")
                    b = &person;
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(b->Families.size(), 1u);
            EXPECT_EQ(rospis.People[std::size_t(b->Families[0].Spouse)].Data.Record.Identifier, "BH");
            EXPECT_EQ(b->Families[0].Children.size(), children ? 1u : 0u);
        }
    }
}

// Henry numbers use one digit per place, so from the tenth child on the place is bracketed.
// Otherwise 1(10) would read as child 1 of child 1 followed by a 0.
TEST(RospisTest, HenryBracketsATenthChildAndLaterOnes)
{
    TFamily family;
    std::vector<std::string> children;
    for (int i = 1; i <= 11; ++i)
        children.push_back("c" + std::to_string(i));
    family.Add("P", 1, {}, {}, {}, children);
    for (const std::string &child : children)
        family.Add(child, 1, "P");
    // Re-adding c10 replaces his card to give him the child g.
    family.Add("c10", 1, "P", {}, {}, {"g"});
    family.Add("g", 2, "c10");
    const TRospis rospis = BuildDescendantsRospis(family.Reader(), "P", {false, TRospisNumbering::Henry});
    const std::vector<std::string> listing = Listing(rospis);
    // P, eleven children and g give 13 entries; g comes last, after every child of the root.
    ASSERT_EQ(listing.size(), 13u);
    // g, the first child of c10, becomes 1(10) followed by 1.
    EXPECT_EQ(listing[10], "c10 1(10) 2");
    EXPECT_EQ(listing[11], "c11 1(11) 2");
    EXPECT_EQ(listing[12], "g 1(10)1 3");
}

TEST(RospisTest, AncestorsTakeAhnentafelNumbersAndCollapsedOnesOnce)
{
    const TFamily family = SmallFamily();
    // Ahnentafel numbering gives a father 2n and a mother 2n+1: X 1, B1 2, A2 3, B 5, A 6. P and
    // W1 take 10 and 11 as B's parents, because B is numbered before A.
    const TRospis rospis = BuildAncestorsRospis(family.Reader(), "X");
    // P and W1 are B's parents (10, 11) and A's (14, 15): listed once.
    EXPECT_EQ(Listing(rospis), (std::vector<std::string>{"X 1 1", "B1 2 2", "A2 3 2", "BH 4 3", "B 5 3", "A 6 3",
                                                         "AW 7 3", "P 10 4", "W1 11 4"}));
    // Entries[5] is A; his father and mother point at entries 7 and 8, the ones made for P and W1
    // under B.
    const TRospisEntry &a = rospis.Entries[5];
    EXPECT_EQ(rospis.People[std::size_t(a.Father)].Entry, 7);
    EXPECT_EQ(rospis.People[std::size_t(a.Mother)].Entry, 8);
    // The ancestor build records no families for A.
    EXPECT_TRUE(rospis.People[std::size_t(a.Person)].Families.empty());
}

TEST(RospisTest, DeepAncestryAndLoopsEnd)
{
    // Seventy generations of fathers: the numbers pass every integer type.
    TFamily line;
    // Each g(i) has g(i+1) as father; g70 has no card, so the chain stops at 70 entries.
    for (int i = 0; i < 70; ++i)
        line.Add("g" + std::to_string(i), 1, "g" + std::to_string(i + 1));
    const TRospis deep = BuildAncestorsRospis(line.Reader(), "g0");
    ASSERT_EQ(deep.Entries.size(), 70u);
    // Along a chain of fathers each number doubles, so g69 is 2^69, past any 64-bit integer;
    // Number is therefore kept as text.
    EXPECT_EQ(deep.Entries.back().Number, "590295810358705651712");  // 2^69
    EXPECT_EQ(deep.Generations, 70);

    // A card among its own descendants and ancestors.
    TFamily loop;
    // a and b are each other's father and child; both builds must stop after two entries instead
    // of looping.
    loop.Add("a", 1, "b", {}, {}, {"b"});
    loop.Add("b", 1, "a", {}, {}, {"a"});
    EXPECT_EQ(BuildDescendantsRospis(loop.Reader(), "a").Entries.size(), 2u);
    EXPECT_EQ(BuildAncestorsRospis(loop.Reader(), "a").Entries.size(), 2u);
    // A root with no card gives an empty rospis.
    EXPECT_TRUE(BuildDescendantsRospis(loop.Reader(), "nobody").Entries.empty());
}

TEST(RospisTest, RomanNumerals)
{
    // Covers the subtractive pairs IV, IX, XL, CM and XC, as well as additive runs.
    const std::vector<std::pair<int, std::string>> cases{{1, "I"}, {4, "IV"}, {9, "IX"}, {14, "XIV"}, {40, "XL"},
                                                         {1994, "MCMXCIV"}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(RomanNumeral(value), text);
}

}  // namespace
