/*
 * Tests how a family tree is counted, walked and saved as a text file with one tab per level, in
 * full or compact form. Two helpers turn the writer's walk and the view's node-by-node expansion
 * into the same tab-indented lines, so tests can compare them directly. The cases cover exact
 * bytes, empty trees, the line limit and the user's answer to the compact question, counts wider
 * than 64 bits, cycle walks that stop counting, abandoned writes, and an imported genealogy of
 * 3,010 cards. Each test makes its own card folder, except the royal tests, which share one
 * imported storage for the whole suite.
 */
#include "trees/logic/TreeText.h"
#include "common/Royal92.h"

#include "trees/TreeFixture.h"

#include "gedcom/GedcomImport.h"
#include "store/CardFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace {

// Collects the writer's walk in the given form as lines prefixed by one tab per level. The
// callback answers true for every line.
std::vector<std::string> WalkedLines(const TFamilyTree &tree, TTreeFileForm form)
{
    TTreeTextWriter writer(tree);
    std::vector<std::string> lines;
    writer.WalkLines(form, [&](int level, std::string_view text) {
        lines.push_back(std::string(level, '\t') + std::string(text));
        return true;
    });
    return lines;
}

// The whole tree as the view builds it, node by node, in file form.
std::vector<std::string> ExpandedLines(TFamilyTree &tree)
{
    // Pops from the back and pushes children in reverse, so the first child is taken next; this
    // yields the same depth-first, father-before-mother order as the file. A node is expanded
    // before its children are pushed because its Children list is filled only by ExpandNode.
    std::vector<std::string> lines;
    std::vector<TTreeNode *> pending{tree.Root()};
    while (!pending.empty()) {
        TTreeNode *node = pending.back();
        pending.pop_back();
        lines.push_back(std::string(node->Level, '\t') + node->Text);
        tree.ExpandNode(*node);
        for (auto child = node->Children.rbegin(); child != node->Children.rend(); ++child)
            pending.push_back(child->get());
    }
    return lines;
}

// Ends every line with CR LF, the last one included, matching the file bytes the tests expect.
std::string Joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

// Root with both parents and a paternal grandfather: the father's branch comes before the mother,
// and the root's birthday with day 00 shows only month and year.
TEST(TreeTextTest, FourNodeAncestorTreeByteForByte)
{
    TTestFolder folder;
    // Windows-1251 in the cards, UTF-8 in the file.
    folder.MakeCard("root", "[Main]\r\nName=\xC0\xED\xED\xE0\r\nBirthday=00.03.1950\r\nFather=dad\r\nMother=mum\r\n");
    folder.MakeCard("dad", "[Main]\r\nSurname=\xC8\xE2\xE0\xED\xEE\xE2\r\nFather=granddad\r\n");
    folder.MakeCard("granddad", "[Main]\r\nSurname=Old\r\n");
    folder.MakeCard("mum", "[Main]\r\nName=Mary\r\n");
    TFamilyTree tree;
    tree.BuildParentsTree(folder.Storage(), "root");

    const std::string path = folder.Path() + "/tree.txt";
    // A longer old file checks that saving replaces the file entirely rather than writing over its
    // start.
    TTestFolder::WriteBytes(path, "an older, longer file that must be replaced entirely");
    bool asked = false;
    // The tree is far below the limit, so the question callback must not run; it sets asked only
    // when called.
    ASSERT_TRUE(SaveTreeFile(tree, path, TreeFileLineLimit, [&](const TTreeSize &) { return asked = true; }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(TTestFolder::ReadBytes(path),
              "Анна Март 1950 года\r\n"
              "\tИванов\r\n"
              "\t\tOld\r\n"
              "\tMary\r\n");
}

// A tree never built writes an empty file; after building, the missing child card "gone" still
// gets its line, with empty text.
TEST(TreeTextTest, EmptyTextsAndEmptyTrees)
{
    TTestFolder folder;
    WriteCards(folder, {{"R", "", "", {"gone", "C"}}, {"C"}});
    TFamilyTree tree;
    const std::string path = folder.Path() + "/tree.txt";

    // No question can arise here, so an empty callback is passed.
    ASSERT_TRUE(SaveTreeFile(tree, path, TreeFileLineLimit, {}));
    EXPECT_EQ(TTestFolder::ReadBytes(path), "");

    tree.BuildChildrenTree(folder.Storage(), "R");
    ASSERT_TRUE(SaveTreeFile(tree, path, TreeFileLineLimit, {}));
    EXPECT_EQ(TTestFolder::ReadBytes(path), "R\r\n\t\r\n\tC\r\n");
}

// One tree shape: the cards, whose first entry is the root, and which way the tree is built.
struct TShapeCase {
    const char *Name;
    std::vector<TFixtureCard> Cards;
    TTreeKind Kind;
};

void PrintTo(const TShapeCase &c, std::ostream *out)
{
    *out << c.Name;
}

// Shapes that stress the counting: shared ancestors and descendants, a child listed twice, a card
// that is its own father, loops with side branches, a loop entered from two sides, and five cards
// each the child of all the others.
const TShapeCase ShapeCases[] = {
    {"SharedAncestors",
     {{"R", "F", "M", {}}, {"F", "G", "H", {}}, {"M", "G", "H", {}}, {"G", "X", "", {}}, {"H", "X", "", {}}, {"X"}},
     TTreeKind::Parents},
    {"SharedDescendants",
     {{"R", "", "", {"A", "B", "A"}}, {"A", "", "", {"C", "D"}}, {"B", "", "", {"C"}}, {"C", "", "", {"D"}}, {"D"}},
     TTreeKind::Children},
    {"OwnFather", {{"R", "R", "F", {}}, {"F", "R", "", {}}}, TTreeKind::Parents},
    {"LoopOfFiveDownwardsWithSideBranches",
     {{"A", "", "", {"B", "X"}},
      {"B", "", "", {"C"}},
      {"C", "", "", {"D", "X"}},
      {"D", "", "", {"E"}},
      {"E", "", "", {"A", "C"}},
      {"X", "", "", {"Y"}},
      {"Y"}},
     TTreeKind::Children},
    {"LoopEnteredFromTwoSides",
     {{"R", "P", "Q", {}}, {"P", "Q", "", {}}, {"Q", "", "S", {}}, {"S", "P", "T", {}}, {"T"}},
     TTreeKind::Parents},
    {"EveryoneEveryonesChild",
     {{"A", "", "", {"B", "C", "D", "E"}},
      {"B", "", "", {"A", "C", "D", "E"}},
      {"C", "", "", {"A", "B", "D", "E"}},
      {"D", "", "", {"A", "B", "C", "E"}},
      {"E", "", "", {"A", "B", "C", "D"}}},
     TTreeKind::Children},
};

class TreeTextShapes : public ::testing::TestWithParam<TShapeCase> {};

// The count, the walk of the file and the view's own expansion are three ways
// to the same tree; they must agree on every line.
TEST_P(TreeTextShapes, CountWalkAndViewAgree)
{
    const TShapeCase &c = GetParam();
    TTestFolder folder;
    WriteCards(folder, c.Cards);
    TFamilyTree tree;
    if (c.Kind == TTreeKind::Parents)
        tree.BuildParentsTree(folder.Storage(), c.Cards.front().Id);
    else
        tree.BuildChildrenTree(folder.Storage(), c.Cards.front().Id);

    // The count must be exact and match the walk's line count.
    const std::vector<std::string> walked = WalkedLines(tree, TTreeFileForm::Full);
    TTreeTextWriter writer(tree);
    const TTreeSize size = writer.FullSize(TreeFileLineLimit);
    EXPECT_TRUE(size.Exact);
    EXPECT_EQ(static_cast<std::uint64_t>(size.Lines), walked.size());

    // Expanding part of the tree first changes nothing in the file.
    tree.ExpandNode(*tree.Root());
    // Expanding the root and its last child builds part of the tree first; the walk and the count
    // must not change because of it.
    tree.ExpandNode(*tree.Root()->Children.back());
    EXPECT_EQ(WalkedLines(tree, TTreeFileForm::Full), walked);
    EXPECT_EQ(static_cast<std::uint64_t>(TTreeTextWriter(tree).FullSize(TreeFileLineLimit).Lines), walked.size());

    // The view's expansion, continuing from the partly built tree, must give the very same lines.
    EXPECT_EQ(ExpandedLines(tree), walked);
}

INSTANTIATE_TEST_SUITE_P(Trees, TreeTextShapes, ::testing::ValuesIn(ShapeCases),
                         [](const auto &testCase) { return std::string(testCase.param.Name); });

// Two G nodes share one card. Only the first was refreshed under the new folder name; the second,
// made with the old name and never expanded, is still written as Renamed with GG beneath it.
TEST(TreeTextTest, WritesTheTreeAsTheWindowHoldsIt)
{
    TTestFolder folder;
    WriteCards(folder, {{"R", "F", "M", {}}, {"F", "G", "", {}}, {"M", "G", "", {}}, {"G", "GG", "", {}}, {"GG"}});
    TFamilyTree tree;
    tree.BuildParentsTree(folder.Storage(), "R");
    tree.ExpandNode(*tree.Root());
    TTreeNode &father = *tree.Root()->Children[0];
    tree.ExpandNode(father);
    // The first G was edited from the window: new folder, new name.
    std::filesystem::rename(folder.Storage() + "/G", folder.Storage() + "/G2");
    TTestFolder::WriteBytes(folder.Storage() + "/G2/person.ini", "[Main]\r\nSurname=Renamed\r\nFather=GG\r\n");
    // Refreshes the first G with the new folder name, just as the editor window does after a
    // rename.
    tree.RefreshNode(*father.Children[0], "G2");

    const std::string path = folder.Path() + "/tree.txt";
    ASSERT_TRUE(SaveTreeFile(tree, path, TreeFileLineLimit, {}));
    // The second G is read at saving time, under the name its folder has now.
    EXPECT_EQ(TTestFolder::ReadBytes(path),
              "R\r\n\tF\r\n\t\tRenamed\r\n\t\t\tGG\r\n\tM\r\n\t\tRenamed\r\n\t\t\tGG\r\n");
}

TEST(TreeTextTest, TreeAboveTheLimitIsWrittenCompactWhenTheUserAgrees)
{
    TTestFolder folder;
    // A collapsed pedigree of n generations has 2^(n+1) - 1 lines in full: n = 3 gives 15, n = 16
    // gives 131071, n = 100 gives 2^101 - 1.
    WriteCollapsedPedigree(folder, 3);  // 15 lines in full
    TFamilyTree tree;
    tree.BuildParentsTree(folder.Storage(), "R");
    const std::string path = folder.Path() + "/tree.txt";

    // At the limit: full, no question.
    bool asked = false;
    // A size equal to the limit still counts as fitting: no question is asked and the full form is
    // written.
    ASSERT_TRUE(SaveTreeFile(tree, path, 15, [&](const TTreeSize &) { return asked = true; }));
    EXPECT_FALSE(asked);
    const std::string full = TTestFolder::ReadBytes(path);
    EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 15);

    // Above it: the user hears the full size and may refuse; nothing is written then.
    TTestFolder::WriteBytes(path, "old");
    TTreeSize told;
    // With the limit one below the size, the question gets the exact full size; refusing makes
    // SaveTreeFile return false and leaves the old file as it was.
    EXPECT_FALSE(SaveTreeFile(tree, path, 14, [&](const TTreeSize &size) {
        told = size;
        return false;
    }));
    EXPECT_EQ(static_cast<std::uint64_t>(told.Lines), 15u);
    EXPECT_TRUE(told.Exact);
    EXPECT_EQ(TTestFolder::ReadBytes(path), "old");

    // Agreeing writes the compact form, 11 lines instead of 15: F2 and M2 open their branches
    // under F1 and become references under M1, while the leaves F3 and M3 are repeated without the
    // suffix.
    ASSERT_TRUE(SaveTreeFile(tree, path, 14, [](const TTreeSize &) { return true; }));
    // Each branch once; leaves have no branch to refer to.
    EXPECT_EQ(TTestFolder::ReadBytes(path), Joined({"R",
                                                    "\tF1",
                                                    "\t\tF2",
                                                    "\t\t\tF3",
                                                    "\t\t\tM3",
                                                    "\t\tM2",
                                                    "\t\t\tF3",
                                                    "\t\t\tM3",
                                                    "\tM1",
                                                    "\t\tF2 (см. выше)",
                                                    "\t\tM2 (см. выше)"}));
}

// 2^101 - 1 does not fit in 64 bits, so TTreeLineCount has to be wider, and the equality test runs
// on that type itself. FormatLineCount groups digits by three with no-break spaces and leaves
// numbers below 1000 ungrouped.
TEST(TreeTextTest, CountsAstronomicalTreesExactly)
{
    TTestFolder folder;
    WriteCollapsedPedigree(folder, 100);
    TFamilyTree tree;
    tree.BuildParentsTree(folder.Storage(), "R");
    TTreeTextWriter writer(tree);
    const TTreeSize size = writer.FullSize(TreeFileLineLimit);
    EXPECT_TRUE(size.Exact);
    EXPECT_TRUE(size.Lines == (TTreeLineCount(1) << 101) - 1);
    EXPECT_EQ(FormatLineCount(size.Lines), "2\u00A0535\u00A0301\u00A0200\u00A0456\u00A0458\u00A0802\u00A0993\u00A0406\u00A0410\u00A0751");
    EXPECT_EQ(FormatLineCount(0), "0");
    EXPECT_EQ(FormatLineCount(999), "999");
    EXPECT_EQ(FormatLineCount(1000000), "1\u00A0000\u00A0000");

    // The compact form grows with the cards, not with the tree.
    const std::vector<std::string> compact = WalkedLines(tree, TTreeFileForm::Compact);
    // CompactLines must predict exactly the length of the compact walk.
    EXPECT_EQ(compact.size(), writer.CompactLines());
    EXPECT_LT(compact.size(), 500u);
    // The second line is the father of the root; the last line is the second reference under the
    // mother, M1.
    EXPECT_EQ(compact[1], "\tF1");
    EXPECT_EQ(compact.back(), "\t\tM2 (см. выше)");
}

// The noun after the count changes with the count's last digits: 1000001, 1000003 and 1000012 each
// take a different form. An inexact size is reported as more than the limit.
TEST(TreeTextTest, CompactQuestionSaysHowLargeTheFullTreeWouldBe)
{
    const std::string tail = ", а целиком записывается не больше 1\u00A0000\u00A0000 строк.\n\n"
                             "Записать сокращённое дерево? В нём ветвь каждого человека записана один раз, "
                             "а при повторе после имени стоит «(см. выше)».";
    const std::pair<TTreeSize, const char *> cases[] = {
        {{1000001, true}, "1\u00A0000\u00A0001 строку"},
        {{1000003, true}, "1\u00A0000\u00A0003 строки"},
        {{1000012, true}, "1\u00A0000\u00A0012 строк"},
        {{4123456789, true}, "4\u00A0123\u00A0456\u00A0789 строк"},
        {{1000001, false}, "больше 1\u00A0000\u00A0000 строк"},
    };
    for (const auto &[size, count] : cases)
        EXPECT_EQ(CompactTreeQuestion(size, TreeFileLineLimit), "Полное дерево заняло бы " + std::string(count) + tail);
    // The limit passed in, not TreeFileLineLimit, is named, and 21 takes its own word form.
    EXPECT_TRUE(CompactTreeQuestion({22, false}, 21).starts_with("Полное дерево заняло бы больше 21 строки, а целиком"));
}

// Twelve cards, each listing the other eleven as children, give cycles whose full walk cannot be
// counted within any small limit.
TEST(TreeTextTest, CycleWalksBeyondTheLimitStopCounting)
{
    // Twelve cards each listing all others as children: the walk through the
    // cycle alone has billions of lines.
    TTestFolder folder;
    std::vector<TFixtureCard> cards;
    for (int i = 0; i < 12; ++i) {
        TFixtureCard card{"P" + std::to_string(i), "", "", {}};
        for (int j = 0; j < 12; ++j)
            if (j != i)
                card.Children.push_back("P" + std::to_string(j));
        cards.push_back(card);
    }
    WriteCards(folder, cards);
    TFamilyTree tree;
    tree.BuildChildrenTree(folder.Storage(), "P0");

    // Counting stops past the limit of 1000: Exact is false and Lines only shows that the limit
    // was exceeded.
    const TTreeSize size = TTreeTextWriter(tree).FullSize(1000);
    EXPECT_FALSE(size.Exact);
    EXPECT_TRUE(size.Lines > 1000);

    const std::string path = folder.Path() + "/tree.txt";
    TTreeSize told;
    // The question receives the inexact size; agreeing writes the compact form, which stays small.
    ASSERT_TRUE(SaveTreeFile(tree, path, 1000, [&](const TTreeSize &s) {
        told = s;
        return true;
    }));
    EXPECT_FALSE(told.Exact);
    const std::string text = TTestFolder::ReadBytes(path);
    // P0 and, under it, the chain P1 ... P11, each of the twelve with a line for every other card.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 11 * 11 + 11);
}

TEST(TreeTextTest, AbandonedWriteLeavesTheOldFile)
{
    TTestFolder folder;
    // The full file has 131071 lines, so the progress callback runs several times before the write
    // is done.
    WriteCollapsedPedigree(folder, 16);  // 131071 lines
    TFamilyTree tree;
    tree.BuildParentsTree(folder.Storage(), "R");
    const std::string path = folder.Path() + "/tree.txt";
    TTestFolder::WriteBytes(path, "old");

    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    // The progress callback gets lines done and the total. Answering false once done reaches 50000
    // abandons the write: WriteFile returns false, the old file stays, and no temporary file is
    // left behind.
    EXPECT_FALSE(TTreeTextWriter(tree).WriteFile(path, TTreeFileForm::Full, [&](std::uint64_t done, std::uint64_t total) {
        calls.emplace_back(done, total);
        return done < 50000;
    }));
    EXPECT_EQ(TTestFolder::ReadBytes(path), "old");
    ASSERT_GE(calls.size(), 2u);
    // The first report comes before any line, with done 0 and the full total.
    EXPECT_EQ(calls.front(), std::make_pair(std::uint64_t(0), std::uint64_t(131071)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 3)  // storage, data, tree.txt
        << "no temporary file may stay behind";

    calls.clear();
    EXPECT_TRUE(TTreeTextWriter(tree).WriteFile(path, TTreeFileForm::Full, [&](std::uint64_t done, std::uint64_t total) {
        calls.emplace_back(done, total);
        return true;
    }));
    // A finished write ends with a report where done equals the total.
    EXPECT_EQ(calls.back(), std::make_pair(std::uint64_t(131071), std::uint64_t(131071)));
    EXPECT_EQ(std::filesystem::file_size(path), TTestFolder::ReadBytes(path).size());
}

// The European royal houses, 3,010 people with heavy pedigree collapse.
class RoyalTrees : public ::testing::Test {
protected:
    // The import runs once for all tests of the suite; the static folder lives until
    // TearDownTestSuite drops it.
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<TTestFolder>();
        ImportRoyal92(folder_->Storage());
    }
    static void TearDownTestSuite() { folder_.reset(); }

    static std::unique_ptr<TTestFolder> folder_;
};

// Out-of-class definition of the static member; it starts empty until SetUpTestSuite fills it.
std::unique_ptr<TTestFolder> RoyalTrees::folder_;

// For both directions, every card's tree is counted and must stay exact under the limit. The
// largest must fall in a known range, and for that card the walk and the view's expansion must
// agree line for line.
TEST_F(RoyalTrees, LargestTreesAreCountedWalkedAndShownAlike)
{
    const std::string storage = folder_->Storage();
    const std::vector<std::string> cards = ListCardFolders(storage);
    ASSERT_EQ(cards.size(), 3010u);
    for (TTreeKind kind : {TTreeKind::Parents, TTreeKind::Children}) {
        // Every card's tree counted; the largest one about as large as known.
        std::string largest;
        TTreeLineCount largestLines = 0;
        for (const std::string &id : cards) {
            TFamilyTree tree;
            kind == TTreeKind::Parents ? tree.BuildParentsTree(storage, id) : tree.BuildChildrenTree(storage, id);
            const TTreeSize size = TTreeTextWriter(tree).FullSize(TreeFileLineLimit);
            ASSERT_TRUE(size.Exact);
            // The strict comparison keeps the first card that reaches the largest count.
            if (size.Lines > largestLines) {
                largestLines = size.Lines;
                largest = id;
            }
        }
        const auto lines = static_cast<std::uint64_t>(largestLines);
        if (kind == TTreeKind::Parents) {
            EXPECT_GT(lines, 70000u);
            EXPECT_LT(lines, 78000u);
        } else {
            EXPECT_GT(lines, 79000u);
            EXPECT_LT(lines, 87000u);
        }

        TFamilyTree tree;
        kind == TTreeKind::Parents ? tree.BuildParentsTree(storage, largest) : tree.BuildChildrenTree(storage, largest);
        const std::vector<std::string> walked = WalkedLines(tree, TTreeFileForm::Full);
        EXPECT_EQ(walked.size(), lines);
        EXPECT_EQ(ExpandedLines(tree), walked);

        // Compact: a line marked as written above follows an earlier line of
        // the same text that opened a branch.
        const std::vector<std::string> compact = WalkedLines(tree, TTreeFileForm::Compact);
        // The compact form must stay below twice the number of cards, far below the full size.
        EXPECT_LT(compact.size(), cards.size() * 2);
        std::set<std::string> opened;
        std::size_t references = 0;
        // A line's level is its number of leading tabs; the min covers a line made only of tabs,
        // where find returns npos.
        auto levelOf = [](const std::string &line) { return std::min(line.find_first_not_of('\t'), line.size()); };
        for (std::size_t i = 0; i < compact.size(); ++i) {
            const std::size_t level = levelOf(compact[i]);
            const std::string text = compact[i].substr(level);
            // A reference must name a person whose branch was opened by an earlier line.
            if (text.ends_with(SeeAboveSuffix)) {
                ++references;
                EXPECT_TRUE(opened.count(text.substr(0, text.size() - SeeAboveSuffix.size()))) << compact[i];
            } else if (i + 1 < compact.size() && levelOf(compact[i + 1]) > level) {
                opened.insert(text);
            }
        }
        // At least one reference must occur, so the collapse check really ran.
        EXPECT_GT(references, 0u);
    }
}

}  // namespace
