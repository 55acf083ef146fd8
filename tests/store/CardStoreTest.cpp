#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/DateValue.h"
#include "store/FileIO.h"
#include "store/IniDocument.h"
#include "store/Links.h"
#include "store/ListText.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "common/TestFolder.h"
#include "store/Cp1251.h"
#include "store/StoreInternal.h"

namespace fs = std::filesystem;

namespace {

TPersonRecord Blank(const std::string &identifier)
{
    TPersonRecord r;
    r.Identifier = identifier;
    return r;
}

bool IsFreshIdentifier(const std::string &id) { return std::regex_match(id, std::regex(R"(\d{6}-\d{6})")); }

}  // namespace

// A card written by a Russian Windows installation: Windows-1251, CR LF,
// lower-case names, a legacy flag, unknown keys and sections, comments.
TEST(PersonFile, WindowsCardReadsAndWritesBackKeepingEverythingUnknown)
{
    TTestFolder folder;
    const std::string original = Cp1251(
        "; written by hand\r\n"
        "[main]\r\n"
        "name=Анна\r\n"
        "Surname=Иванова,Петрова\r\n"
        "Patronymic=Сергеевна\r\n"
        "UseBirthday=0\r\n"
        "Birthday=12.03.1950\r\n"
        "Obit=00.00.0000\r\n"
        "Sex=2\r\n"
        "Comment=Учительница «школы №3»\r\n"
        "Mother=\r\n"
        "Father=240305-140709\r\n"
        "Nickname=Аня\r\n"
        "; keep this note\r\n"
        "[Spouses]\r\n"
        "Spouse0=240305-141502\r\n"
        "\r\n"
        "[Extra]\r\n"
        "Town=Тула\r\n"
        "\r\n"
        "[children]\r\n"
        "child0=240306-090000\r\n"
        "Child1=240306-090133\r\n");
    folder.MakeCard("240301-120000", original.c_str());
    const std::string storage = folder.Storage();

    const TPersonRecord r = LoadPerson("240301-120000", storage);
    TPersonRecord expected;
    expected.Identifier = "240301-120000";
    expected.Name = "Анна";
    expected.Surname = "Иванова,Петрова";
    expected.Patronymic = "Сергеевна";
    expected.Birthday = "00.00.0000";  // UseBirthday=0 hides the stored date
    expected.Obit = "00.00.0000";
    expected.Sex = 2;
    expected.Comment = "Учительница «школы №3»";
    expected.Father = "240305-140709";
    expected.Spouses = "240305-141502\r\n";
    expected.Children = "240306-090000\r\n240306-090133\r\n";
    EXPECT_EQ(r, expected);

    SavePerson(storage, r);
    // The legacy flag goes, the hidden date is written as unknown, keys keep
    // their spelling, unknown entries and comments stay where they were, and
    // the rewritten list sections move to the end.
    const std::string written = Cp1251(
        "; written by hand\r\n"
        "[main]\r\n"
        "name=Анна\r\n"
        "Surname=Иванова,Петрова\r\n"
        "Patronymic=Сергеевна\r\n"
        "Birthday=00.00.0000\r\n"
        "Obit=00.00.0000\r\n"
        "Sex=2\r\n"
        "Comment=Учительница «школы №3»\r\n"
        "Mother=\r\n"
        "Father=240305-140709\r\n"
        "Nickname=Аня\r\n"
        "; keep this note\r\n"
        "\r\n"
        "[Extra]\r\n"
        "Town=Тула\r\n"
        "\r\n"
        "[Spouses]\r\n"
        "Spouse0=240305-141502\r\n"
        "\r\n"
        "[Children]\r\n"
        "Child0=240306-090000\r\n"
        "Child1=240306-090133\r\n");
    EXPECT_EQ(TTestFolder::ReadBytes(folder.Storage() + "/240301-120000/person.ini"), written);

    // A second round changes nothing.
    SavePerson(storage, LoadPerson("240301-120000", storage));
    EXPECT_EQ(TTestFolder::ReadBytes(folder.Storage() + "/240301-120000/person.ini"), written);
}

TEST(PersonFile, NewFileHasTheWritersLayout)
{
    TTestFolder folder;
    folder.MakeCard("a");
    TPersonRecord r = Blank("a");
    r.Name = "Анна";
    r.Surname = "Иванова,Петрова";
    r.Patronymic = "Сергеевна";
    r.Birthday = "00.03.1950";
    r.Sex = 2;
    r.Father = "240305-140709";
    r.Spouses = "240305-141502\r\n";
    r.Children = "240306-090000\r\n240306-090133";  // no final line break
    SavePerson(folder.Storage(), r);
    EXPECT_EQ(TTestFolder::ReadBytes(folder.Storage() + "/a/person.ini"),
              Cp1251("[Main]\r\nName=Анна\r\nSurname=Иванова,Петрова\r\nPatronymic=Сергеевна\r\n"
                     "Birthday=00.03.1950\r\nObit=00.00.0000\r\nSex=2\r\nComment=\r\nMother=\r\n"
                     "Father=240305-140709\r\n\r\n[Spouses]\r\nSpouse0=240305-141502\r\n\r\n"
                     "[Children]\r\nChild0=240306-090000\r\nChild1=240306-090133\r\n"));
}

struct TReadCase {
    const char *What;
    const char *Ini;
    TPersonRecord Expected;  // Identifier is filled in by the test
};

static void PrintTo(const TReadCase &c, std::ostream *os) { *os << c.What; }

class PersonFileReading : public testing::TestWithParam<TReadCase> {};

// A record as an earlier read leaves it, every field set: a read into it
// must replace each one.
static TPersonRecord Stale()
{
    return TPersonRecord{"old",       "Old", "Old", "Old", "01.01.1900", "02.02.1990", 1, "Old", "m", "f",
                         "s\r\n",    "c\r\n", "JULIAN 01.01.1900", "ABT 02.02.1990"};
}

TEST_P(PersonFileReading, FollowsTheReadingRules)
{
    TTestFolder folder;
    folder.MakeCard("card", GetParam().Ini);
    TPersonRecord expected = GetParam().Expected;
    expected.Identifier = "card";
    EXPECT_EQ(LoadPerson("card", folder.Storage()), expected) << GetParam().What;

    TPersonRecord record = Stale();
    TCardReader(folder.Storage()).Load("card", record);
    EXPECT_EQ(record, expected) << GetParam().What << ": through a reader, into a used record";

    TPersonRecord shown = expected;
    shown.Comment = shown.Mother = shown.Father = shown.Spouses = shown.Children = "";
    record = Stale();
    LoadPerson("card", folder.Storage(), record, TPersonFields::Shown);
    EXPECT_EQ(record, shown) << GetParam().What << ": the shown fields only";
}

static TPersonRecord With(void (*change)(TPersonRecord &))
{
    TPersonRecord r;
    change(r);
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PersonFileReading,
    testing::Values(
        TReadCase{"empty file", "", TPersonRecord{}},
        TReadCase{"LF and CR line ends, blanks around lines, keys and values",
                  "  [Main]  \n\t Name = Ivan \rSex=1\n\n\n", With([](TPersonRecord &r) {
                      r.Name = "Ivan";
                      r.Sex = 1;
                  })},
        TReadCase{"names in any letter case", "[MAIN]\r\nsUrNaMe=Petrov\r\n",
                  With([](TPersonRecord &r) { r.Surname = "Petrov"; })},
        TReadCase{"first key and first section win",
                  "[Main]\r\nName=First\r\nName=Second\r\n[Other]\r\nSex=2\r\n[main]\r\nSex=1\r\nName=Third\r\n",
                  With([](TPersonRecord &r) { r.Name = "First"; })},
        TReadCase{"keys before the first section and lines without = are not read",
                  "Name=Before\r\n[Main]\r\nSurname\r\n=Empty key\r\nPatronymic=P\r\n",
                  With([](TPersonRecord &r) { r.Patronymic = "P"; })},
        TReadCase{"quotes and semicolons inside values stay", "[Main]\r\nName=\"Ivan\"\r\nComment=a;b=c\r\n",
                  With([](TPersonRecord &r) {
                      r.Name = "\"Ivan\"";
                      r.Comment = "a;b=c";
                  })},
        TReadCase{"a flag other than 1 hides its date", "[Main]\r\nUseBirthday=yes\r\nBirthday=12.03.1950\r\n"
                                                        "UseObit=0\r\nObit=01.01.2000\r\n",
                  TPersonRecord{}},
        TReadCase{"an empty flag takes the default",
                  "[Main]\r\nUseBirthday=\r\nBirthday=12.03.1950\r\nUseObit=1x\r\nObit=01.01.2000\r\n",
                  With([](TPersonRecord &r) {
                      r.Birthday = "12.03.1950";
                      r.Obit = "01.01.2000";
                  })},
        TReadCase{"an empty date is empty, a long one is cut to 10",
                  "[Main]\r\nBirthday=\r\nObit=01.01.20001234\r\n", With([](TPersonRecord &r) {
                      r.Birthday = "";
                      r.Obit = "01.01.2000";
                  })},
        TReadCase{"Sex outside 0 to 2 is kept", "[Main]\r\nSex=5\r\n",
                  With([](TPersonRecord &r) { r.Sex = 5; })},
        TReadCase{"negative Sex is kept", "[Main]\r\nSex=-1\r\n", With([](TPersonRecord &r) { r.Sex = -1; })},
        TReadCase{"Sex that is no number reads 0", "[Main]\r\nSex=two\r\n", TPersonRecord{}},
        TReadCase{"Sex beyond 32 bits reads 0", "[Main]\r\nSex=99999999999\r\n", TPersonRecord{}},
        TReadCase{"Sex with trailing garbage reads 0", "[Main]\r\nSex=1x\r\n", TPersonRecord{}},
        TReadCase{"a list ends at its first empty key",
                  "[Children]\r\nChild0=a\r\nChild1=\r\nChild2=b\r\n",
                  With([](TPersonRecord &r) { r.Children = "a\r\n"; })},
        TReadCase{"a list without key 0 is empty", "[Children]\r\nChild1=b\r\n", TPersonRecord{}},
        TReadCase{"list keys count by number, not by place, and Child10 follows Child9",
                  "[Spouses]\r\nSpouse1=b\r\nSpouse0=a\r\nSpouse01=x\r\nSpouse2=c\r\nSpouse3=d\r\nSpouse4=e\r\n"
                  "Spouse5=f\r\nSpouse6=g\r\nSpouse7=h\r\nSpouse8=i\r\nSpouse9=j\r\nSpouse10=k\r\nSpouse0=z\r\n",
                  With([](TPersonRecord &r) { r.Spouses = "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\n"; })},
        TReadCase{"[Main] after the lists",
                  "[Children]\r\nChild0=c\r\n[Spouses]\r\nSpouse0=s\r\n[Main]\r\nName=N\r\nComment=C\r\n"
                  "Mother=M\r\nFather=F\r\nSex=2\r\n[Other]\r\n",
                  With([](TPersonRecord &r) {
                      r.Name = "N";
                      r.Comment = "C";
                      r.Mother = "M";
                      r.Father = "F";
                      r.Sex = 2;
                      r.Spouses = "s\r\n";
                      r.Children = "c\r\n";
                  })},
        TReadCase{"a UTF-8 file from another editor, marked by its byte order mark",
                  "\xEF\xBB\xBF[Main]\r\nSurname=Иванова\r\nFather=Пётр Иванов\r\n[Spouses]\r\nSpouse0=Сергей\r\n",
                  With([](TPersonRecord &r) {
                      r.Surname = "Иванова";
                      r.Father = "Пётр Иванов";
                      r.Spouses = "Сергей\r\n";
                  })},
        TReadCase{"list keys only in their own section",
                  "[Main]\r\nChild0=x\r\n[Spouses]\r\nChild0=y\r\n[children]\r\nchild0=z\r\n",
                  With([](TPersonRecord &r) { r.Children = "z\r\n"; })}));

TEST(PersonFile, MissingFolderAndMissingFile)
{
    TTestFolder folder;
    const std::string storage = folder.Storage();

    // No folder: a blank card with a fresh identifier; nothing is created.
    const TPersonRecord missing = LoadPerson("nobody", storage);
    EXPECT_TRUE(IsFreshIdentifier(missing.Identifier)) << missing.Identifier;
    EXPECT_EQ(missing, Blank(missing.Identifier));
    SavePerson(storage, missing);
    EXPECT_TRUE(fs::is_empty(storage));

    // Folder without person.ini: the defaults under the folder's name; the
    // next write makes the file.
    folder.MakeCard("Иван 1900");
    EXPECT_EQ(LoadPerson("Иван 1900", storage), Blank("Иван 1900"));
    SavePerson(storage, Blank("Иван 1900"));
    EXPECT_TRUE(fs::exists(storage + "/Иван 1900/person.ini"));

    // Through a file where the folder should be: a missing card, no error.
    TTestFolder::WriteBytes(storage + "/file", "x");
    EXPECT_NO_THROW(EXPECT_TRUE(IsFreshIdentifier(ReadPersonFile(storage + "/file/person.ini").Identifier)));
    EXPECT_NO_THROW(WritePersonFile(storage + "/file/person.ini", Blank("file")));
}

TEST(PersonFile, ReaderGivesWhatLoadPersonGives)
{
    TTestFolder folder;
    const std::string storage = folder.Storage();
    folder.MakeCard("card", "[Main]\r\nName=Ivan\r\n");
    folder.MakeCard("default_card", "[Main]\r\nName=Default\r\n");
    folder.MakeCard("no file");
    fs::create_directories(storage + "/broken/person.ini");  // cannot be read as a file
    TTestFolder::WriteBytes(storage + "/file", "x");

    // Missing cards, blank and invalid identifiers, a file where a folder
    // should be, an unreadable card; and a storage folder that is not there.
    for (const std::string &where : {storage, storage + "/", storage + "/nowhere"}) {
        const TCardReader reader(where);
        for (const char *identifier : {"card", "", " ", "no file", "missing", ".", "..", "card/..", "file", "broken"}) {
            TPersonRecord fromReader = Stale(), fromPath = Stale();
            std::string readerError, pathError;
            try {
                reader.Load(identifier, fromReader);
            } catch (const TStoreError &e) {
                readerError = e.what();
            }
            try {
                LoadPerson(identifier, where, fromPath);
            } catch (const TStoreError &e) {
                pathError = e.what();
            }
            EXPECT_EQ(readerError, pathError) << where << " " << identifier;
            EXPECT_EQ(pathError.empty(), where.ends_with("nowhere") || std::string_view(identifier) != "broken")
                << where << " " << identifier;
            // Missing cards get fresh identifiers from the clock, which may tick between the reads.
            if (IsFreshIdentifier(fromPath.Identifier) && IsFreshIdentifier(fromReader.Identifier))
                fromReader.Identifier = fromPath.Identifier;
            if (pathError.empty()) {
                EXPECT_EQ(fromReader, fromPath) << where << " " << identifier;
            }
        }
    }
}

TEST(PersonFile, UnreadableOrUnwritableFileIsAnError)
{
    TTestFolder folder;
    const std::string card = folder.MakeCard("card");
    fs::create_directory(card + "/person.ini");
    try {
        LoadPerson("card", folder.Storage());
        FAIL() << "no error";
    } catch (const TStoreError &e) {
        EXPECT_NE(std::string(e.what()).find(card + "/person.ini"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Не удалось прочитать файл"), std::string::npos) << e.what();
    }
    EXPECT_THROW(SavePerson(folder.Storage(), Blank("card")), TStoreError);
    EXPECT_TRUE(fs::is_directory(card + "/person.ini"));
}

// The file-size limit makes the write fail the way a full disk would.
TEST(PersonFile, FailedWriteLeavesTheOldFileWhole)
{
    TTestFolder folder;
    const char *old = "[Main]\r\nName=Old\r\nTown=Somewhere\r\n";
    const std::string card = folder.MakeCard("card", old);
    TPersonRecord r = Blank("card");
    r.Comment = std::string(64 * 1024, 'x');

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        SavePerson(folder.Storage(), r);
    } catch (const TStoreError &e) {
        threw = true;
        EXPECT_NE(std::string(e.what()).find("Не удалось записать файл \"" + card + "/person.ini\""),
                  std::string::npos) << e.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    EXPECT_TRUE(threw);
    EXPECT_EQ(TTestFolder::ReadBytes(card + "/person.ini"), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(card), fs::directory_iterator()), 1) << "temporary file left";
}

TEST(PersonFile, WriteKeepsPermissionBitsAndLeavesNoTemporaryFile)
{
    TTestFolder folder;
    const std::string card = folder.MakeCard("card", "[Main]\r\n");
    ASSERT_EQ(chmod((card + "/person.ini").c_str(), 0640), 0);
    SavePerson(folder.Storage(), Blank("card"));
    struct stat st;
    ASSERT_EQ(stat((card + "/person.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(card), fs::directory_iterator()), 1);
}

TEST(PersonFile, WritingChangesOnlyWhatItOwns)
{
    TTestFolder folder;
    folder.MakeCard("card", "[Main]\r\nname=Old\r\nx=1\r\n\r\n[Spouses]\r\nSpouse0=s\r\n; note\r\n\r\n[Z]\r\nk=v\r\n");
    TPersonRecord r = Blank("card");
    r.Name = "New";
    r.Sex = 7;                                // hand-edited value: written back unchanged
    r.Children = "a\r\n\r\n  \r\nb\r\n";     // empty lines must not hide b
    r.Birthday = "01.02.19501";               // more than a card date holds
    SavePerson(folder.Storage(), r);
    EXPECT_EQ(TTestFolder::ReadBytes(folder.Storage() + "/card/person.ini"),
              "[Main]\r\nname=New\r\nx=1\r\nSurname=\r\nPatronymic=\r\nBirthday=01.02.1950\r\nObit=00.00.0000\r\n"
              "Sex=7\r\nComment=\r\nMother=\r\nFather=\r\n\r\n[Z]\r\nk=v\r\n\r\n[Children]\r\nChild0=a\r\n"
              "Child1=b\r\n");
    const TPersonRecord back = LoadPerson("card", folder.Storage());
    EXPECT_EQ(back.Children, "a\r\nb\r\n");
    EXPECT_EQ(back.Sex, 7);
}

// Saved as UTF-8 by a text editor: written back in the card file's own form,
// with nothing the program does not know lost and no second [Main].
TEST(PersonFile, ByteOrderMarkedFileIsWrittenBackInTheCardForm)
{
    TTestFolder folder;
    folder.MakeCard("card", "\xEF\xBB\xBF[Main]\r\nName=Анна\r\nTown=Тверь\r\n");
    SavePerson(folder.Storage(), LoadPerson("card", folder.Storage()));
    EXPECT_EQ(TTestFolder::ReadBytes(folder.Storage() + "/card/person.ini"),
              Cp1251("[Main]\r\nName=Анна\r\n") + "Town=Тверь\r\n" +
                  "Surname=\r\nPatronymic=\r\nBirthday=00.00.0000\r\nObit=00.00.0000\r\nSex=0\r\n"
                  "Comment=\r\nMother=\r\nFather=\r\n");
    EXPECT_EQ(LoadPerson("card", folder.Storage()).Name, "Анна");
}

TEST(PersonFile, ValuesCannotBreakTheLineFormat)
{
    TTestFolder folder;
    folder.MakeCard("card");
    TPersonRecord r = Blank("card");
    r.Comment = "first\r\nFather=intruder\n[Children]\rChild0=x";
    r.Name = "Zoë 李";  // outside the code page
    SavePerson(folder.Storage(), r);
    const TPersonRecord back = LoadPerson("card", folder.Storage());
    EXPECT_EQ(back.Comment, "first Father=intruder [Children] Child0=x");
    EXPECT_EQ(back.Father, "");
    EXPECT_EQ(back.Children, "");
    EXPECT_EQ(back.Name, "Zo? ?");
}

TEST(CardPaths, IdentifiersAreFolderNamesOnly)
{
    struct {
        std::string Identifier;
        std::string Folder;  // "" when the identifier names no card
    } const cases[] = {
        {"240305-140709", "/s/240305-140709"},
        {"", "/s/default_card"},
        {"   ", "/s/default_card"},
        {std::string("\t\x01 ", 3), "/s/default_card"},
        {" a b ", "/s/ a b "},
        {"...", "/s/..."},
        {".hidden", "/s/.hidden"},
        {".", ""},
        {"..", ""},
        {"../x", ""},
        {"a/b", ""},
        {"/etc", ""},
        {std::string("a\0b", 3), ""},
        {std::string(255, 'x'), "/s/" + std::string(255, 'x')},
        {std::string(256, 'x'), ""},  // longer than any folder name can be
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CardFolderPath("/s", c.Identifier), c.Folder) << c.Identifier;
        EXPECT_EQ(PersonFilePath("/s", c.Identifier), c.Folder.empty() ? "" : c.Folder + "/person.ini");
        EXPECT_EQ(DocumentsFolderPath("/s", c.Identifier), c.Folder.empty() ? "" : c.Folder + "/documents");
        EXPECT_EQ(IsCardIdentifier(c.Identifier), !c.Folder.empty()) << c.Identifier;
    }
    // The storage path is used as it stands.
    EXPECT_EQ(CardFolderPath("/s/ ", "x"), "/s/ /x");
}

TEST(CardPaths, NewIdentifierHasTheClockForm)
{
    EXPECT_TRUE(IsFreshIdentifier(NewCardIdentifier()));
    TPersonRecord r;
    r.Name = "x";
    r.Sex = 2;
    NewPersonRecord(r);
    EXPECT_TRUE(IsFreshIdentifier(r.Identifier));
    EXPECT_EQ(r, Blank(r.Identifier));
}

TEST(CardFolders, ListCreateRename)
{
    TTestFolder folder;
    const std::string storage = folder.Storage();
    folder.MakeCard("b");
    folder.MakeCard(".hidden");
    folder.MakeCard("taken");
    TTestFolder::WriteBytes(storage + "/file.txt", "x");
    fs::create_directory(folder.Path() + "/elsewhere");
    fs::create_directory_symlink(folder.Path() + "/elsewhere", storage + "/linked");

    fs::create_directory_symlink("taken", storage + "/alias");

    std::vector<std::string> names = ListCardFolders(storage);
    std::sort(names.begin(), names.end());
    // A link to a folder inside the storage is a card; one leading out is not.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "alias", "b", "taken"}));
    EXPECT_TRUE(ListCardFolders(storage + "/missing").empty());

    EXPECT_TRUE(CreateCardFolder(storage, "new"));
    EXPECT_FALSE(CreateCardFolder(storage, "new"));
    EXPECT_FALSE(CreateCardFolder(storage, "file.txt"));
    EXPECT_FALSE(CreateCardFolder(storage, "../outside"));
    EXPECT_FALSE(CreateCardFolder(storage + "/missing", "x"));
    EXPECT_FALSE(fs::exists(folder.Path() + "/outside"));

    TTestFolder::WriteBytes(storage + "/b/person.ini", "[Main]\r\nName=B\r\n");
    EXPECT_FALSE(RenameCardFolder(storage, "b", "taken"));     // an empty folder is taken too
    EXPECT_FALSE(RenameCardFolder(storage, "b", "file.txt"));  // so is a file
    EXPECT_FALSE(RenameCardFolder(storage, "b", "../away"));
    EXPECT_FALSE(RenameCardFolder(storage, "..", "x"));
    EXPECT_FALSE(RenameCardFolder(storage, "missing", "x"));
    EXPECT_EQ(TTestFolder::ReadBytes(storage + "/b/person.ini"), "[Main]\r\nName=B\r\n");
    EXPECT_EQ(TTestFolder::ReadBytes(storage + "/file.txt"), "x");
    EXPECT_TRUE(fs::is_empty(storage + "/taken"));

    EXPECT_TRUE(RenameCardFolder(storage, "b", "Борис"));
    EXPECT_EQ(LoadPerson("Борис", storage).Name, "B");
    EXPECT_FALSE(fs::exists(storage + "/b"));
}

TEST(ListTexts, SplitJoinAndCompare)
{
    struct {
        std::string Text;
        std::vector<std::string> Lines;
    } const cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"\n", {""}},
        {"a\n\r", {"a", ""}},  // LF then a lone CR: two line ends
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SplitLines(c.Text), c.Lines) << c.Text;
        std::vector<std::string> nonEmpty = c.Lines;
        std::erase(nonEmpty, "");
        EXPECT_EQ(SplitList(c.Text), nonEmpty) << c.Text;
    }
    EXPECT_EQ(JoinList({"a", "b"}), "a\r\nb\r\n");
    EXPECT_EQ(JoinList({}), "");
}

TEST(AtomicFileWriter, ReplacesOnlyOnCommit)
{
    TTestFolder folder;
    const std::string target = folder.Path() + "/tree.txt";
    TTestFolder::WriteBytes(target, "old");
    {
        TAtomicFileWriter file(target);
        file.Write("new ");
        file.Write("text");
        EXPECT_EQ(TTestFolder::ReadBytes(target), "old");
    }  // abandoned: the target stays, the temporary file goes
    EXPECT_EQ(TTestFolder::ReadBytes(target), "old");
    {
        TAtomicFileWriter file(target);
        file.Write("new ");
        file.Write("text");
        file.Commit();
        EXPECT_THROW(file.Write("more"), TStoreError);
    }
    EXPECT_EQ(TTestFolder::ReadBytes(target), "new text");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2) << "data and tree.txt";
    EXPECT_THROW(TAtomicFileWriter(folder.Path() + "/missing/tree.txt"), TStoreError);
}

// Large writes go past the page cache by whole blocks; the bytes must land
// exactly as given, whatever the offset and the length around the blocks.
TEST(AtomicFileWriter, LargeWritesKeepEveryByte)
{
    const std::size_t mb = std::size_t(1) << 20;
    const struct {
        std::vector<std::size_t> Writes;
    } cases[] = {
        {{8 * mb}},                    // whole blocks only
        {{8 * mb + 1}},                // a tail of one byte
        {{4096, 9 * mb + 4095}},       // starting on a block boundary after a small write
        {{3, 8 * mb + 100}},           // starting inside a block: the usual way
        {{12 * mb + 17, 8 * mb, 5}},   // several large writes in a row, the second off the boundary
    };
    TTestFolder folder;
    for (const auto &c : cases) {
        const std::string target = folder.Path() + "/export.ged";
        std::string expected;
        {
            TAtomicFileWriter file(target);
            for (const std::size_t size : c.Writes) {
                std::string part(size, '\0');
                for (std::size_t i = 0; i < size; ++i)
                    part[i] = char((expected.size() + i) * 131 % 251);
                file.Write(part);
                expected += part;
            }
            file.Commit();
        }
        const std::string written = TTestFolder::ReadBytes(target);
        EXPECT_EQ(written.size(), expected.size()) << c.Writes.size() << " writes, first " << c.Writes[0];
        EXPECT_TRUE(written == expected) << c.Writes.size() << " writes, first " << c.Writes[0];
    }
}

// Any name the file system takes can be written, also one near its 255-byte
// limit (a document with a long Cyrillic name).
TEST(AtomicFileWriter, NamesUpToTheLimit)
{
    TTestFolder folder;
    std::string name;
    for (int i = 0; i < 125; ++i)
        name += "ж";
    name += ".pdf";
    ASSERT_EQ(name.size(), 254u);
    const std::string target = folder.Path() + "/" + name;
    WriteFileAtomically(target, "scan");
    EXPECT_EQ(TTestFolder::ReadBytes(target), "scan");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2) << "data and the file";
}

// A row of the card list is a folder on disk and acts on that folder; only a
// link read from a file maps a blank name to "default_card".
TEST(CardPaths, BlankNamedFolderOnDiskIsItsOwnCard)
{
    TTestFolder folder;
    const std::string storage = folder.Storage();
    folder.MakeCard("default_card", "[Main]\r\nName=D\r\n");
    TTestFolder::WriteBytes(storage + "/default_card/biography.txt", "bio");
    folder.MakeCard("  ", "[Main]\r\nName=Blank\r\n");

    EXPECT_EQ(CardFolderPath(storage, "  "), storage + "/  ");
    EXPECT_EQ(CardFolderPath(storage, " "), storage + "/default_card");  // no such folder
    EXPECT_EQ(CardFolderPath(storage, ""), storage + "/default_card");
    EXPECT_EQ(LoadPerson("  ", storage).Name, "Blank");
    TPersonRecord blank = LoadPerson("  ", storage);
    blank.Name = "Blank 2";
    SavePerson(storage, blank);
    EXPECT_EQ(LoadPerson("  ", storage).Name, "Blank 2");
    EXPECT_EQ(LoadPerson("default_card", storage).Name, "D");

    EXPECT_TRUE(RemoveFolderTree(CardFolderPath(storage, "  ")));
    EXPECT_FALSE(fs::exists(storage + "/  "));
    EXPECT_EQ(TTestFolder::ReadBytes(storage + "/default_card/biography.txt"), "bio");
}

// A link of 300 bytes (or any name no folder can have) is a missing card, not
// an error that drops a whole level of a tree.
TEST(CardPaths, OverlongLinkReadsAsAMissingCard)
{
    TTestFolder folder;
    const std::string storage = folder.Storage();
    const std::string overlong(300, 'a');
    folder.MakeCard("Card", ("[Main]\r\nFather=" + overlong + "\r\nSex=1\r\n").c_str());
    const TPersonRecord card = LoadPerson("Card", storage);
    EXPECT_EQ(card.Father, overlong);
    TPersonRecord missing;
    EXPECT_NO_THROW(missing = LoadPerson(card.Father, storage));
    EXPECT_TRUE(IsFreshIdentifier(missing.Identifier));
    TCardReader reader(storage);
    EXPECT_NO_THROW(reader.Load(overlong, missing));
    EXPECT_TRUE(IsFreshIdentifier(missing.Identifier));
    EXPECT_NO_THROW(AddChildLink(storage, overlong, "Card"));
    EXPECT_EQ(ListCardFolders(storage), std::vector<std::string>{"Card"});
}

// Card folders that are symbolic links leading out of the storage folder are
// no cards: never listed, never read, never written through.
TEST(CardFolders, LinksLeadingOutsideAreNeverReadOrWritten)
{
    TTestFolder folder;
    const std::string storage = folder.Storage();
    const std::string outside = folder.Path() + "/elsewhere/victim";
    fs::create_directories(outside);
    const std::string victim = "[Main]\r\nName=Victim\r\nSex=2\r\n";
    TTestFolder::WriteBytes(outside + "/person.ini", victim);
    folder.MakeCard("real", "[Main]\r\nName=R\r\nSex=1\r\n");
    fs::create_directory_symlink(outside, storage + "/absolute");
    fs::create_directory_symlink("../elsewhere/victim", storage + "/relative");
    fs::create_directory_symlink("real/../../elsewhere/victim", storage + "/dots");
    folder.MakeCard("fileLink");
    fs::create_symlink(outside + "/person.ini", storage + "/fileLink/person.ini");

    std::vector<std::string> names = ListCardFolders(storage);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fileLink", "real"}));

    TPersonRecord parent = LoadPerson("real", storage);
    for (const char *id : {"absolute", "relative", "dots", "absolute/", "relative/."}) {
        const TPersonRecord r = LoadPerson(id, storage);
        EXPECT_TRUE(IsFreshIdentifier(r.Identifier)) << id;
        TPersonRecord read;
        TCardReader(storage).Load(id, read);
        EXPECT_TRUE(IsFreshIdentifier(read.Identifier)) << id;

        AddChildLink(storage, id, "real");
        SetParentLink(storage, id, parent);
        SetSpouseLink(storage, id, "real");
        TPersonRecord hostile = Blank(id);
        hostile.Name = "Overwritten";
        SavePerson(storage, hostile);
        EXPECT_FALSE(RenameCardFolder(storage, id, "taken")) << id;
        // The editor's save of a card that links to it writes only its own card.
        TPersonRecord edited = parent;
        edited.Spouses = std::string(id) + "\r\n";
        edited.Children = std::string(id) + "\r\n";
        CommitChange(storage, PlanCardSave(storage, parent, edited, nullptr).Change);
        parent = LoadPerson("real", storage);
    }
    // A card file that is a link leading out reads as no file.
    EXPECT_EQ(LoadPerson("fileLink", storage).Name, "");
    EXPECT_EQ(LoadPerson("fileLink", storage).Identifier, "fileLink");

    EXPECT_EQ(TTestFolder::ReadBytes(outside + "/person.ini"), victim);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(storage + "/taken"));
}

// Read, write and read again give the same record, whatever the file held.
TEST(PersonFile, ReadWriteReadGivesTheSameRecord)
{
    const std::string cases[] = {
        "[Main]\r\nBirthday=12.03.195 1\r\nObit=01.01.2000\t\t7\r\n",
        "[Main]\r\nBirthday=  1.2.3  \r\nObit=\x01\r\n",
        // A byte order mark that is not at the start of the file is no mark.
        "\r\n\xEF\xBB\xBF; note\r\n[Main]\r\nName=" + Cp1251("Иван") + "\r\nSurname=" + Cp1251("Петров") + "\r\n",
        "\xEF\xBB\xBF\xEF\xBB\xBF[Main]\r\nName=" + Cp1251("Иван") + "\r\n",
    };
    for (const std::string &text : cases) {
        TTestFolder folder;
        folder.MakeCard("c", text.c_str());
        const TPersonRecord first = LoadPerson("c", folder.Storage());
        SavePerson(folder.Storage(), first);
        const TPersonRecord second = LoadPerson("c", folder.Storage());
        EXPECT_EQ(second, first) << text;
        const std::string bytes = TTestFolder::ReadBytes(folder.Storage() + "/c/person.ini");
        SavePerson(folder.Storage(), second);
        EXPECT_EQ(LoadPerson("c", folder.Storage()), first) << text;
        EXPECT_EQ(TTestFolder::ReadBytes(folder.Storage() + "/c/person.ini"), bytes) << text;
        EXPECT_FALSE(bytes.starts_with("\xEF\xBB\xBF")) << text;
    }
    TTestFolder folder;
    folder.MakeCard("c", cases[2].c_str());
    EXPECT_EQ(LoadPerson("c", folder.Storage()).Surname, "Петров");
    EXPECT_EQ(LoadPerson("c", folder.Storage()).Birthday, "00.00.0000");
    folder.MakeCard("d", cases[0].c_str());
    EXPECT_EQ(LoadPerson("d", folder.Storage()).Birthday, "12.03.195");
}

// The common system errors read as sentences, not as bare numbers.
TEST(PersonFile, ErrorTextsNameTheReason)
{
    struct {
        int Error;
        const char *Reason;
    } const cases[] = {
        {ENAMETOOLONG, "слишком длинное имя"},
        {ENOSPC, "нет места"},
        {EROFS, "только для чтения"},
        {EACCES, "нет доступа"},
        {ENOENT, "нет такого файла"},
    };
    for (const auto &c : cases) {
        const std::string text = store_detail::WriteFailureText("/s/x", c.Error);
        EXPECT_NE(text.find(c.Reason), std::string::npos) << text;
        EXPECT_EQ(text.find("код"), std::string::npos) << text;
    }
    // A real one: a file name too long for the file system.
    TTestFolder folder;
    try {
        WriteFileAtomically(folder.Storage() + "/" + std::string(300, 'n'), "x");
        ADD_FAILURE() << "no error";
    } catch (const TStoreError &e) {
        EXPECT_NE(std::string(e.what()).find("слишком длинное имя"), std::string::npos) << e.what();
    }
}

// What a card keeps of its dates beyond Birthday and Obit lives in keys of
// their own: Windows-1251 with the letters the code page lacks as numbers,
// read back the same, also after another program rewrote the file keeping
// keys it does not know; once that program changed the date, they say nothing.
TEST(PersonFile, DatesKeepTheirCalendarQualifierAndWording)
{
    TTestFolder folder;
    folder.MakeCard("c");
    TPersonRecord r = Blank("c");
    TDateValue birth;
    birth.Calendar = TCalendar::Julian;
    birth.Qualifier = TDateQualifier::Between;
    birth.First = TDatePart{1850, 1, 12, false};
    birth.Second = TDatePart{1851, 0, 0, false};
    birth.Text = "между 12 янв. 1850 и 1851 г. (Łódź, &#1;)";
    SetBirthValue(r, birth);
    TDateValue death;
    death.Qualifier = TDateQualifier::About;
    death.First = TDatePart{1910, 0, 0, false};
    SetDeathValue(r, death);
    SavePerson(folder.Storage(), r);
    const std::string file = folder.Storage() + "/c/person.ini";
    const std::string bytes = TTestFolder::ReadBytes(file);
    EXPECT_NE(bytes.find("\r\nBirthday=12.01.1850\r\n"), std::string::npos);
    EXPECT_NE(bytes.find(Cp1251("\r\nBirthdayDate=JULIAN BET 12.01.1850 AND 00.00.1851 | между 12 янв. 1850 и "
                                "1851 г. (&#321;&#243;d&#378;, &#38;#1;)\r\n")),
              std::string::npos)
        << bytes;
    EXPECT_NE(bytes.find("\r\nObitDate=ABT 00.00.1910\r\n"), std::string::npos);
    EXPECT_EQ(LoadPerson("c", folder.Storage()), r);
    EXPECT_EQ(BirthValue(LoadPerson("c", folder.Storage())), birth);

    // Another program that keeps what it does not know, changing the comment.
    {
        TIniDocument ini = LoadIniFile(file);
        ini.WriteString("Main", "Comment", "x");
        SaveIniFile(file, ini);
    }
    EXPECT_EQ(BirthValue(LoadPerson("c", folder.Storage())), birth);
    EXPECT_EQ(DeathValue(LoadPerson("c", folder.Storage())), death);

    // Another program changed the date: the key left beside it is stale.
    {
        TIniDocument ini = LoadIniFile(file);
        ini.WriteString("Main", "Birthday", "05.05.1860");
        SaveIniFile(file, ini);
    }
    const TPersonRecord changed = LoadPerson("c", folder.Storage());
    EXPECT_EQ(changed.BirthdayDate, "");
    EXPECT_EQ(BirthValue(changed), PlainDateValue("05.05.1860"));
    SavePerson(folder.Storage(), changed);
    EXPECT_EQ(TTestFolder::ReadBytes(file).find("BirthdayDate"), std::string::npos);
    // A plain date leaves no key behind.
    TPersonRecord plain = LoadPerson("c", folder.Storage());
    SetDeathValue(plain, PlainDateValue("00.00.1910"));
    SavePerson(folder.Storage(), plain);
    EXPECT_EQ(TTestFolder::ReadBytes(file).find("ObitDate"), std::string::npos);
}
