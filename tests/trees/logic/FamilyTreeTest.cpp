#include "trees/logic/FamilyTree.h"

#include "trees/TreeFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Expands every node the way the view does (depth first, each node on its own)
// and lists the nodes as two blanks per level and the text. Checks on the way
// that a node promises children exactly when it gets some.
std::vector<std::string> ExpandAll(TFamilyTree &tree)
{
    std::vector<std::string> lines;
    std::vector<TTreeNode *> pending;
    if (tree.Root())
        pending.push_back(tree.Root());
    while (!pending.empty()) {
        TTreeNode *node = pending.back();
        pending.pop_back();
        lines.push_back(std::string(2 * node->Level, ' ') + node->Text);
        const bool promised = node->HasChildren();
        tree.ExpandNode(*node);
        EXPECT_EQ(promised, !node->Children.empty()) << "node " << node->Identifier;
        for (auto child = node->Children.rbegin(); child != node->Children.rend(); ++child)
            pending.push_back(child->get());
    }
    return lines;
}

struct TTreeCase {
    const char *Name;
    std::vector<TFixtureCard> Cards;
    TTreeKind Kind;
    std::vector<std::string> Expected;
};

void PrintTo(const TTreeCase &c, std::ostream *out)
{
    *out << c.Name;
}

const TTreeCase TreeCases[] = {
    {"LoneRootUpwards", {{"R", "", "", {"C"}}, {"C"}}, TTreeKind::Parents, {"R"}},
    {"LoneRootDownwards", {{"R", "F", "", {}}, {"F"}}, TTreeKind::Children, {"R"}},
    {"FatherOnly", {{"R", "F", "", {}}, {"F"}}, TTreeKind::Parents, {"R", "  F"}},
    {"MotherOnly", {{"R", "", "M", {}}, {"M"}}, TTreeKind::Parents, {"R", "  M"}},
    {"FatherBeforeMotherDepthFirst",
     {{"R", "F", "M", {}}, {"F", "FF", "", {}}, {"M", "", "MM", {}}, {"FF"}, {"MM"}},
     TTreeKind::Parents,
     {"R", "  F", "    FF", "  M", "    MM"}},
    {"ChildrenInListOrderDepthFirst",
     {{"R", "", "", {"C", "A", "B"}}, {"A", "", "", {"X"}}, {"B"}, {"C"}, {"X"}},
     TTreeKind::Children,
     {"R", "  C", "  A", "    X", "  B"}},
    {"SharedAncestorTwiceWithItsBranch",
     {{"R", "F", "M", {}}, {"F", "G", "", {}}, {"M", "G", "", {}}, {"G", "GG", "GM", {}}, {"GG"}, {"GM"}},
     TTreeKind::Parents,
     {"R", "  F", "    G", "      GG", "      GM", "  M", "    G", "      GG", "      GM"}},
    {"ChildUnderBothParents",
     {{"R", "", "", {"A", "B"}}, {"A", "", "", {"C"}}, {"B", "", "", {"C"}}, {"C", "", "", {"D"}}, {"D"}},
     TTreeKind::Children,
     {"R", "  A", "    C", "      D", "  B", "    C", "      D"}},
    {"MissingCardHasEmptyTextAndNoChildren",
     {{"R", "gone", "M", {}}, {"M"}},
     TTreeKind::Parents,
     {"R", "  ", "  M"}},
    {"SameCardTwiceInOneChildrenList", {{"R", "", "", {"A", "A"}}, {"A"}}, TTreeKind::Children, {"R", "  A", "  A"}},
    // Cycles: a card already on the path from the root appears once more, without children.
    {"OwnFather", {{"R", "R", "M", {}}, {"M"}}, TTreeKind::Parents, {"R", "  R", "  M"}},
    {"OwnChild", {{"R", "", "", {"R", "C"}}, {"C"}}, TTreeKind::Children, {"R", "  R", "  C"}},
    {"TwoCardsEachOthersFather", {{"A", "B", "", {}}, {"B", "A", "", {}}}, TTreeKind::Parents, {"A", "  B", "    A"}},
    {"TwoCardsEachOthersChild", {{"A", "", "", {"B"}}, {"B", "", "", {"A"}}}, TTreeKind::Children, {"A", "  B", "    A"}},
    {"LoopOfFiveUpwards",
     {{"A", "B", "", {}}, {"B", "", "C", {}}, {"C", "D", "", {}}, {"D", "E", "", {}}, {"E", "", "A", {}}},
     TTreeKind::Parents,
     {"A", "  B", "    C", "      D", "        E", "          A"}},
    {"LoopOfFiveDownwards",
     {{"A", "", "", {"B"}}, {"B", "", "", {"C"}}, {"C", "", "", {"D"}}, {"D", "", "", {"E"}}, {"E", "", "", {"A"}}},
     TTreeKind::Children,
     {"A", "  B", "    C", "      D", "        E", "          A"}},
    {"LoopAboveTheRoot",
     {{"R", "A", "", {}}, {"A", "B", "", {}}, {"B", "A", "", {}}},
     TTreeKind::Parents,
     {"R", "  A", "    B", "      A"}},
};

class FamilyTreeCases : public ::testing::TestWithParam<TTreeCase> {};

TEST_P(FamilyTreeCases, ExpandsToTheWholeTree)
{
    const TTreeCase &c = GetParam();
    TTestFolder folder;
    WriteCards(folder, c.Cards);
    TFamilyTree tree;
    const std::string &root = c.Cards.front().Id;
    if (c.Kind == TTreeKind::Parents)
        tree.BuildParentsTree(folder.Storage(), root);
    else
        tree.BuildChildrenTree(folder.Storage(), root);
    EXPECT_EQ(ExpandAll(tree), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Trees, FamilyTreeCases, ::testing::ValuesIn(TreeCases),
                         [](const auto &testCase) { return std::string(testCase.param.Name); });

TEST(FamilyTreeTest, OpensAndExpandsACollapsedTreeWithoutBuildingIt)
{
    // 2^101 - 1 nodes in full: only what is expanded may be built.
    TTestFolder folder;
    WriteCollapsedPedigree(folder, 100);
    TFamilyTree tree;
    tree.BuildParentsTree(folder.Storage(), "R");
    ASSERT_NE(tree.Root(), nullptr);
    EXPECT_FALSE(tree.Root()->ChildrenBuilt);
    EXPECT_TRUE(tree.Root()->HasChildren());

    TTreeNode *node = tree.Root();
    for (int generation = 1; generation <= 100; ++generation) {
        tree.ExpandNode(*node);
        ASSERT_EQ(node->Children.size(), 2u);
        EXPECT_EQ(node->Children[0]->Text, "F" + std::to_string(generation));
        EXPECT_EQ(node->Children[1]->Text, "M" + std::to_string(generation));
        EXPECT_EQ(node->Children[1]->Row, 1);
        EXPECT_EQ(node->Children[1]->Parent, node);
        node = node->Children[1].get();
        EXPECT_EQ(node->Level, generation);
    }
    EXPECT_FALSE(node->HasChildren());
    // The other branches stay unbuilt.
    EXPECT_FALSE(tree.Root()->Children[0]->ChildrenBuilt);
}

TEST(FamilyTreeTest, RefreshChangesTheEditedNodeOnly)
{
    TTestFolder folder;
    WriteCards(folder, {{"R", "F", "M", {}}, {"F", "G", "", {}}, {"M", "G", "", {}}, {"G", "GG", "", {}}, {"GG"}});
    TFamilyTree tree;
    tree.BuildParentsTree(folder.Storage(), "R");
    ExpandAll(tree);
    TTreeNode &first = *tree.Root()->Children[0]->Children[0];
    TTreeNode &second = *tree.Root()->Children[1]->Children[0];
    ASSERT_EQ(first.Text, "G");
    ASSERT_EQ(second.Text, "G");

    // The editor renamed G's folder and changed the surname.
    std::filesystem::rename(folder.Storage() + "/G", folder.Storage() + "/G2");
    TTestFolder::WriteBytes(folder.Storage() + "/G2/person.ini", "[Main]\r\nSurname=Renamed\r\n");
    tree.RefreshNode(first, "G2");

    EXPECT_EQ(TFamilyTree::NodeIdentifier(first), "G2");
    EXPECT_EQ(first.Text, "Renamed");
    EXPECT_EQ(tree.LoadNodeRecord(first).Surname, "Renamed");
    ASSERT_EQ(first.Children.size(), 1u);
    EXPECT_EQ(first.Children[0]->Text, "GG");
    EXPECT_EQ(TFamilyTree::NodeIdentifier(second), "G");
    EXPECT_EQ(second.Text, "G");
    EXPECT_EQ(tree.Root()->Text, "R");
}

TEST(FamilyTreeTest, CardRenamedFromTheWindowKeepsItsBranchWhereItIsOpenedLater)
{
    // G stands above both parents. The first G is edited and its folder
    // renamed while the mother's branch is still closed; her node was made
    // with the old name, and opening it must still find G and its parents.
    TTestFolder folder;
    WriteCards(folder, {{"R", "F", "M", {}}, {"F", "G", "", {}}, {"M", "G", "", {}}, {"G", "GG", "", {}}, {"GG"}});
    TFamilyTree tree;
    tree.BuildParentsTree(folder.Storage(), "R");
    tree.ExpandNode(*tree.Root());
    TTreeNode &father = *tree.Root()->Children[0];
    TTreeNode &mother = *tree.Root()->Children[1];
    tree.ExpandNode(father);

    // What the editor does: rename the folder, bring the children's links up
    // to date, write the card.
    std::filesystem::rename(folder.Storage() + "/G", folder.Storage() + "/G2");
    TTestFolder::WriteBytes(folder.Storage() + "/F/person.ini", "[Main]\r\nSurname=F\r\nFather=G2\r\n");
    TTestFolder::WriteBytes(folder.Storage() + "/M/person.ini", "[Main]\r\nSurname=M\r\nFather=G2\r\n");
    TTestFolder::WriteBytes(folder.Storage() + "/G2/person.ini", "[Main]\r\nSurname=Renamed\r\nFather=GG\r\n");
    tree.RefreshNode(*father.Children[0], "G2");

    tree.ExpandNode(mother);
    ASSERT_EQ(mother.Children.size(), 1u);
    TTreeNode &second = *mother.Children[0];
    EXPECT_EQ(TFamilyTree::NodeIdentifier(second), "G2");
    EXPECT_EQ(second.Text, "Renamed");
    tree.ExpandNode(second);
    ASSERT_EQ(second.Children.size(), 1u);
    EXPECT_EQ(second.Children[0]->Text, "GG");

    // The other G node is edited in turn and renamed once more: the first
    // node keeps its name and text, and its card is found under the newest name.
    TTreeNode &first = *father.Children[0];
    std::filesystem::rename(folder.Storage() + "/G2", folder.Storage() + "/G3");
    tree.RefreshNode(second, "G3");
    EXPECT_EQ(tree.CurrentIdentifier("G"), "G3");
    EXPECT_EQ(TFamilyTree::NodeIdentifier(first), "G2");
    EXPECT_EQ(tree.LoadNodeRecord(first).Surname, "Renamed");
    std::filesystem::rename(folder.Storage() + "/G3", folder.Storage() + "/G2");
    tree.RefreshNode(second, "G2");

    // Renamed back: the first name is a card folder again and leads nowhere else.
    std::filesystem::rename(folder.Storage() + "/G2", folder.Storage() + "/G");
    tree.RefreshNode(*father.Children[0], "G");
    EXPECT_EQ(tree.CurrentIdentifier("G"), "G");
    EXPECT_EQ(tree.CurrentIdentifier("G2"), "G");
}

TEST(FamilyTreeTest, RefreshedNodeKeepsTheChildrenItWasMadeWith)
{
    // Children come from the card as read when the node was made, also when
    // the node is expanded only after the edit.
    TTestFolder folder;
    WriteCards(folder, {{"R", "F", "", {}}, {"F", "G", "", {}}, {"G"}, {"H"}});
    TFamilyTree tree;
    tree.BuildParentsTree(folder.Storage(), "R");
    tree.ExpandNode(*tree.Root());
    TTreeNode &father = *tree.Root()->Children[0];
    TTestFolder::WriteBytes(folder.Storage() + "/F/person.ini", "[Main]\r\nSurname=F2\r\nFather=H\r\n");
    tree.RefreshNode(father, "F");
    tree.ExpandNode(father);
    EXPECT_EQ(father.Text, "F2");
    ASSERT_EQ(father.Children.size(), 1u);
    EXPECT_EQ(father.Children[0]->Identifier, "G");
}

}  // namespace
