#include "gedcom/GedcomImport.h"
#include "gedcom/GedcomMapping.h"
#include "gedcom/Zip.h"

#include "common/TestFolder.h"
#include "store/CardDetails.h"
#include "store/CardStore.h"
#include "store/CommaText.h"
#include "store/DateValue.h"
#include "store/ListText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string Data = std::string(KINLORE_TEST_DATA) + "/gedcom/";

std::string ReadText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path &path, std::string_view text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Entries(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Section(const std::string &biography)
{
    std::string text;
    for (const std::string &line : gedcom::SplitBiography(biography).Lines)
        text += line + "\n";
    return text;
}

gedcom::TImportOptions ByXref()
{
    gedcom::TImportOptions options;
    options.XrefFolderNames = true;
    return options;
}

// A family in Russian with what a card holds and what it does not.
const char *const Family = R"(0 HEAD
1 GEDC
2 VERS 5.5.1
1 CHAR UTF-8
0 @I1@ INDI
1 NAME Иван Петрович /Иванов/
2 TYPE birth
2 GIVN Иван
2 SURN Иванов
2 _PATN Петрович
1 SEX M
1 BIRT
2 DATE 5 MAR 1850
2 PLAC Тула
1 DEAT
2 DATE ABT 1910
1 OCCU кузнец
1 NOTE Комментарий: дед по отцу
1 NOTE Жил в Туле.
2 CONT Работал в кузнице.
1 FAMS @F1@
1 FAMS @F2@
0 @I2@ INDI
1 NAME Анна /Петрова/
2 TYPE birth
1 NAME Анна /Иванова/
2 TYPE married
1 SEX F
1 BIRT
2 DATE MAR 1855
1 FAMS @F1@
0 @I3@ INDI
1 NAME Мария /Сидорова/
1 SEX F
1 FAMS @F2@
0 @I4@ INDI
1 NAME Пётр Иванович /Иванов/
2 _PATN Иванович
1 SEX M
1 BIRT
2 DATE 1875
1 FAMC @F1@
0 @I5@ INDI
1 NAME Ольга /Иванова/
1 SEX F
1 FAMC @F2@
0 @I6@ INDI
1 NAME Hélène /Müller/
1 SEX F
1 BIRT
2 DATE BET 1870 AND 1872
1 FAMC @F1@
1 FAMC @F3@
2 PEDI adopted
0 @I7@ INDI
1 NAME Adam /Adler/
1 SEX M
1 FAMS @F3@
0 @F1@ FAM
1 HUSB @I1@
1 WIFE @I2@
1 MARR
2 DATE 1870
1 CHIL @I6@
1 CHIL @I4@
0 @F2@ FAM
1 HUSB @I1@
1 WIFE @I3@
1 CHIL @I5@
0 @F3@ FAM
1 HUSB @I7@
1 CHIL @I6@
0 TRLR
)";

TEST(GedcomImportTest, PeopleAndFamiliesBecomeCardsWithNothingDropped)
{
    TTestFolder folder;
    const fs::path file = folder.Path() + "/family.ged";
    WriteText(file, Family);
    const std::string storage = folder.Path() + "/new/Семья";
    const gedcom::TImportReport report = gedcom::ImportGedcom(file, storage, ByXref());
    EXPECT_EQ(report.People, 7u);
    // The families the cards hold: F3 (an adoption) is text, no link.
    EXPECT_EQ(report.Families, 2u);
    EXPECT_EQ(report.InexactDates, 0u);  // every date is on its card
    EXPECT_EQ(report.Respelled, 1u);
    EXPECT_EQ(report.PeopleWithSection, 2u);  // I6, I7
    EXPECT_EQ(report.Events, 7u);  // four births, a death, the occupation, the marriage (of a couple: once)
    EXPECT_TRUE(report.Issues.empty()) << report.Issues.front().Text;
    EXPECT_EQ(Entries(storage), (std::vector<std::string>{"I1", "I2", "I3", "I4", "I5", "I6", "I7"}));

    const TPersonRecord ivan = LoadPerson("I1", storage);
    EXPECT_EQ(ivan.Name, "Иван");
    EXPECT_EQ(ivan.Surname, "Иванов");
    EXPECT_EQ(ivan.Patronymic, "Петрович");
    EXPECT_EQ(ivan.Birthday, "05.03.1850");
    EXPECT_EQ(ivan.Obit, "00.00.1910");
    EXPECT_EQ(ivan.ObitDate, "ABT 00.00.1910");
    EXPECT_EQ(ivan.Sex, 1);
    EXPECT_EQ(ivan.Comment, "дед по отцу");
    // Every marriage, children in the order of the families and their lines.
    EXPECT_EQ(ivan.Spouses, "I2\r\nI3\r\n");
    EXPECT_EQ(ivan.Children, "I6\r\nI4\r\nI5\r\n");
    const std::string biography = ReadText(storage + "/I1/biography.txt");
    EXPECT_EQ(biography, "Жил в Туле.\r\nРаботал в кузнице.");
    // The events are the card's data; its dates are not written twice, and a
    // death with nothing but its date needs no lines at all.
    EXPECT_EQ(ReadText(storage + "/I1/details.txt"), "[Event1]\r\nKind=рождение\r\nPlace=Тула\r\n"
                                                     "\r\n[Event2]\r\nKind=занятие\r\nDescription=кузнец\r\n"
                                                     "\r\n[Event3]\r\nKind=брак\r\nSpouse=I2\r\nDate=00.00.1870\r\n");
    EXPECT_EQ(ReadText(storage + "/I2/details.txt"), "[Event1]\r\nKind=брак\r\nSpouse=I1\r\nDate=00.00.1870\r\n");

    const TPersonRecord anna = LoadPerson("I2", storage);
    EXPECT_EQ(anna.Surname, "Петрова,Иванова");
    EXPECT_EQ(anna.Name, "Анна");
    EXPECT_EQ(anna.Birthday, "00.03.1855");
    EXPECT_EQ(anna.Spouses, "I1\r\n");
    EXPECT_EQ(anna.Children, "I6\r\nI4\r\n");
    EXPECT_EQ(LoadPerson("I3", storage).Children, "I5\r\n");

    const TPersonRecord petr = LoadPerson("I4", storage);
    EXPECT_EQ(petr.Name, "Пётр");  // the patronymic written in the names is not a name
    EXPECT_EQ(petr.Patronymic, "Иванович");
    EXPECT_EQ(petr.Father, "I1");
    EXPECT_EQ(petr.Mother, "I2");
    EXPECT_FALSE(fs::exists(storage + "/I4/biography.txt"));

    // Letters the card cannot hold: the nearest ones, and the spelling kept.
    const TPersonRecord helene = LoadPerson("I6", storage);
    EXPECT_EQ(helene.Name, "Helene");
    EXPECT_EQ(helene.Surname, "Muller");
    EXPECT_EQ(helene.Birthday, "00.00.1870");
    EXPECT_EQ(helene.BirthdayDate, "BET 00.00.1870 AND 00.00.1872");
    EXPECT_EQ(helene.Father, "I1");  // the adoptive father is text
    EXPECT_EQ(Section(ReadText(storage + "/I6/biography.txt")), "Написание в файле: Hélène /Müller/\n"
                                                                 "Родители (усыновление): Adler Adam\n");
    EXPECT_EQ(LoadPerson("I7", storage).Children, "");
    EXPECT_EQ(Section(ReadText(storage + "/I7/biography.txt")),
              "Ребёнок (усыновление): Muller Helene между 1870 и 1872\n");

    // Nothing is left beside the new storage.
    EXPECT_EQ(Entries(folder.Path() + "/new"), (std::vector<std::string>{"Семья"}));

    // A file written back from these cards (biography as one NOTE, section
    // included) brings the same biography: nothing is doubled.
    std::string again = "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Иван /Иванов/\n1 BIRT\n2 DATE 5 MAR 1850\n2 PLAC Тула\n"
                        "1 OCCU кузнец\n1 NOTE ";
    for (std::size_t i = 0; i < biography.size(); ++i) {
        if (biography.compare(i, 2, "\r\n") == 0) {
            again += "\n2 CONT ";
            ++i;
        } else {
            again += biography[i];
        }
    }
    again += "\n0 TRLR\n";
    const gedcom::TImportData data = gedcom::MapGedcom(gedcom::ReadGedcomBytes(again));
    ASSERT_EQ(data.Cards.size(), 1u);
    EXPECT_EQ(data.Cards[0].Biography, biography);
}

TEST(GedcomImportTest, FolderNamesComeFromTheTemplateAndAreUnique)
{
    const std::string file = "0 HEAD\n"
                             "0 @I1@ INDI\n1 NAME Иван /Иванов/\n1 BIRT\n2 DATE 1850\n"
                             "0 @I2@ INDI\n1 NAME Иван /Иванов/\n1 BIRT\n2 DATE 1850\n"
                             "0 @I3@ INDI\n1 NAME иван /иванов/\n1 BIRT\n2 DATE 1850\n"
                             "0 @I4@ INDI\n1 NAME A/B: C?/\n"
                             "0 @I5@ INDI\n"
                             "0 @I6@ INDI\n1 FAMS @F1@\n"
                             "0 @I7@ INDI\n1 NAME Александр Николаевич Константин Михаил Владимир Николай Георгий "
                             "/Романов/\n1 BIRT\n2 DATE 1850\n"
                             "0 @F1@ FAM\n1 WIFE @I6@\n1 CHIL @I1@\n"
                             "0 TRLR\n";
    gedcom::TImportData data = gedcom::MapGedcom(gedcom::ReadGedcomBytes(file));
    gedcom::TImportOptions options;
    options.Template = "%SN %N %B";
    gedcom::NameCards(data.Cards, options);
    std::vector<std::string> names;
    for (const gedcom::TImportedCard &card : data.Cards)
        names.push_back(card.Record.Identifier);
    EXPECT_EQ(names, (std::vector<std::string>{"Иванов Иван 1850 год", "Иванов Иван 1850 год (2)",
                                               "иванов иван 1850 год (3)", "B_ C_ A", "Без имени",
                                               "Без имени (2)",
                                               // 147 bytes cut at the last word that fits into 100
                                               "Романов Александр Николаевич Константин Михаил"}));
    EXPECT_EQ(data.Cards[0].Record.Mother, "Без имени (2)");
    EXPECT_EQ(data.Cards[5].Record.Children, "Иванов Иван 1850 год\r\n");
}

// Links the file gets wrong: never a crash, never a card that is its own
// ancestor; each finding with its line.
TEST(GedcomImportTest, BrokenLinksAreNotedAndCirclesCut)
{
    const std::string file = "0 HEAD\n"            // 1
                             "0 @A@ INDI\n"         // 2
                             "1 SEX M\n"            // 3
                             "1 FAMC @F1@\n"        // 4
                             "1 FAMS @F2@\n"        // 5
                             "1 FAMC @F99@\n"       // 6: names nothing
                             "0 @B@ INDI\n"         // 7
                             "1 SEX M\n"            // 8
                             "1 FAMS @F1@\n"        // 9
                             "1 FAMC @F2@\n"        // 10
                             "0 @S@ INDI\n"         // 11
                             "1 FAMS @F4@\n"        // 12
                             "1 FAMC @F4@\n"        // 13
                             "0 @F1@ FAM\n"         // 14: B father of A
                             "1 HUSB @B@\n"         // 15
                             "1 CHIL @A@\n"         // 16
                             "0 @F2@ FAM\n"         // 17: A father of B
                             "1 HUSB @A@\n"         // 18
                             "1 CHIL @B@\n"         // 19
                             "1 CHIL @NOBODY@\n"    // 20: names nothing
                             "0 @F4@ FAM\n"         // 21: S its own child
                             "1 HUSB @S@\n"         // 22
                             "1 CHIL @S@\n"         // 23
                             "0 TRLR\n";
    TTestFolder folder;
    WriteText(folder.Path() + "/links.ged", file);
    const std::string storage = folder.Path() + "/links";
    const gedcom::TImportReport report = gedcom::ImportGedcom(folder.Path() + "/links.ged", storage, ByXref());
    std::vector<std::size_t> lines;
    for (const gedcom::TIssue &issue : report.Issues)
        lines.push_back(issue.Line);
    EXPECT_EQ(lines, (std::vector<std::size_t>{6, 7, 20, 21}));

    const TPersonRecord a = LoadPerson("A", storage), b = LoadPerson("B", storage), s = LoadPerson("S", storage);
    // B is A's father; A as B's father would close the circle: that is text.
    EXPECT_EQ(a.Father, "B");
    EXPECT_EQ(b.Father, "");
    EXPECT_EQ(b.Children, "A\r\n");
    EXPECT_EQ(a.Children, "");
    EXPECT_NE(ReadText(storage + "/B/biography.txt").find("Отец (круг в родословной файла): @A@"), std::string::npos);
    EXPECT_EQ(s.Father, "");
    EXPECT_EQ(s.Children, "");
}

// Sources that cite each other (a loop, and a chain that fans out) are written
// into the card a bounded number of times, not followed without end.
TEST(GedcomImportTest, SourcesCitingEachOtherAreWrittenOutOnce)
{
    std::string file = "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Ivan /Petrov/\n1 SOUR @S0@\n"
                       "0 @S0@ SOUR\n1 TITL Church book\n1 SOUR @S0@\n1 SOUR @S1@\n";
    // S1 .. S29: each cites the next one twice, 2^29 paths if every citation were followed.
    for (int i = 1; i < 30; ++i)
        file += "0 @S" + std::to_string(i) + "@ SOUR\n1 TITL Book " + std::to_string(i) + "\n1 SOUR @S" +
                std::to_string(i + 1) + "@\n1 SOUR @S" + std::to_string(i + 1) + "@\n1 SOUR @S0@\n";
    file += "0 TRLR\n";
    const gedcom::TImportData data = gedcom::MapGedcom(gedcom::ReadGedcomBytes(file));
    ASSERT_EQ(data.Cards.size(), 1u);
    const TCardDetails &details = data.Cards[0].Details;
    ASSERT_EQ(details.Sources.size(), 1u);
    EXPECT_EQ(details.Sources[0].Title, "Church book");
    EXPECT_LT(details.Sources[0].Note.size() + data.Cards[0].Biography.size(), 100000u);
}

TEST(GedcomImportTest, OnlyANewOrEmptyFolderTakesTheImportAndNothingIsLeftHalfDone)
{
    TTestFolder folder;
    const std::string file = folder.Path() + "/family.ged";
    WriteText(file, Family);

    // An empty folder that exists takes it.
    const std::string empty = folder.Path() + "/empty";
    fs::create_directory(empty);
    EXPECT_EQ(gedcom::ImportGedcom(file, empty, ByXref()).People, 7u);
    EXPECT_EQ(Entries(empty).size(), 7u);

    // A folder holding anything at all is refused and left as it is.
    const std::string full = folder.Path() + "/full";
    fs::create_directory(full);
    WriteText(full + "/.hidden", "x");
    EXPECT_THROW(gedcom::ImportGedcom(file, full, ByXref()), gedcom::TImportError);
    EXPECT_EQ(Entries(full), (std::vector<std::string>{".hidden"}));
    WriteText(folder.Path() + "/plain", "x");
    EXPECT_THROW(gedcom::ImportGedcom(file, folder.Path() + "/plain", ByXref()), gedcom::TImportError);

    // What an import that died left goes with the next one, however young;
    // one whose import holds its lock is another import's, still writing.
    const std::string stale = folder.Path() + "/.cancelled.import-ab12cd";
    const std::string young = folder.Path() + "/.cancelled.import-ef34gh";
    fs::create_directories(stale + "/card");
    fs::create_directories(young);
    const int busy = ::open(young.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    // Cancelled halfway, or a file that is no GEDCOM: no storage, no leftovers.
    gedcom::TImportOptions cancel = ByXref();
    std::size_t calls = 0;
    cancel.Progress = [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, 7u);
        ++calls;
        return done < 3;
    };
    const std::string target = folder.Path() + "/cancelled";
    EXPECT_THROW(gedcom::ImportGedcom(file, target, cancel), gedcom::TImportCancelled);
    EXPECT_EQ(calls, 4u);
    WriteText(folder.Path() + "/garbage.ged", "MZ\x90\x00garbage");
    EXPECT_THROW(gedcom::ImportGedcom(folder.Path() + "/garbage.ged", target, ByXref()), gedcom::TGedcomError);
    EXPECT_THROW(gedcom::ImportGedcom(folder.Path() + "/missing.ged", target, ByXref()), gedcom::TGedcomError);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(young));
    ::close(busy);
    fs::remove(young);
    for (const std::string &name : Entries(folder.Path()))
        EXPECT_NE(name.front(), '.') << name;

    // A folder that cannot be written: an error, and nothing made.
    const std::string locked = folder.Path() + "/locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(locked.c_str(), W_OK) != 0) {  // root may write anyway
        EXPECT_THROW(gedcom::ImportGedcom(file, locked + "/new", ByXref()), gedcom::TImportError);
        EXPECT_TRUE(Entries(locked).empty());
    }
}

// Every file with an encoding trap imports with no one lost and the names
// decoded: the card holds the nearest letters, the biography the spelling.
TEST(GedcomImportTest, RealFilesImportWithEveryoneAndTheirNames)
{
    struct TCase {
        const char *File;
        std::size_t People;
        const char *Xref, *Name, *Surname, *Spelling;
    };
    const TCase cases[] = {
        {"encodings/utf8_crlf_bom.ged", 10, "I9", "Ellen", "Lowenstein", "Ellen /Łowenstėin/"},
        {"encodings/utf8_cr_nobom.ged", 10, "I4", "Betsy", "Grossmann", "Betsy /Großmann/"},
        {"encodings/utf16le.ged", 0, nullptr, nullptr, nullptr, nullptr},
        {"encodings/utf16be.ged", 0, nullptr, nullptr, nullptr, nullptr},
        {"encodings/unicode-littleendian-crlf.ged", 35, "FATHER", "", "cyrillic", nullptr},
        {"encodings/ANSEL.GED", 35, "CHILD14", "code: EA (Unicode: ring above, 030A)", "circle above (angstrom)", nullptr},
        {"encodings/superlongline-ansel.ged", 0, nullptr, nullptr, nullptr, nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.File);
        TTestFolder folder;
        const std::string storage = folder.Path() + "/cards";
        const gedcom::TImportReport report = gedcom::ImportGedcom(Data + c.File, storage, ByXref());
        EXPECT_EQ(report.People, c.People);
        EXPECT_EQ(fs::exists(storage) ? Entries(storage).size() : 0u, c.People);
        if (!c.Xref)
            continue;
        const TPersonRecord card = LoadPerson(c.Xref, storage);
        EXPECT_EQ(SplitNamesText(card.Name).empty() ? "" : SplitNamesText(card.Name)[0], c.Name);
        EXPECT_EQ(SplitNamesText(card.Surname)[0], c.Surname);
        if (c.Spelling) {
            EXPECT_NE(ReadText(storage + "/" + c.Xref + "/biography.txt")
                          .find(std::string(gedcom::SpellingLabel) + ": " + c.Spelling),
                      std::string::npos);
        }
    }

    // The Cyrillic places of the UTF-16 file reach the card unchanged.
    TTestFolder folder;
    gedcom::ImportGedcom(Data + "encodings/unicode-littleendian-crlf.ged", folder.Path() + "/u", ByXref());
    EXPECT_NE(ReadText(folder.Path() + "/u/FATHER/details.txt").find("Place=АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"),
              std::string::npos);
}

TEST(GedcomImportTest, RoyalHousesImportWhole)
{
    TTestFolder folder;
    const std::string storage = folder.Path() + "/royal";
    const gedcom::TImportReport report = gedcom::ImportGedcom(Data + "royal92.ged", storage, ByXref());
    EXPECT_EQ(report.People, 3010u);
    // The families the cards hold: of the file's 1,422, four have one partner
    // and no child, and one couple has two.
    EXPECT_EQ(report.Families, 1417u);
    EXPECT_TRUE(report.SkippedLines.empty());
    EXPECT_EQ(Entries(storage).size(), 3010u);

    const TPersonRecord victoria = LoadPerson("I1", storage);
    EXPECT_EQ(victoria.Name, "Victoria");
    EXPECT_EQ(victoria.Surname, "Hanover");
    EXPECT_EQ(victoria.Comment, "Queen of England");
    EXPECT_EQ(victoria.Birthday, "24.05.1819");
    EXPECT_EQ(victoria.Obit, "22.01.1901");
    EXPECT_EQ(victoria.Spouses, "I2\r\n");
    EXPECT_EQ(victoria.Children, "I3\r\nI4\r\nI5\r\nI6\r\nI7\r\nI8\r\nI9\r\nI10\r\nI11\r\n");
    EXPECT_EQ(LoadPerson("I3", storage).Mother, "I1");
    EXPECT_EQ(LoadPerson("I3", storage).Father, "I2");
    EXPECT_EQ(Section(ReadText(storage + "/I1/biography.txt")), "Номер: 1\n");
    // The title (also the comment), the places, and the couple's DIV N and
    // marriage with the spouse's card.
    EXPECT_EQ(ReadText(storage + "/I1/details.txt"),
              "[Event1]\r\nKind=титул\r\nDescription=Queen of England\r\n"
              "\r\n[Event2]\r\nKind=рождение\r\nPlace=Kensington,Palace,London,England\r\n"
              "\r\n[Event3]\r\nKind=смерть\r\nPlace=Osborne House,Isle of Wight,England\r\n"
              "\r\n[Event4]\r\nKind=отпевание/погребение\r\nPlace=Royal Mausoleum,Frogmore,Berkshire,England\r\n"
              "\r\n[Event5]\r\nKind=развод\r\nSpouse=I2\r\nDescription=N\r\n"
              "\r\n[Event6]\r\nKind=брак\r\nSpouse=I2\r\nDate=10.02.1840\r\n"
              "Place=Chapel Royal,St. James Palace,England\r\n");

    // Both sides of every link agree.
    for (const std::string &id : Entries(storage)) {
        const TPersonRecord card = LoadPerson(id, storage);
        for (const std::string &child : SplitList(card.Children)) {
            const TPersonRecord c = LoadPerson(child, storage);
            EXPECT_TRUE(c.Father == id || c.Mother == id) << id << " " << child;
        }
        for (const std::string &spouse : SplitList(card.Spouses)) {
            const std::vector<std::string> back = SplitList(LoadPerson(spouse, storage).Spouses);
            EXPECT_NE(std::find(back.begin(), back.end(), id), back.end()) << id << " " << spouse;
        }
        for (const std::string &parent : {card.Father, card.Mother})
            if (!parent.empty()) {
                const std::vector<std::string> children = SplitList(LoadPerson(parent, storage).Children);
                EXPECT_NE(std::find(children.begin(), children.end(), id), children.end()) << id;
            }
    }
}

}  // namespace

// A file written from cards of an earlier import holds the original dates in
// the biography's section: the import takes each into the card whose date is
// still the one that import stored, and out of the biography.
TEST(GedcomImportTest, OriginalDatesOfEarlierImportsGoIntoTheCard)
{
    const std::string file = "0 HEAD\n1 CHAR UTF-8\n"
                             "0 @I1@ INDI\n1 BIRT\n2 DATE 1850\n1 NOTE Кузнец.\n"
                             "2 CONT ===== Из GEDCOM =====\n2 CONT Рождение, место: Тула\n"
                             "2 CONT Дата рождения в файле: ABT 1850\n"
                             "2 CONT Дата смерти в файле: @#DHEBREW@ 5 TSH 5600\n"
                             "2 CONT ===== конец сведений из GEDCOM =====\n"
                             // The date was changed since: the line is about another date and stays.
                             "0 @I2@ INDI\n1 BIRT\n2 DATE 1851\n1 NOTE ===== Из GEDCOM =====\n"
                             "2 CONT Дата рождения в файле: ABT 1850\n2 CONT ===== конец сведений из GEDCOM =====\n"
                             "0 TRLR\n";
    const gedcom::TImportData data = gedcom::MapGedcom(gedcom::ReadGedcomBytes(file));
    ASSERT_EQ(data.Cards.size(), 2u);
    const TPersonRecord &first = data.Cards[0].Record;
    EXPECT_EQ(FormatDateValue(BirthValue(first)), "ABT 00.00.1850");
    EXPECT_EQ(FormatDateValue(DeathValue(first)), "HEBREW 05.01.5600");
    EXPECT_EQ(data.Cards[0].Biography, "Кузнец.\r\n===== Из GEDCOM =====\r\nРождение, место: Тула\r\n"
                                       "===== конец сведений из GEDCOM =====\r\n");
    const TPersonRecord &second = data.Cards[1].Record;
    EXPECT_EQ(FormatDateValue(BirthValue(second)), "00.00.1851");
    EXPECT_NE(data.Cards[1].Biography.find("Дата рождения в файле: ABT 1850"), std::string::npos);
    EXPECT_EQ(data.Report.InexactDates, 0u);
}

namespace {

// A GEDCOM file naming media files, one OBJE each for a person.
std::string WithFiles(const std::vector<std::string> &files)
{
    std::string text = "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Иван /Петров/\n";
    for (const std::string &file : files)
        text += "1 OBJE\n2 FILE " + file + "\n2 TITL " + fs::path(file).filename().string() + "\n";
    return text + "0 TRLR\n";
}

std::vector<std::string> IssueTexts(const gedcom::TImportReport &report)
{
    std::vector<std::string> texts;
    for (const gedcom::TIssue &issue : report.Issues)
        texts.push_back(issue.Text);
    return texts;
}

// What a tree of files holds, as path and content.
std::map<std::string, std::string> Files(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] = ReadText(e.path());
    return files;
}

}  // namespace

// A received file must not bring the user's own files into the storage (and
// from there into the next export): only files inside its own folder are
// copied; the others are listed in the report with their paths.
TEST(GedcomImportTest, FilesOutsideTheFilesFolderAreNeverCopied)
{
    TTestFolder folder;
    const fs::path received = folder.Path() + "/received";
    fs::create_directories(received / "media");
    WriteText(folder.Path() + "/secret.txt", "private key");
    WriteText(received / "media/letter.txt", "letter");
    WriteText(received / "media/note.txt", "note");
    fs::create_symlink("../../secret.txt", received / "media/link.txt");
    const std::string secret = folder.Path() + "/secret.txt";
    const std::vector<std::string> outside = {"../secret.txt", secret, "media/../../secret.txt", "media/link.txt",
                                              "file://" + secret, "..\\secret.txt"};
    std::vector<std::string> files = outside;
    files.push_back("media/letter.txt");
    files.push_back((received / "media/note.txt").string());  // absolute, but inside
    WriteText(received / "family.ged", WithFiles(files));

    const std::string storage = folder.Path() + "/storage";
    const gedcom::TImportReport report = gedcom::ImportGedcom((received / "family.ged").string(), storage, ByXref());
    EXPECT_EQ(report.FilesCopied, 2u);
    const std::map<std::string, std::string> copied = Files(storage);
    for (const auto &[path, content] : copied)
        EXPECT_NE(content, "private key") << path;
    EXPECT_EQ(copied.count("I1/documents/letter.txt"), 1u);
    EXPECT_EQ(copied.count("I1/documents/note.txt"), 1u);
    const std::vector<std::string> issues = IssueTexts(report);
    for (const std::string &path : outside)
        EXPECT_NE(std::find(issues.begin(), issues.end(), "Файл «" + path + "» лежит вне папки файла GEDCOM; не скопирован."),
                  issues.end())
            << path;
}

// In a GEDZIP archive the same: names that climb out of it are not taken,
// and an entry many people name comes out once for each of them.
TEST(GedcomImportTest, GedzipEntriesStayInsideAndASharedOneServesEveryone)
{
    TTestFolder folder;
    const std::string archive = folder.Path() + "/family.gdz";
    std::string text = "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n1 CHAR UTF-8\n";
    for (int i = 1; i <= 60; ++i)
        text += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME P" + std::to_string(i) +
                " /Same/\n1 OBJE\n2 FILE media/shared.txt\n";
    text += "0 @I61@ INDI\n1 NAME Q /Other/\n1 OBJE\n2 FILE ../evil.txt\n1 OBJE\n2 FILE /abs.txt\n0 TRLR\n";
    {
        gedcom::TZipWriter zip(archive);
        zip.AddBytes("gedcom.ged", text);
        zip.AddBytes("media/shared.txt", "shared");
        zip.AddBytes("../evil.txt", "evil");
        zip.AddBytes("/abs.txt", "abs");
        zip.Commit({});
    }
    const std::string storage = folder.Path() + "/storage";
    const gedcom::TImportReport report = gedcom::ImportGedcom(archive, storage, ByXref());
    EXPECT_EQ(report.FilesCopied, 60u);
    for (int i = 1; i <= 60; ++i)
        EXPECT_EQ(ReadText(storage + "/I" + std::to_string(i) + "/documents/shared.txt"), "shared") << i;
    for (const auto &[path, content] : Files(storage))
        EXPECT_TRUE(content != "evil" && content != "abs") << path;
    EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{"data", "family.gdz", "storage"}));
    const std::vector<std::string> issues = IssueTexts(report);
    for (const char *path : {"../evil.txt", "/abs.txt"})
        EXPECT_NE(std::find(issues.begin(), issues.end(),
                            "Файл «" + std::string(path) + "» лежит вне папки файла GEDCOM; не скопирован."),
                  issues.end())
            << path;
}

// Memory for an import is bounded by what it keeps, not by how deep a file
// nests: a file of notes nested a hundred deep takes no more than about
// twenty times its size, as a flat one does.
TEST(GedcomImportTest, DeeplyNestedNotesTakeNoMoreMemoryThanFlatOnes)
{
    TTestFolder folder;
    for (const bool nested : {false, true}) {
        std::string text = "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME A /B/\n";
        while (text.size() < (std::size_t(4) << 20))
            for (int level = 1; level < 100; ++level)
                text += std::to_string(nested ? level : 1) + " NOTE n" + std::to_string(level % 10) + "\n";
        text += "0 TRLR\n";
        const std::string file = folder.Path() + "/notes.ged";
        WriteText(file, text);
        const std::string storage = folder.Path() + (nested ? "/nested" : "/flat");
        // In a child, whose peak memory is its own.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rusage before {};
            ::getrusage(RUSAGE_SELF, &before);
            gedcom::ImportGedcom(file, storage, ByXref());
            rusage after {};
            ::getrusage(RUSAGE_SELF, &after);
            const double ratio = double(after.ru_maxrss - before.ru_maxrss) * 1024 / double(text.size());
            std::printf("%s notes: peak memory %.1f times the file's size\n", nested ? "nested" : "flat", ratio);
            ::_exit(ratio < 20 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (nested ? "nested" : "flat");
        EXPECT_TRUE(fs::exists(storage + "/I1/biography.txt"));
    }
}
