#include "store/RemoveCard.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/TestFolder.h"
#include "store/HandWrittenFamily.h"

namespace fs = std::filesystem;

namespace {

// The card folder goes as the removal takes it away, then the links.
std::vector<TRemovalFailure> Remove(const Family &f, const std::string &id)
{
    fs::remove_all(f.Storage() + "/" + id);
    return RemoveCardLinks(f.Storage(), id);
}

}  // namespace

// A mother with two children, a husband, a second husband who still lists her,
// and a card that names her in its children list by mistake.
TEST(RemoveCard, EveryLinkToTheCardGoesAndNothingElse)
{
    Family f;
    f.Card("mum", "[Main]\nSex=2\n[Spouses]\nSpouse0=dad\n[Children]\nChild0=kid1\nChild1=kid2\n");
    f.Card("dad", "[Main]\nSex=1\n[Spouses]\nSpouse0=other\nSpouse1=MUM\n[Children]\nChild0=kid1\nChild1=kid2\n");
    f.Card("kid1", "[Main]\nName=Anna\nFather=dad\nMother=mum\n");
    f.Card("kid2", "[Main]\nFather=dad\nMother=Mum\n");
    f.Card("odd", "[Main]\nFather=mum\n[Children]\nChild0=x\nChild1=mum\nChild2=y\n");
    f.Card("stranger", "[Main]\nMother=mummy\n[Spouses]\nSpouse0=dad\n");
    const std::string stranger = f.Bytes("stranger");

    EXPECT_TRUE(Remove(f, "mum").empty());

    EXPECT_EQ(f.Load("kid1").Mother, "");
    EXPECT_EQ(f.Load("kid1").Father, "dad");
    EXPECT_EQ(f.Load("kid1").Name, "Anna");
    EXPECT_EQ(f.Load("kid2").Mother, "");  // other letters, same card
    EXPECT_EQ(f.Load("dad").Spouses, "other\r\n");
    EXPECT_EQ(f.Load("dad").Children, "kid1\r\nkid2\r\n");
    EXPECT_EQ(f.Load("odd").Father, "");
    EXPECT_EQ(f.Load("odd").Children, "x\r\ny\r\n");
    EXPECT_EQ(f.Bytes("stranger"), stranger);  // names no removed card: not written

    // Keys the program does not know stay in a rewritten card.
    f.Card("a", "[Main]\nSex=1\n[Children]\nChild0=b\n");
    f.Card("b", "[Main]\nFather=a\nRemark=kept\n[Extra]\nKey=1\n");
    Remove(f, "a");
    EXPECT_NE(f.Bytes("b").find("Remark=kept"), std::string::npos);
    EXPECT_NE(f.Bytes("b").find("[Extra]"), std::string::npos);
}

// A relative's card keeps everything but the links to the removed card as it
// was: a card another program wrote in UTF-8 keeps the letters Windows-1251
// lacks, and a Windows-1251 card keeps the bytes of its other values.
TEST(RemoveCard, ARelativesOtherTextStaysAsItWas)
{
    Family f;
    f.Card("mum", "[Main]\nSex=2\n[Children]\nChild0=zoe\nChild1=ann\n");
    f.Card("zoe", "\xEF\xBB\xBF[Main]\r\nName=Zoë 中\r\nMother=mum\r\nComment=Straße\r\n");
    f.Card("ann", "[Main]\r\nName=\xC0\xED\xED\xE0\r\nUseBirthday=1\r\nBirthday=1.2.1900\r\nMother=mum\r\n");
    EXPECT_TRUE(Remove(f, "mum").empty());
    EXPECT_EQ(f.Bytes("zoe"), "\xEF\xBB\xBF[Main]\r\nName=Zoë 中\r\nMother=\r\nComment=Straße\r\n");
    EXPECT_EQ(f.Load("zoe").Name, "Zoë 中");
    EXPECT_EQ(f.Bytes("ann"), "[Main]\r\nName=\xC0\xED\xED\xE0\r\nUseBirthday=1\r\nBirthday=1.2.1900\r\nMother=\r\n");
}

TEST(RemoveCard, AFolderOfTheOtherSpellingIsACardOfItsOwn)
{
    Family f;
    f.Card("Ann", "[Main]\n");
    f.Card("ann", "[Main]\n");
    f.Card("kid", "[Main]\nMother=Ann\nFather=aNN\n");
    Remove(f, "ann");
    // "Ann" is a folder: its link stays. "aNN" is no folder's exact name and
    // may have meant the removed card: it goes.
    EXPECT_EQ(f.Load("kid").Mother, "Ann");
    EXPECT_EQ(f.Load("kid").Father, "");
}

TEST(RemoveCard, ChangesAreWorkedOutWithoutWriting)
{
    Family f;
    f.Card("mum", "[Main]\n[Children]\nChild0=kid\n");
    f.Card("kid", "[Main]\nMother=mum\n");
    const std::string before = f.Bytes("kid");
    const TCardRemovalChanges changes = CardRemovalChanges(f.Storage(), "mum");
    ASSERT_EQ(changes.Relatives.size(), 1u);
    EXPECT_EQ(changes.Relatives[0].Identifier, "kid");
    EXPECT_EQ(changes.Relatives[0].Mother, "");
    EXPECT_EQ(f.Bytes("kid"), before);
}

TEST(RemoveCard, ARelativeThatCannotBeWrittenIsNamedAndTheOthersAreDone)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes read-only folders";
    Family f;
    f.Card("mum", "[Main]\n[Children]\nChild0=kid1\nChild1=kid2\n");
    f.Card("kid1", "[Main]\nName=Locked\nMother=mum\n");
    f.Card("kid2", "[Main]\nMother=mum\n");
    fs::permissions(f.Storage() + "/kid1", fs::perms::owner_read | fs::perms::owner_exec);
    const std::vector<TRemovalFailure> failures = Remove(f, "mum");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Identifier, "kid1");
    EXPECT_EQ(failures[0].Name, "Locked");
    EXPECT_FALSE(failures[0].Error.empty());
    EXPECT_EQ(f.Load("kid2").Mother, "");
}

TEST(RemoveCard, ACardThatCannotBeReadIsReported)
{
    Family f;
    f.Card("mum", "[Main]\n[Children]\nChild0=kid\n");
    f.Card("kid", "[Main]\nMother=mum\n");
    fs::create_directories(f.Storage() + "/broken/person.ini");  // a folder where the file should be
    const std::vector<TRemovalFailure> failures = Remove(f, "mum");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Identifier, "broken");
    EXPECT_FALSE(failures[0].Error.empty());
    EXPECT_EQ(f.Load("kid").Mother, "");
}
