/*
 * Tests GEDCOM export from a card storage: how long texts are cut into CONC and CONT lines, the
 * records a small family becomes in 5.5.1 and 7.0, the GEDZIP archive, exports limited to a root's
 * ancestors or descendants, cancelled and failed exports, the order of persons, change detection
 * between exports, line and cross-reference limits on a large imported file, and the zip writer
 * and reader. Helpers split the output into lines and records, so tests compare exact line lists.
 * TFamilyFixture builds six cards in a fresh folder before each test, and Export keeps the last
 * report for the test to check.
 */
#include "gedcom/GedcomExport.h"
#include "gedcom/Zip.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/Clock.h"
#include "store/ListText.h"

#include "gedcom/GedcomImport.h"
#include "common/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace gedcom;

// Splits the output on CR LF; every line must end with it, and a tail without one is reported as a
// failure and left out of the result.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// The lines of the record that starts with head ("0 @I1@ INDI"), head included.
std::vector<std::string> RecordLines(const std::vector<std::string> &lines, const std::string &head)
{
    // Empty when no line equals head; otherwise the record ends before the next line whose first
    // character is '0'.
    std::vector<std::string> record;
    auto it = std::find(lines.begin(), lines.end(), head);
    if (it == lines.end())
        return record;
    record.push_back(*it);
    for (++it; it != lines.end() && (*it)[0] != '0'; ++it)
        record.push_back(*it);
    return record;
}

// Joins a value's lines back as a reader does: CONC glued on, CONT after a
// line break, "@@" read as "@" (5.5.1: everywhere; 7.0: at the start).
std::string Rejoin(const std::vector<std::string> &lines, bool v7)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        // Offset 2 skips a one-digit level and its blank, so lines are taken to have one-digit
        // levels; a line with nothing after its tag gives an empty value.
        std::size_t start = line.find(' ', 2);  // after level and tag
        std::string value = start == std::string::npos ? std::string() : line.substr(start + 1);
        if (v7) {
            if (value.rfind("@@", 0) == 0)
                value.erase(0, 1);
        } else {
            // Searching on from at + 1 after the erase turns each pair into one "@": "@@@@"
            // becomes "@@", not "@".
            for (std::size_t at = value.find("@@"); at != std::string::npos; at = value.find("@@", at + 1))
                value.erase(at, 1);
        }
        // The first line's value starts the text and CONC lines glue on; only a CONT after the
        // first line adds a break, which is how "\r\nstarts with a break" gets its leading break
        // back.
        if (i > 0 && line.compare(2, 4, "CONT") == 0)
            text += "\r\n";
        text += value;
    }
    return text;
}

TEST(GedcomExportTest, LongTextsKeepTheLineLimitAndJoinBackByteForByte)
{
    std::string cyrillicWords;
    // Sixty copies of a Cyrillic phrase: many lines long, with two-byte UTF-8 letters and blanks
    // between words.
    for (int i = 0; i < 60; ++i)
        cyrillicWords += "Жили-были дед да баба, ";
    const std::string cases[] = {
        "short",
        std::string(1000, 'x'),                             // one long word
        cyrillicWords,                                      // two-byte letters and blanks
        "line one\r\nline two\r\n\r\nlast\r\n",             // CONT, empty lines, final break
        std::string(300, ' ') + "blanks" + std::string(300, ' '),
        "mail@example.org " + std::string(250, '@') + "x",  // escapes never split
        "\r\nstarts with a break",
    };
    for (const std::string &text : cases) {
        // The 5.5.1 lines; each must fit in 255 bytes together with its CR LF, hence the + 2
        // below.
        const auto lines551 = GedcomTextLines(TGedcomFormat::Gedcom551, 1, "NOTE", text);
        for (const std::string &line : lines551) {
            EXPECT_LE(line.size() + 2, 255u) << line;
            const std::size_t cut = line.find(' ', 2);
            // A CONC must not begin with a blank, but this is checked only where a word break
            // exists: in an all-blank text, or one with a 300-blank run, the cuts can only fall
            // among blanks.
            if (line.compare(2, 4, "CONC") == 0 && text.find_first_not_of(' ') != std::string::npos &&
                text.find(std::string(300, ' ')) == std::string::npos) {
                ASSERT_NE(cut, std::string::npos);
                EXPECT_NE(line[cut + 1], ' ') << "a CONC line starts mid-word";
            }
        }
        // Rejoined by 5.5.1 rules, the lines must give back the text byte for byte, "@@" escapes
        // included.
        EXPECT_EQ(Rejoin(lines551, false), text);
        const auto lines7 = GedcomTextLines(TGedcomFormat::Gedcom70, 1, "NOTE", text);
        // 7.0 output never holds CONC: the value is split only with CONT.
        for (const std::string &line : lines7)
            EXPECT_EQ(line.find("CONC"), std::string::npos);
        EXPECT_EQ(Rejoin(lines7, true), text);
    }
}

// A small family: Анна married twice with children from both marriages, a
// link to a card that is gone, a partial date GEDCOM cannot hold, a comment,
// a biography, a photo and documents.
class TFamilyFixture : public ::testing::Test {
protected:
    // Declared before storage, so it is built first; storage is initialized from it.
    TTestFolder folder;
    std::string storage = folder.Storage();

    // Creates the card's folder, saves the record into it, and writes a biography only when one is
    // given; a failed ASSERT here ends only this call, not the test.
    void Card(TPersonRecord r, const std::string &biography = {})
    {
        ASSERT_TRUE(CreateCardFolder(storage, r.Identifier));
        SavePerson(storage, r);
        if (!biography.empty())
            TTestFolder::WriteBytes(CardFolderPath(storage, r.Identifier) + "/biography.txt", biography);
    }

    // Sex is passed as a number; the export test below expects 2 to come out as "SEX F".
    static TPersonRecord Person(const std::string &id, const std::string &name, const std::string &surname,
                                const std::string &patronymic, int sex)
    {
        TPersonRecord r;
        r.Identifier = id;
        r.Name = name;
        r.Surname = surname;
        r.Patronymic = patronymic;
        r.Sex = sex;
        return r;
    }

    void SetUp() override
    {
        // Two given names and three surnames: the export pairs the first given name with the first
        // surname as the birth name, and the last given name with each later surname as married
        // names, writing the last of these first.
        TPersonRecord anna = Person("Анна", "Анна,Анни", "Иванова,Петрова,Сидорова", "Сергеевна", 2);
        anna.Birthday = "00.03.1950";
        anna.Obit = "00.00.2001";
        anna.Comment = "учительница";
        anna.Spouses = JoinList({"Пётр", "Семён"});
        // This order of children puts Пётр's daughters first, which makes his family F1.
        anna.Children = JoinList({"Дочь", "Младшая", "Сын"});
        Card(anna, "Родилась в Туле.\r\nmail@example.org\r\n");
        TPersonRecord petr = Person("Пётр", "Пётр", "Петров", "", 1);
        petr.Birthday = "05.07.1948";
        petr.Spouses = JoinList({"Анна"});
        petr.Children = JoinList({"Дочь", "Младшая"});
        Card(petr);
        TPersonRecord semen = Person("Семён", "Семён", "Сидоров", "", 1);
        // "Ушедшая" has no card, so this marriage gives no family record.
        semen.Spouses = JoinList({"Анна", "Ушедшая"});
        semen.Children = JoinList({"Сын"});
        Card(semen);
        TPersonRecord daughter = Person("Дочь", "Мария", "Петрова", "Петровна", 2);
        daughter.Father = "Пётр";
        daughter.Mother = "Анна";
        daughter.Birthday = "15.03.0000";  // GEDCOM has no date without a year
        Card(daughter);
        TPersonRecord son = Person("Сын", "Иван", "Сидоров", "Семёнович", 1);
        son.Father = "Семён";
        son.Mother = "Анна";
        Card(son);
        TPersonRecord youngest = Person("Младшая", "Ольга", "Петрова", "Петровна", 2);
        youngest.Father = "Пётр";
        youngest.Mother = "Анна";
        Card(youngest);
        const std::string annaFolder = CardFolderPath(storage, "Анна");
        // Sixteen bytes are given so the string keeps its embedded zero byte and what follows it;
        // the media must travel as raw bytes.
        TTestFolder::WriteBytes(annaFolder + "/photo.jpg", std::string("\xFF\xD8 photo \0 bytes", 16));
        // The thumbnail is not exported as media of its own, so the counts below stay at three
        // files.
        TTestFolder::WriteBytes(annaFolder + "/photo_small.jpg", "thumb");
        fs::create_directories(annaFolder + "/documents");
        TTestFolder::WriteBytes(annaFolder + "/documents/Свидетельство о браке.pdf", "pdf bytes");
        TTestFolder::WriteBytes(annaFolder + "/documents/a.txt", "text");
    }

    // Exports the whole storage into the test folder and returns the written bytes; the report
    // goes into the member for the test to check.
    std::string Export(TGedcomFormat format, const std::string &name = "out.ged")
    {
        const std::string path = folder.Path() + "/" + name;
        TExportOptions options;
        options.Format = format;
        report = ExportGedcom(storage, path, options);
        return TTestFolder::ReadBytes(path);
    }

    TExportReport report;
};

TEST_F(TFamilyFixture, CardsBecomeIndividualsWithNamesDatesNotesMediaAndFamilies)
{
    const std::vector<std::string> lines = Lines(Export(TGedcomFormat::Gedcom551));
    EXPECT_EQ(lines.front(), "0 HEAD");
    EXPECT_EQ(lines.back(), "0 TRLR");
    for (const char *header : {"1 CHAR UTF-8", "2 VERS 5.5.1", "2 FORM LINEAGE-LINKED", "1 SUBM @U1@"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), header), lines.end()) << header;
    EXPECT_EQ(report.People, 6u);
    EXPECT_EQ(report.Families, 2u);  // Пётр+Анна, Семён+Анна; Ушедшая is gone
    EXPECT_EQ(report.MediaFiles, 3u);  // the thumbnail is no picture of its own
    // The date without a year goes out as its own phrase, which reads back the same.
    EXPECT_EQ(report.InexactDates, 0u);

    // Natural order of identifiers: Анна, Дочь, Младшая, Пётр, Семён, Сын.
    const std::vector<std::string> anna = RecordLines(lines, "0 @I1@ INDI");
    // Xrefs follow that order, so Анна is I1; the comment gets its own NOTE with the
    // "Комментарий:" prefix, and the biography has its "@" doubled and a CONT for each break, its
    // final break ending in an empty CONT.
    const std::vector<std::string> expected{
        "0 @I1@ INDI",
        // The current name first, as readers take the first NAME; then the earlier ones.
        "1 NAME Анни Сергеевна /Сидорова/",
        "2 TYPE married",
        "2 GIVN Анни",
        "2 SURN Сидорова",
        "2 _PATN Сергеевна",
        "1 NAME Анна Сергеевна /Иванова/",
        "2 TYPE birth",
        "2 GIVN Анна",
        "2 SURN Иванова",
        "2 _PATN Сергеевна",
        "1 NAME Анни Сергеевна /Петрова/",
        "2 TYPE married",
        "2 GIVN Анни",
        "2 SURN Петрова",
        "2 _PATN Сергеевна",
        "1 SEX F",
        "1 BIRT",
        "2 DATE MAR 1950",
        "1 DEAT",
        "2 DATE 2001",
        "1 NOTE Комментарий: учительница",
        "1 NOTE Родилась в Туле.",
        "2 CONT mail@@example.org",
        "2 CONT",
        "1 OBJE",
        "2 FILE storage/Анна/photo.jpg",
        "3 FORM jpg",
        "4 MEDI photo",
        "1 OBJE",
        "2 FILE storage/Анна/documents/a.txt",
        "3 FORM txt",
        "1 OBJE",
        "2 FILE storage/Анна/documents/Свидетельство о браке.pdf",
        "3 FORM pdf",
        "1 FAMS @F1@",
        "1 FAMS @F2@",
    };
    EXPECT_EQ(anna, expected);
    // Пётр's family comes first for Анна: her children list starts with his daughter.
    EXPECT_EQ(RecordLines(lines, "0 @F1@ FAM"),
              (std::vector<std::string>{"0 @F1@ FAM", "1 HUSB @I4@", "1 WIFE @I1@", "1 CHIL @I2@", "1 CHIL @I3@"}));
    // Семён's family; Сын is I6, the last in natural order.
    EXPECT_EQ(RecordLines(lines, "0 @F2@ FAM"),
              (std::vector<std::string>{"0 @F2@ FAM", "1 HUSB @I5@", "1 WIFE @I1@", "1 CHIL @I6@"}));
    const std::vector<std::string> daughter = RecordLines(lines, "0 @I2@ INDI");
    // The yearless birth date goes out in parentheses, as a phrase-only 5.5.1 DATE.
    EXPECT_NE(std::find(daughter.begin(), daughter.end(), "2 DATE (15.03.0000)"), daughter.end());
    EXPECT_NE(std::find(daughter.begin(), daughter.end(), "1 FAMC @F1@"), daughter.end());
    // Every line keeps the 255-byte limit counted with its CR LF.
    for (const std::string &line : lines)
        EXPECT_LE(line.size() + 2, 255u);
}

TEST_F(TFamilyFixture, Gedcom7HasMediaRecordsWithUriPathsAndUpperCaseEnumerations)
{
    // The 7.0 header names version 7.0 and writes no CHAR line, UTF-8 being that version's only
    // encoding.
    const std::vector<std::string> lines = Lines(Export(TGedcomFormat::Gedcom70));
    EXPECT_EQ(lines[1], "1 GEDC");
    EXPECT_EQ(lines[2], "2 VERS 7.0");
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "1 CHAR UTF-8"), lines.end());
    const std::vector<std::string> anna = RecordLines(lines, "0 @I1@ INDI");
    EXPECT_NE(std::find(anna.begin(), anna.end(), "2 TYPE BIRTH"), anna.end());
    EXPECT_NE(std::find(anna.begin(), anna.end(), "2 TYPE MARRIED"), anna.end());
    // Media become separate OBJE records referred to by pointer; the FILE under one states a MIME
    // type and an upper-case MEDI.
    EXPECT_NE(std::find(anna.begin(), anna.end(), "1 OBJE @O1@"), anna.end());
    // In 7.0 an "@" inside the text is not doubled.
    EXPECT_NE(std::find(anna.begin(), anna.end(), "2 CONT mail@example.org"), anna.end());
    EXPECT_EQ(RecordLines(lines, "0 @O1@ OBJE"),
              (std::vector<std::string>{"0 @O1@ OBJE", "1 FILE storage/Анна/photo.jpg",
                                        "2 FORM image/jpeg", "3 MEDI PHOTO"}));
    const std::vector<std::string> daughter = RecordLines(lines, "0 @I2@ INDI");
    // The yearless date has an empty DATE, with its text in a PHRASE under it.
    EXPECT_NE(std::find(daughter.begin(), daughter.end(), "3 PHRASE 15.03.0000"), daughter.end());
}

TEST_F(TFamilyFixture, GedzipHoldsTheGedcomFileAndEveryMediaFileByteForByte)
{
    // The archive's GEDCOM file is gedcom.ged; its FILE paths are relative to the archive and
    // percent-encode blanks, as in Свидетельство%20о%20браке.
    Export(TGedcomFormat::Gedzip, "family.gdz");
    const TZipReader zip(folder.Path() + "/family.gdz");
    const auto ged = zip.Find("gedcom.ged");
    ASSERT_TRUE(ged);
    // The second argument is the most bytes to read; the zip test below shows that a limit below
    // an entry's size throws.
    const std::string text = zip.Read(*ged, 1 << 20);
    EXPECT_NE(text.find("1 FILE Анна/photo.jpg\r\n"), std::string::npos);
    EXPECT_NE(text.find("1 FILE Анна/documents/Свидетельство%20о%20браке.pdf\r\n"), std::string::npos);
    const std::string annaFolder = CardFolderPath(storage, "Анна");
    for (const char *name : {"photo.jpg", "documents/a.txt", "documents/Свидетельство о браке.pdf"}) {
        const auto entry = zip.Find(std::string("Анна/") + name);
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(zip.Read(*entry, 1 << 20), TTestFolder::ReadBytes(annaFolder + "/" + name)) << name;
    }
    EXPECT_FALSE(zip.Find("Анна/photo_small.jpg"));
    // gedcom.ged and three media files; nothing else goes into the archive.
    EXPECT_EQ(zip.Entries().size(), 4u);
}

TEST_F(TFamilyFixture, AncestorsAndDescendantsAreTheRelativesOnlyAndCyclesEnd)
{
    // A cycle: Анна is made the daughter of her own son.
    TPersonRecord anna = LoadPerson("Анна", storage);
    // Анна's father is her son, and he lists her as a child, so walking up or down the tree meets
    // her again.
    anna.Father = "Сын";
    SavePerson(storage, anna);
    TPersonRecord son = LoadPerson("Сын", storage);
    son.Children = JoinList({"Анна"});
    SavePerson(storage, son);
    const std::string path = folder.Path() + "/part.ged";
    // Exports one scope and returns the given names in the order they first appear; Анна shows as
    // both Анни and Анна.
    auto people = [&](TExportScope scope, const std::string &root) {
        TExportOptions options;
        options.Scope = scope;
        options.Root = root;
        ExportGedcom(storage, path, options);
        std::vector<std::string> names;
        for (const std::string &line : Lines(TTestFolder::ReadBytes(path)))
            if (line.rfind("2 GIVN ", 0) == 0 && std::find(names.begin(), names.end(), line.substr(7)) == names.end())
                names.push_back(line.substr(7));
        return names;
    };
    // Дочь's ancestors reach Семён only through the cycle: Анна's father is Сын, whose father is
    // Семён.
    EXPECT_EQ(people(TExportScope::Ancestors, "Дочь"), (std::vector<std::string>{"Анни", "Анна", "Мария", "Пётр", "Семён", "Иван"}));
    EXPECT_EQ(people(TExportScope::Descendants, "Семён"), (std::vector<std::string>{"Анни", "Анна", "Мария", "Ольга", "Семён", "Иван"}));
    // Пётр's descendants are his two daughters and himself; Анна, his wife, is not among them.
    EXPECT_EQ(people(TExportScope::Descendants, "Пётр"), (std::vector<std::string>{"Мария", "Ольга", "Пётр"}));
    // Анна's files come along as in a whole export.
    TExportOptions ancestors;
    ancestors.Scope = TExportScope::Ancestors;
    ancestors.Root = "Дочь";
    // Анна's photo and two documents, since she is among Дочь's ancestors.
    EXPECT_EQ(ExportGedcom(storage, path, ancestors).MediaFiles, 3u);
    const std::vector<std::string> lines = Lines(TTestFolder::ReadBytes(path));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "1 NOTE Родилась в Туле."), lines.end());
    TExportOptions missing;
    missing.Scope = TExportScope::Ancestors;
    missing.Root = "Никто";
    // A root with no card is an export error.
    EXPECT_THROW(ExportGedcom(storage, path, missing), TExportError);
}

TEST_F(TFamilyFixture, CancelAndFailuresLeaveTheTargetAsItWas)
{
    const std::string path = folder.Path() + "/old.ged";
    TTestFolder::WriteBytes(path, "old content");
    for (TGedcomFormat format : {TGedcomFormat::Gedcom551, TGedcomFormat::Gedzip}) {
        TExportOptions options;
        options.Format = format;
        // A progress callback that returns false cancels the export; in both formats the old
        // target file must stay as it was.
        EXPECT_THROW(ExportGedcom(storage, path, options, [](std::size_t, std::size_t) { return false; }),
                     TExportCancelled);
        EXPECT_EQ(TTestFolder::ReadBytes(path), "old content");
    }
    // A missing storage or a missing target folder is an export error, for a plain file and for an
    // archive alike.
    EXPECT_THROW(ExportGedcom(folder.Path() + "/no such storage", path, {}), TExportError);
    EXPECT_THROW(ExportGedcom(storage, folder.Path() + "/no such folder/out.ged", {}), TExportError);
    // Options are given in member order: Format first, the others left at their defaults.
    EXPECT_THROW(ExportGedcom(storage, folder.Path() + "/no such folder/out.gdz", {TGedcomFormat::Gedzip, {}, {}}),
                 TExportError);
    EXPECT_EQ(TTestFolder::ReadBytes(path), "old content");
    // Only old.ged may remain as a regular file: no export leaves a temporary file beside its
    // target.
    std::size_t files = 0;
    for (const auto &entry : fs::directory_iterator(folder.Path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

// Persons are written in the natural order of their folder names: numbers as
// numbers (of equal ones the fewer leading zeros first), letter case folded
// first and then telling apart.
TEST(GedcomExportTest, PersonsComeInTheNaturalOrderOfTheirFolderNames)
{
    TTestFolder folder;
    for (const char *id : {"a10", "b", "a02", "A2", "a1", "A", "a2"})
        folder.MakeCard(id, ("[Main]\r\nName=" + std::string(id) + "\r\n").c_str());
    const std::string target = folder.Path() + "/out.ged";
    ExportGedcom(folder.Storage(), target, TExportOptions{});
    std::vector<std::string> names;
    // One NAME line belongs to no card and is skipped.
    for (const std::string &line : Lines(TTestFolder::ReadBytes(target)))
        if (line.rfind("1 NAME ", 0) == 0 && line != "1 NAME Kinlore")
            names.push_back(line.substr(7));
    // Traced: "A" comes before "a1" as the shorter, "A2" before "a2" because case folds equal and
    // then upper case comes first, "a2" before "a02" for fewer leading zeros, and "a10" after them
    // because 10 is greater than 2.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a1", "A2", "a2", "a02", "a10", "b"}));
}

// A later export does not list a card folder that has not changed since an
// earlier one listed it; a biography added or removed changes the folder.
TEST(GedcomExportTest, FilesAddedOrRemovedAfterAnExportAreSeenByTheNext)
{
    TTestFolder folder;
    folder.MakeCard("A", "[Main]\r\nName=Анна\r\n");
    folder.MakeCard("B", "[Main]\r\nName=Борис\r\n");
    TTestFolder::WriteBytes(folder.Storage() + "/A/biography.txt", "Первая биография");
    // Folders changed within the last seconds are never remembered: the
    // clock is moved on past them.
    const TStoppedClock later(ClockSeconds() + 10);
    const std::string target = folder.Path() + "/out.ged";
    ExportGedcom(folder.Storage(), target, TExportOptions{});
    const std::string first = TTestFolder::ReadBytes(target);
    EXPECT_NE(first.find("Первая биография"), std::string::npos);

    fs::remove(folder.Storage() + "/A/biography.txt");
    TTestFolder::WriteBytes(folder.Storage() + "/B/biography.txt", "Вторая биография");
    // Both folders changed, A losing a file and B gaining one, so the second export reads both
    // again.
    ExportGedcom(folder.Storage(), target, TExportOptions{});
    const std::string second = TTestFolder::ReadBytes(target);
    EXPECT_EQ(second.find("Первая биография"), std::string::npos);
    EXPECT_NE(second.find("Вторая биография"), std::string::npos);
}

TEST(GedcomExportTest, RoyalFamilyKeepsTheLineAndCrossReferenceLimits)
{
    TTestFolder folder;
    TImportOptions byXref;
    byXref.XrefFolderNames = true;
    // Folder names taken from xrefs make the card of I1 the folder I1 used below.
    ASSERT_EQ(ImportGedcom(KINLORE_TEST_DATA "/gedcom/royal92.ged", folder.Storage(), byXref).People, 3010u);
    // A biography with long lines makes CONC appear.
    TTestFolder::WriteBytes(CardFolderPath(folder.Storage(), "I1") + "/biography.txt",
                            std::string(2000, 'w') + "\r\n");
    const std::string path = folder.Path() + "/royal.ged";
    const TExportReport report = ExportGedcom(folder.Storage(), path, {});
    EXPECT_EQ(report.People, 3010u);
    std::size_t conc = 0, families = 0;
    for (const std::string &line : Lines(TTestFolder::ReadBytes(path))) {
        EXPECT_LE(line.size() + 2, 255u);
        conc += line.find(" CONC ") != std::string::npos;
        // Counts record heads ending in " FAM", to match the number of families the report gives.
        families += line.size() > 4 && line.compare(line.size() - 4, 4, " FAM") == 0;
        // Each pair of "@" on a line must close and span at most 22 characters, counting both
        // marks.
        for (std::size_t at = line.find('@'); at != std::string::npos;) {
            const std::size_t end = line.find('@', at + 1);
            ASSERT_NE(end, std::string::npos) << line;
            EXPECT_LE(end - at + 1, 22u) << line;
            at = line.find('@', end + 1);
        }
    }
    EXPECT_GT(conc, 0u);
    EXPECT_EQ(families, report.Families);
}

TEST(ZipTest, WrittenEntriesReadBackAndHostileOnesAreRefused)
{
    TTestFolder folder;
    const std::string file = folder.Path() + "/source.bin";
    // 300000 bytes of a repeating pattern that includes zero bytes.
    std::string big(300000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 % 251);
    TTestFolder::WriteBytes(file, big);
    const std::string path = folder.Path() + "/a.zip";
    {
        TZipWriter zip(path);
        zip.AddBytes("gedcom.ged", "0 HEAD\r\n");
        zip.AddFile("Папка/фото.jpg", file);
        zip.Commit();
    }
    const TZipReader zip(path);
    // Entries keep the order they were added in, so the file is entry 1.
    ASSERT_EQ(zip.Entries().size(), 2u);
    EXPECT_EQ(zip.Read(*zip.Find("gedcom.ged"), 100), "0 HEAD\r\n");
    EXPECT_EQ(zip.Entries()[1].Name, "Папка/фото.jpg");
    EXPECT_EQ(zip.Read(1, big.size()), big);
    // A limit one byte short of the entry's size is an error, not a cut read.
    EXPECT_THROW(zip.Read(1, big.size() - 1), TZipError);
    zip.Extract(1, folder.Path() + "/out.jpg", big.size());
    EXPECT_EQ(TTestFolder::ReadBytes(folder.Path() + "/out.jpg"), big);
    EXPECT_THROW(zip.Extract(1, folder.Path() + "/out.jpg", big.size()), TZipError) << "never over a file";
    // A limit too small for the entry makes extraction throw and leaves no partly written file
    // behind.
    EXPECT_THROW(zip.Extract(1, folder.Path() + "/cut.jpg", 1000), TZipError);
    EXPECT_FALSE(fs::exists(folder.Path() + "/cut.jpg"));

    // A file that starts with a zip signature but holds no archive is refused on opening, and so
    // is a missing file.
    TTestFolder::WriteBytes(folder.Path() + "/garbage.gdz", "PK\x03\x04 not really");
    EXPECT_THROW(TZipReader(folder.Path() + "/garbage.gdz"), TZipError);
    EXPECT_THROW(TZipReader(folder.Path() + "/missing.gdz"), TZipError);

    // Only relative names made of non-empty parts joined by forward slashes pass; a leading slash,
    // "." or ".." parts, empty parts, a trailing slash or a backslash are refused.
    const std::pair<const char *, bool> names[] = {
        {"gedcom.ged", true}, {"a/b/c.jpg", true}, {"", false},      {"/etc/passwd", false}, {"../x", false},
        {"a/../../x", false}, {"a//b", false},     {"a\\b", false},  {"./a", false},         {"a/", false},
    };
    for (const auto &[name, safe] : names)
        EXPECT_EQ(IsSafeZipName(name), safe) << name;
}

}  // namespace
