#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/DisplayText.h"
#include "store/FileIO.h"
#include "store/Links.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

#include "common/TestFolder.h"
#include "store/HandWrittenFamily.h"

namespace fs = std::filesystem;

namespace {

TPersonRecord Record(const std::string &id, int sex, const std::string &father = "", const std::string &mother = "",
                     const std::string &children = "", const std::string &spouses = "")
{
    TPersonRecord r;
    r.Identifier = id;
    r.Sex = sex;
    r.Father = father;
    r.Mother = mother;
    r.Children = children;
    r.Spouses = spouses;
    return r;
}

}  // namespace

TEST(ChildLinks, AddAndRemove)
{
    Family f;
    f.Card("p", "[Main]\n[Children]\nChild0=x\nChild1=Kid\nChild2=y\n");
    AddChildLink(f.Storage(), "p", "KID");  // letter case only: already there
    AddChildLink(f.Storage(), "p", "kid2");
    EXPECT_EQ(f.Load("p").Children, "x\r\nKid\r\ny\r\nkid2\r\n");
    RemoveChildLink(f.Storage(), "p", "kid");
    EXPECT_EQ(f.Load("p").Children, "x\r\ny\r\nkid2\r\n");

    const std::string before = f.Bytes("p");
    RemoveChildLink(f.Storage(), "p", "absent");  // nothing changed: not written
    EXPECT_EQ(f.Bytes("p"), before);

    for (const char *id : {"", "missing", "..", "../outside", "p/../p"}) {
        AddChildLink(f.Storage(), id, "c");
        RemoveChildLink(f.Storage(), id, "x");
    }
    EXPECT_EQ(f.Bytes("p"), before);
    EXPECT_FALSE(fs::exists(f.Storage() + "/missing"));
}

TEST(ParentLinks, SetAndClearByTheParentsSex)
{
    Family f;
    f.Card("c", "[Main]\nFather=other-father\nMother=other-mother\n");
    SetParentLink(f.Storage(), "c", Record("dad", 1));
    SetParentLink(f.Storage(), "c", Record("mum", 2));
    EXPECT_EQ(f.Load("c").Father, "dad");
    EXPECT_EQ(f.Load("c").Mother, "mum");

    // Clearing empties the field only when it names this parent: a card that
    // listed the child by mistake does not cut the real parent's link.
    ClearParentLink(f.Storage(), "c", Record("someone-else", 1));
    ClearParentLink(f.Storage(), "c", Record("someone-else", 2));
    EXPECT_EQ(f.Load("c").Father, "dad");
    EXPECT_EQ(f.Load("c").Mother, "mum");
    ClearParentLink(f.Storage(), "c", Record("DAD", 1));  // links ignore the case of Latin letters
    EXPECT_EQ(f.Load("c").Father, "");
    EXPECT_EQ(f.Load("c").Mother, "mum");
    ClearParentLink(f.Storage(), "c", Record("mum", 1));  // by the parent's sex: Father, already empty
    EXPECT_EQ(f.Load("c").Mother, "mum");

    // Sex 0 (or a hand-edited value) changes no field, but the card is written.
    f.Card("d", "[Main]\nFather=x\nMother=y\n");
    SetParentLink(f.Storage(), "d", Record("p", 0));
    ClearParentLink(f.Storage(), "d", Record("p", 7));
    EXPECT_TRUE(f.Rewritten("d"));
    EXPECT_EQ(f.Load("d").Father, "x");
    EXPECT_EQ(f.Load("d").Mother, "y");
}

TEST(SpouseLinks, TheOtherSideKeepsItsOtherMarriages)
{
    Family f;
    f.Card("s", "[Main]\n[Spouses]\nSpouse0=t\nSpouse1=u\n");
    SetSpouseLink(f.Storage(), "s", "a");
    EXPECT_EQ(f.Load("s").Spouses, "t\r\nu\r\na\r\n");

    const std::string three = f.Bytes("s");
    SetSpouseLink(f.Storage(), "s", "A");  // the same identifier in other letters: not written
    EXPECT_EQ(f.Bytes("s"), three);
    ClearSpouseLink(f.Storage(), "s", "b");  // not a spouse it names
    EXPECT_EQ(f.Bytes("s"), three);
    ClearSpouseLink(f.Storage(), "s", "A");
    EXPECT_EQ(f.Load("s").Spouses, "t\r\nu\r\n");

    f.Card("alone", "[Main]\n[Spouses]\nSpouse0=a\n");
    ClearSpouseLink(f.Storage(), "alone", "a");
    EXPECT_EQ(f.Load("alone").Spouses, "");
}

TEST(LinkMaintenance, ParentChangesAndRenames)
{
    Family f;
    f.Card("B", "[Main]\nSex=1\n[Children]\nChild0=a\nChild1=z\n");
    f.Card("D", "[Main]\nSex=1\n[Children]\nChild0=y\n");
    f.Card("M", "[Main]\nSex=2\n[Children]\nChild0=a\n");
    f.Card("a", "[Main]\nFather=B\nMother=M\n");
    const std::string mother = f.Bytes("M");

    // Father B -> D: B loses the card, D gets it at its end; the unchanged
    // mother is not touched.
    const TPersonRecord old = Record("a", 1, "B", "M");
    UpdateRelatedCards(f.Storage(), old, Record("a", 1, "D", "M"), false);
    EXPECT_EQ(f.Load("B").Children, "z\r\n");
    EXPECT_EQ(f.Load("D").Children, "y\r\na\r\n");
    EXPECT_EQ(f.Bytes("M"), mother);

    // A new folder name: every parent swaps the old name for the new one,
    // which moves the card to the end of their lists.
    f.Card("M", "[Main]\nSex=2\n[Children]\nChild0=a\nChild1=w\n");
    ASSERT_TRUE(RenameCardFolder(f.Storage(), "a", "b"));
    UpdateRelatedCards(f.Storage(), Record("a", 1, "D", "M"), Record("b", 1, "D", "M"), true);
    EXPECT_EQ(f.Load("D").Children, "y\r\nb\r\n");
    EXPECT_EQ(f.Load("M").Children, "w\r\nb\r\n");

    // Folder names are case-sensitive here: a rename that changes only the
    // letter case must carry the links along too.
    ASSERT_TRUE(RenameCardFolder(f.Storage(), "b", "B2"));
    ASSERT_TRUE(RenameCardFolder(f.Storage(), "B2", "bb"));
    UpdateRelatedCards(f.Storage(), Record("b", 1, "D", "M"), Record("bb", 1, "D", "M"), true);
    ASSERT_TRUE(RenameCardFolder(f.Storage(), "bb", "BB"));
    UpdateRelatedCards(f.Storage(), Record("bb", 1, "D", "M"), Record("BB", 1, "D", "M"), true);
    EXPECT_EQ(f.Load("D").Children, "y\r\nBB\r\n");
    EXPECT_EQ(f.Load("M").Children, "w\r\nBB\r\n");

    // The editor tried a new name but the rename failed: nothing changes.
    const std::string d = f.Bytes("D");
    UpdateRelatedCards(f.Storage(), Record("BB", 1, "D", "M"), Record("BB", 1, "D", "M"), false);
    EXPECT_EQ(f.Bytes("D"), d);
}

TEST(LinkMaintenance, Children)
{
    Family f;
    f.Card("c1", "[Main]\nFather=someone\nMother=m\n");
    f.Card("c2", "[Main]\nFather=p\n");
    f.Card("c3", "[Main]\n");

    // Sex 0: the children keep their parents but are written.
    UpdateRelatedCards(f.Storage(), Record("p", 0), Record("p", 0, "", "", "c1\r\nc2\r\n"), false);
    EXPECT_TRUE(f.Rewritten("c1"));
    EXPECT_TRUE(f.Rewritten("c2"));
    EXPECT_EQ(f.Load("c1").Father, "someone");
    EXPECT_FALSE(f.Rewritten("c3"));

    // Sex 0 -> 1 with the same children: the list did not change, so the
    // children are not touched.
    const std::string c1 = f.Bytes("c1");
    UpdateRelatedCards(f.Storage(), Record("p", 0, "", "", "c1\r\nc2\r\n"), Record("p", 1, "", "", "c1\r\nc2"), false);
    EXPECT_EQ(f.Bytes("c1"), c1);

    // Removing c1 from a male card leaves its father alone when it names
    // someone else; c3 is added and gets p as its father.
    UpdateRelatedCards(f.Storage(), Record("p", 1, "", "", "c1\r\nc2\r\n"), Record("p", 1, "", "", "c2\r\nc3\r\n"),
                       false);
    EXPECT_EQ(f.Load("c1").Father, "someone");
    EXPECT_EQ(f.Load("c1").Mother, "m");
    EXPECT_EQ(f.Load("c2").Father, "p");
    EXPECT_EQ(f.Load("c3").Father, "p");

    // A list that differs only in order counts as changed.
    EXPECT_TRUE(ListsDiffer("a\r\nb\r\n", "b\r\na\r\n"));
    EXPECT_TRUE(ListsDiffer("a\r\nb\r\n", "a\r\nB\r\n"));
    EXPECT_FALSE(ListsDiffer("a\r\nb\r\n", "a\r\nb"));
    EXPECT_FALSE(ListsDiffer("", ""));
}

TEST(LinkMaintenance, Spouses)
{
    Family f;
    f.Card("S", "[Main]\n[Spouses]\nSpouse0=X\nSpouse1=Y\n");
    f.Card("T", "[Main]\n[Spouses]\nSpouse0=A\n");
    f.Card("U", "[Main]\n[Spouses]\nSpouse0=A\nSpouse1=V\n");

    // Adding S to A, whose list already names T: S gains A and keeps X and Y;
    // T, who already names A, is not written.
    const std::string tBefore = f.Bytes("T");
    UpdateRelatedCards(f.Storage(), Record("A", 1, "", "", "", "T\r\n"), Record("A", 1, "", "", "", "T\r\nS\r\n"),
                       false);
    EXPECT_EQ(f.Load("S").Spouses, "X\r\nY\r\nA\r\n");
    EXPECT_EQ(f.Bytes("T"), tBefore);

    // Removing: each spouse loses A and keeps the rest.
    UpdateRelatedCards(f.Storage(), Record("A", 1, "", "", "", "T\r\nS\r\nU\r\n"), Record("A", 1, "", "", "", ""),
                       false);
    EXPECT_EQ(f.Load("S").Spouses, "X\r\nY\r\n");
    EXPECT_EQ(f.Load("T").Spouses, "");
    EXPECT_EQ(f.Load("U").Spouses, "V\r\n");

    // A new folder name keeps every marriage: U, who also names V, swaps the
    // old name for the new one in its place; T, who names A alone, names A2.
    f.Card("A", "[Main]\n");
    f.Card("T", "[Main]\n[Spouses]\nSpouse0=A\n");
    f.Card("U", "[Main]\n[Spouses]\nSpouse0=A\nSpouse1=V\n");
    ASSERT_TRUE(RenameCardFolder(f.Storage(), "A", "A2"));
    UpdateRelatedCards(f.Storage(), Record("A", 1, "", "", "", "U\r\nT\r\n"),
                       Record("A2", 1, "", "", "", "U\r\nT\r\n"), true);
    EXPECT_EQ(f.Load("U").Spouses, "A2\r\nV\r\n");
    EXPECT_EQ(f.Load("T").Spouses, "A2\r\n");
}

// What a card file says can never make the store touch anything outside the
// storage folder.
TEST(LinkMaintenance, LinksThatAreNoFolderNamesTouchNothing)
{
    Family f;
    const std::string outside = f.Folder().Path() + "/outside";
    fs::create_directories(outside);
    const std::string victim = "[Main]\nName=Outside\n[Children]\nChild0=q\n[Spouses]\nSpouse0=A\n";
    TTestFolder::WriteBytes(outside + "/person.ini", victim);
    f.Card("A", "[Main]\n");

    const std::string links = "../outside\r\n..\r\n.\r\n/etc\r\n" + outside + "\r\n";
    const TPersonRecord old = Record("A", 1, "../outside", "..", links, links);
    const TPersonRecord edited = Record("A", 2, "../../outside", "../outside/", "../x\r\n" + links, "../y\r\n");
    UpdateRelatedCards(f.Storage(), old, edited, false);
    UpdateRelatedCards(f.Storage(), edited, old, false);
    SetParentLink(f.Storage(), "../outside", Record("A", 1));
    SetSpouseLink(f.Storage(), "../outside", "B");
    ClearSpouseLink(f.Storage(), "../outside", "A");

    EXPECT_EQ(TTestFolder::ReadBytes(outside + "/person.ini"), victim);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(f.Folder().Path()), fs::directory_iterator()), 3)
        << "only data, storage and outside";
    EXPECT_EQ(LoadPerson("../outside", f.Storage()).Name, "");
    EXPECT_EQ(PersonDisplayName(f.Storage(), "../outside"), "");
    EXPECT_FALSE(RemoveFolderTree(CardFolderPath(f.Storage(), "../outside")));
    EXPECT_TRUE(fs::exists(outside + "/person.ini"));
}
