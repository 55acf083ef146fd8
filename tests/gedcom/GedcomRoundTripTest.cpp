// Cards -> GEDCOM -> cards gives the same cards, file for file: every field,
// every link, children in order, the biography with what the card could not
// hold, the photo and the documents.
#include "gedcom/GedcomExport.h"
#include "gedcom/GedcomImport.h"
#include "gedcom/GedcomReader.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/ListText.h"
#include "store/Options.h"
#include "store/FolderTemplate.h"

#include "gedcom/GedcomMapping.h"
#include "gedcom/Zip.h"
#include "store/DisplayText.h"

#include "common/TestFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace gedcom;

// Every file of the storage by its path inside it, with its bytes.
std::map<std::string, std::string> StorageFiles(const std::string &storage)
{
    // Keys are paths relative to the storage root in generic form, so two storages in different
    // places are compared by the same names. Directories are not entries, so an empty folder on
    // only one side goes unnoticed.
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(storage))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), storage).generic_string()] = TTestFolder::ReadBytes(entry.path().string());
    return files;
}

// Fails the test for every file that only one storage has, and for each file whose bytes differ.
// The contents of at most five differing files are printed, and the walk over the expected files
// stops once a sixth differs.
void ExpectSameStorage(const std::string &expected, const std::string &actual)
{
    // a holds the expected storage and b the actual one; the size check also catches a mismatch in
    // file count when every name in a is found.
    const auto a = StorageFiles(expected), b = StorageFiles(actual);
    EXPECT_EQ(a.size(), b.size());
    // Files that are only in the storage after the round trip are reported with their contents
    // first.
    for (const auto &[path, bytes] : b)
        if (!a.count(path))
            ADD_FAILURE() << "new after the round trip: " << path << "\n" << bytes;
    std::size_t differing = 0;
    for (const auto &[path, bytes] : a) {
        const auto it = b.find(path);
        if (it == b.end()) {
            ADD_FAILURE() << "missing after the round trip: " << path;
        } else if (it->second != bytes && ++differing <= 5) {
            ADD_FAILURE() << path << " differs:\n" << bytes << "\n---- after the round trip:\n" << it->second;
        }
        if (differing > 5)
            break;
    }
}

TEST(RoyalRoundTrip, CardsComeBackIdenticalWithEveryLinkInOrder)
{
    TTestFolder folder;
    const std::string first = folder.Path() + "/first";
    // The file is imported once; both exports and both re-imports are checked against this first
    // storage.
    const TImportReport report = ImportGedcom(KINLORE_TEST_DATA "/gedcom/royal92.ged", first);
    ASSERT_EQ(report.People, 3010u);
    // Both formats write to the same royal.ged, so each pass overwrites the previous export. Each
    // re-import goes into its own folder, second0 or second1 by the enum's value.
    for (TGedcomFormat format : {TGedcomFormat::Gedcom551, TGedcomFormat::Gedcom70}) {
        SCOPED_TRACE(static_cast<int>(format));
        const std::string file = folder.Path() + "/royal.ged";
        TExportOptions options;
        options.Format = format;
        const TExportReport exported = ExportGedcom(first, file, options);
        EXPECT_EQ(exported.People, 3010u);
        // Every date the cards hold must be written without an inexact conversion in either
        // format.
        EXPECT_EQ(exported.InexactDates, 0u);
        const std::string second = folder.Path() + "/second" + std::to_string(static_cast<int>(format));
        const TImportReport again = ImportGedcom(file, second);
        EXPECT_EQ(again.People, 3010u);
        // The export's family count is the reference, because the cards hold no family count of
        // their own.
        EXPECT_EQ(again.Families, exported.Families);
        // Byte-for-byte equality here covers the fields, the links and the order of the children.
        ExpectSameStorage(first, second);
    }
}

// Every person's first birth and death DATE, by cross reference, with runs
// of blanks as one and letters in upper case (what a reader takes as the same).
std::map<std::string, std::string> BirthAndDeathDates(const std::string &path)
{
    // Keys are "xref TAG", as "I1 BIRT". Only the first BIRT and the first DEAT of each INDI
    // record are taken; a later one is ignored.
    const TGedcomDocument doc = ReadGedcomFile(path);
    std::map<std::string, std::string> dates;
    for (const std::int32_t r : doc.Records) {
        if (doc.Nodes[r].Tag != "INDI")
            continue;
        std::string seen;
        ForEachChild(doc, r, [&](std::int32_t e) {
            const std::string tag(doc.Nodes[e].Tag);
            // seen collects the tags already taken, so a second BIRT or DEAT of the same person
            // returns here.
            if ((tag != "BIRT" && tag != "DEAT") || seen.find(tag) != std::string::npos)
                return;
            seen += tag;
            std::string date;
            for (const char c : doc.ChildValue(e, "DATE")) {
                // Any byte up to 32, control bytes included, counts as a blank.
                const bool blank = static_cast<unsigned char>(c) <= 32;
                // A blank is dropped at the start and after another blank, so "  abt  1 jan 1900"
                // becomes "ABT 1 JAN 1900 ".
                if (!(blank && (date.empty() || date.back() == ' ')))
                    date += blank ? ' ' : char(std::toupper(static_cast<unsigned char>(c)));
            }
            // At most one blank can trail after the collapsing, as in the example above, and it is
            // removed here.
            while (!date.empty() && date.back() == ' ')
                date.pop_back();
            // A person whose event has no DATE gets no entry, so the size check at the end
            // compares how many dates each file has.
            if (!date.empty())
                dates[std::string(doc.Nodes[r].Xref) + " " + tag] = date;
        });
    }
    return dates;
}

// The 5.5.1 export of royal92's people, as cards, says every birth and death
// date as the file does: qualifiers, double years, and the forms the standard
// does not have, so that another program reads the same dates from both
// (scripts/compare-dates shows it with Gramps).
TEST(RoyalRoundTrip, ExportSaysEveryBirthAndDeathDateAsTheFileDoes)
{
    TTestFolder folder;
    const std::string storage = folder.Path() + "/cards";
    // With XrefFolderNames set, folder names come from cross references, as the tests in this
    // document use it.
    TImportOptions byXref;
    byXref.XrefFolderNames = true;
    const TImportReport report = ImportGedcom(KINLORE_TEST_DATA "/gedcom/royal92.ged", storage, byXref);
    EXPECT_EQ(report.InexactDates, 0u);
    const std::string file = folder.Path() + "/royal.ged";
    // Default export options; the test's comment says this is the 5.5.1 export.
    EXPECT_EQ(ExportGedcom(storage, file, {}).InexactDates, 0u);
    const auto original = BirthAndDeathDates(KINLORE_TEST_DATA "/gedcom/royal92.ged");
    const auto exported = BirthAndDeathDates(file);
    // Guards against both maps being empty, in which case the loop below would pass without
    // checking anything.
    EXPECT_GT(original.size(), 3000u);
    std::size_t differing = 0;
    for (const auto &[who, date] : original) {
        const auto it = exported.find(who);
        // A date the export lost shows as "(none)", so a missing date fails just as a changed one
        // does.
        const std::string written = it == exported.end() ? "(none)" : it->second;
        // Only the first ten differences are printed; the count after the loop still covers all of
        // them.
        if (written != date && ++differing <= 10)
            ADD_FAILURE() << who << ": " << date << " written as " << written;
    }
    EXPECT_EQ(differing, 0u);
    // After the loop has matched every original date, equal sizes mean the export added no date of
    // its own.
    EXPECT_EQ(exported.size(), original.size());
}

// A Cyrillic family: name variants (a maiden and two married surnames, two
// spellings of a given name), patronymics, partial dates, a woman married
// twice with children from both marriages, a man whose second wife is his
// only spouse card, a comment, a biography with its section from an earlier
// import, a photo with its thumbnail and documents. The folders are named as
// an import names them, so that the cards can come back byte for byte.
class TCyrillicFamily : public ::testing::Test {
protected:
    // Declared before storage, so folder.Path() is ready when storage is initialised; the two must
    // stay in this order.
    TTestFolder folder;
    std::string storage = folder.Path() + "/family";
    std::map<std::string, TPersonRecord> people;  // by key, before naming
    // Set in SetUp to the bytes of photo_small.jpg, and captured by value in MakingThumbnails,
    // which the tests call after SetUp.
    std::string thumbnail;

    // An import that makes the thumbnails as the program does, here the same bytes.
    TImportOptions MakingThumbnails() const
    {
        TImportOptions options;
        // Ignores the photo's path and writes the fixture's thumbnail bytes, so the re-imported
        // photo_small.jpg equals the original.
        options.MakeThumbnail = [bytes = thumbnail](const std::string &, const std::string &path) {
            TTestFolder::WriteBytes(path, bytes);
        };
        return options;
    }

    // Dates are DD.MM.YYYY with zeros for the unknown parts, as 00.03.1950 for a month and year.
    // The Identifier comes from the record as it is here, before any links are set, so the links
    // never change a folder name.
    TPersonRecord &Person(const std::string &key, const std::string &name, const std::string &surname,
                          const std::string &patronymic, int sex, const std::string &birth = "00.00.0000",
                          const std::string &death = "00.00.0000")
    {
        TPersonRecord &r = people[key];
        r.Name = name;
        r.Surname = surname;
        r.Patronymic = patronymic;
        r.Sex = sex;
        r.Birthday = birth;
        r.Obit = death;
        // An import cuts long folder names to 100 bytes, at a blank.
        r.Identifier = ExpandTemplate(DefaultTemplate, r);
        // rfind(' ', 100) finds the last blank at or before byte 100. A 130-byte name with its
        // last such blank at byte 97 becomes 97 bytes long.
        if (r.Identifier.size() > 100)
            r.Identifier.resize(r.Identifier.rfind(' ', 100));
        return r;
    }
    // at() throws for an unknown key, so a typo in a link shows up at once.
    std::string Id(const std::string &key) { return people.at(key).Identifier; }

    void SetUp() override
    {
        // Sex is 1 for the men and 2 for the women here. Anna carries two given-name variants and
        // three surnames, comma-separated, along with a comment.
        Person("anna", "Анна,Анни", "Иванова,Петрова,Сидорова", "Сергеевна", 2, "00.03.1950", "00.00.2001").Comment =
            "учительница, «тихая»";
        Person("petr", "Пётр", "Петров", "Ильич", 1, "05.07.1948", "00.00.1990");
        Person("semen", "Семён", "Сидоров", "Семёнович", 1, "00.00.1945");
        Person("olga", "Ольга", "Сидорова", "Павловна", 2);
        Person("masha", "Мария", "Петрова", "Петровна", 2, "01.01.1971");
        Person("ivan", "Иван", "Сидоров", "Семёнович", 1, "00.11.1980");
        Person("lena", "Елена", "Петрова", "Петровна", 2, "31.12.1975");
        // Links hold the identifiers of the other cards, so every Person call must come before any
        // link that names it.
        auto link = [&](const std::string &child, const std::string &father, const std::string &mother) {
            people.at(child).Father = Id(father);
            people.at(child).Mother = Id(mother);
        };
        link("masha", "petr", "anna");
        link("lena", "petr", "anna");
        link("ivan", "semen", "anna");
        // The order of spouses and children is part of the cards' bytes, so the round trip has to
        // keep it: Anna's children are Masha, Lena and then Ivan.
        people.at("anna").Spouses = JoinList({Id("petr"), Id("semen")});
        people.at("anna").Children = JoinList({Id("masha"), Id("lena"), Id("ivan")});
        people.at("petr").Spouses = JoinList({Id("anna")});
        people.at("petr").Children = JoinList({Id("masha"), Id("lena")});
        // Semen has Olga and Anna; Olga has no children, so their couple is a family without
        // children.
        people.at("semen").Spouses = JoinList({Id("olga"), Id("anna")});
        people.at("semen").Children = JoinList({Id("ivan")});
        people.at("olga").Spouses = JoinList({Id("semen")});

        fs::create_directories(storage);
        for (const auto &[key, r] : people) {
            // Folders and cards are created the way an import creates them, so the re-imported
            // storage can be compared file for file.
            ASSERT_TRUE(CreateCardFolder(storage, r.Identifier)) << r.Identifier;
            // Written as the import writes a card, so that the files can be compared.
            SavePerson(storage, r);
        }
        const std::string anna = CardFolderPath(storage, Id("anna"));
        // The biography holds blank and indented lines, an "@" inside text, lines that begin with
        // "@" and "@@", and a section from an earlier import. A re-import must neither double that
        // section nor alter the at-signs.
        TTestFolder::WriteBytes(anna + "/biography.txt",
                                "Родилась в Туле, в семье врача.\r\n\r\n  Отступ; mail@example.org и 100% «кавычки».\r\n"
                                "@дом\r\n@@два\r\n"
                                "===== Из GEDCOM =====\r\nРождение, место: Тула\r\n"
                                "===== конец сведений из GEDCOM =====\r\n");
        // Four header bytes followed by 5000 patterned bytes (i * 31 mod 256), so every byte value
        // occurs.
        std::string jpeg("\xFF\xD8\xFF\xE0", 4);
        for (int i = 0; i < 5000; ++i)
            jpeg += char(i * 31 % 256);
        TTestFolder::WriteBytes(anna + "/photo.jpg", jpeg);
        // The first 900 bytes serve as the stored thumbnail, and they are the same bytes
        // MakingThumbnails writes back.
        thumbnail = jpeg.substr(0, 900);
        TTestFolder::WriteBytes(anna + "/photo_small.jpg", thumbnail);
        fs::create_directories(anna + "/documents");
        // Names with a blank, "№" and "#" check that document paths survive the GEDCOM form.
        TTestFolder::WriteBytes(anna + "/documents/Свидетельство о браке №2.pdf", std::string("%PDF-1.4\0\x01\x02", 11));
        TTestFolder::WriteBytes(anna + "/documents/письмо#1.txt", "Дорогая Аня!\r\n");
        const std::string semen = CardFolderPath(storage, Id("semen"));
        fs::create_directories(semen + "/documents");
        // A document that happens to be named photo.jpg must come back as a document, not as
        // Semen's photo.
        TTestFolder::WriteBytes(semen + "/documents/photo.jpg", "a document that is named photo.jpg");
    }
};

TEST_F(TCyrillicFamily, SurvivesGedzipByteForByte)
{
    const std::string archive = folder.Path() + "/family.gdz";
    TExportOptions options;
    options.Format = TGedcomFormat::Gedzip;
    const TExportReport report = ExportGedcom(storage, archive, options);
    EXPECT_EQ(report.People, people.size());
    // Three couples: Petr and Anna, Semen and Anna, Semen and Olga.
    EXPECT_EQ(report.Families, 3u);
    // Four media files: Anna's photo, her two documents and Semen's one. photo_small.jpg is not
    // counted.
    EXPECT_EQ(report.MediaFiles, 4u);  // the thumbnail is made again, not carried
    const std::string back = folder.Path() + "/back";
    const TImportReport imported = ImportGedcom(archive, back, MakingThumbnails());
    EXPECT_EQ(imported.FilesCopied, 4u);
    // The streamed message runs only when the expectation fails, so front() is called only on a
    // non-empty list.
    EXPECT_TRUE(imported.Issues.empty()) << imported.Issues.front().Text;
    ExpectSameStorage(storage, back);
}

TEST_F(TCyrillicFamily, SurvivesPlainGedcomWithMediaBesideIt)
{
    // Media files are written beside the .ged file. The same file and back paths serve both
    // passes, so back is removed before the next import.
    for (TGedcomFormat format : {TGedcomFormat::Gedcom551, TGedcomFormat::Gedcom70}) {
        const std::string file = folder.Path() + "/family.ged", back = folder.Path() + "/back";
        TExportOptions options;
        options.Format = format;
        ExportGedcom(storage, file, options);
        ImportGedcom(file, back, MakingThumbnails());
        ExpectSameStorage(storage, back);
        fs::remove_all(back);
    }
}

// Files other programs write, each imported, exported and imported again: the
// first import holds what the file says, the export says it back once and in
// the standard's form, and the second import gives the very same cards.
struct TMendCase {
    const char *Name;
    // With an empty Media map the text is written as a plain .ged file.
    std::string Input;   // GEDCOM text; written into a GEDZIP with Media when that is not empty
    std::map<std::string, std::string> Media;  // archive entries beside gedcom.ged
    TGedcomFormat Format;                       // of the export
    // Runs on the first import's storage and report, before the export.
    std::function<void(const std::string &storage, const TImportReport &)> Check;
    // Each entry is searched with "\r\n" before it, so it must start a line of the export.
    std::vector<std::string> Written;     // lines (or their beginnings) the export holds
    // Each entry is searched for anywhere in the export's text.
    std::vector<std::string> NotWritten;  // texts it must not hold
};

std::string Gedcom7(const std::string &records)
{
    return "0 HEAD\n1 GEDC\n2 VERS 7.0\n" + records + "0 TRLR\n";
}

// The CHAR line makes the 5.5.1 input UTF-8, like the Cyrillic in the cases.
std::string Gedcom551(const std::string &records)
{
    return "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n2 FORM LINEAGE-LINKED\n1 CHAR UTF-8\n" + records + "0 TRLR\n";
}

std::string Bytes(const std::string &path)
{
    // A missing file reads as empty, so expecting an empty text and expecting no file are the same
    // check.
    return fs::exists(path) ? TTestFolder::ReadBytes(path) : std::string();
}

// The folder of the storage's first card, ending in "/".
std::string Card(const std::string &storage)
{
    // Directory order is unspecified, so this is used only by cases with a single person.
    return fs::directory_iterator(storage)->path().string() + "/";
}

std::string Jpeg()
{
    // The same 300 patterned bytes on every call, so the expected and the actual photo compare
    // equal.
    std::string jpeg("\xFF\xD8\xFF\xE0", 4);
    for (int i = 0; i < 300; ++i)
        jpeg += char(i * 7 % 256);
    return jpeg;
}

const TMendCase MendCases[] = {
    {"AtSignsOnContinuationLines",
     Gedcom7("0 @I1@ INDI\n1 NAME Анна /Иванова/\n1 NOTE @@начало\n2 CONT @@дом\n2 CONT @@@@два\n2 CONT и @ внутри\n"),
     {}, TGedcomFormat::Gedcom70,
     [](const std::string &storage, const TImportReport &) {
         // In 7.0 only a leading "@@" stands for one "@": "@@@@два" becomes "@@@два", and "и @
         // внутри" is kept as it is. CONT lines are joined with CRLF and get no final break.
         EXPECT_EQ(Bytes(Card(storage) + "biography.txt"), "@начало\r\n@дом\r\n@@@два\r\nи @ внутри");
     },
     {"1 NOTE @@начало", "2 CONT @@дом", "2 CONT @@@@два", "2 CONT и @ внутри"}, {"@@@@@"}},
    {"AtSignsIn551",
     Gedcom551("0 @I1@ INDI\n1 NAME Анна /Иванова/\n1 NOTE a@@b\n2 CONT @@дом\n2 CONC  и @@@@\n"), {},
     TGedcomFormat::Gedcom551,
     [](const std::string &storage, const TImportReport &) {
         // In 5.5.1 every "@@" is one "@". CONC appends " и @@@@" as " и @@", and the export
         // writes the joined line as a single CONT.
         EXPECT_EQ(Bytes(Card(storage) + "biography.txt"), "a@b\r\n@дом и @@");
     },
     {"1 NOTE a@@b", "2 CONT @@дом и @@@@"}, {}},
    {"WebAddressesAndMissingFilesStayAsLines",
     Gedcom551("0 @I1@ INDI\n1 NAME Анна /Иванова/\n1 OBJE\n2 FILE https://example.org/a%20b.jpg\n3 FORM jpg\n"
               "1 OBJE\n2 FILE mailto:anna@@example.org\n3 FORM none\n1 OBJE\n2 FILE scans/нет такого.pdf\n3 FORM pdf\n"),
     {}, TGedcomFormat::Gedcom70,
     [](const std::string &storage, const TImportReport &report) {
         // Web addresses and files that are not there become "Файл:" lines in the biography's
         // section; the "@@" of the mailto address is read as one "@".
         const std::string section = "===== Из GEDCOM =====\r\nФайл: https://example.org/a%20b.jpg\r\n"
                                     "Файл: mailto:anna@example.org\r\nФайл: scans/нет такого.pdf\r\n"
                                     "===== конец сведений из GEDCOM =====\r\n";
         EXPECT_EQ(Bytes(Card(storage) + "biography.txt"), section);
         EXPECT_FALSE(fs::exists(Card(storage) + "documents"));
         // Nothing is copied, because no file exists beside the input.
         EXPECT_EQ(report.FilesCopied, 0u);
     },
     {"1 FILE https://example.org/a%20b.jpg", "1 FILE mailto:anna@example.org", "1 FILE scans/нет%20такого.pdf"}, {}},
    {"FirstNameIsTheCurrentName",
     Gedcom7("0 @I1@ INDI\n1 NAME Joseph /de Allen/\n2 TYPE OTHER\n3 PHRASE Immigrant Name\n2 GIVN Joseph\n"
             "2 SURN de Allen\n1 NAME Jo /Allen/\n2 TYPE AKA\n1 SEX M\n"),
     {}, TGedcomFormat::Gedcom551,
     [](const std::string &storage, const TImportReport &) {
         const TPersonRecord card = ReadPersonFile(Card(storage) + "person.ini");
         // The first NAME is the card's name, and the AKA one follows it in parentheses.
         EXPECT_EQ(PersonDisplayText(card), "de Allen (Allen) Joseph (Jo)");
     },
     {"1 NAME Joseph /de Allen/\r\n2 TYPE aka", "1 NAME Jo /Allen/\r\n2 TYPE birth"}, {}},
    {"VoidPointersAreNoBrokenLinks",
     Gedcom7("0 @I1@ INDI\n1 NAME Анна /Иванова/\n1 FAMC @VOID@\n1 ASSO @VOID@\n2 PHRASE соседка\n2 ROLE FRIEND\n"
             "1 NOTE @VOID@\n0 @F1@ FAM\n1 HUSB @VOID@\n1 WIFE @I1@\n1 CHIL @VOID@\n"),
     {}, TGedcomFormat::Gedcom70,
     [](const std::string &, const TImportReport &report) {
         // @VOID@ pointers raise no issue.
         EXPECT_TRUE(report.Issues.empty()) << report.Issues.front().Text;
     },
     // The neighbour named only by her role comes back as she was written;
     // no family or note points to nothing.
     {"1 ASSO @VOID@\r\n2 PHRASE соседка"}, {"FAMC @VOID@", "HUSB @VOID@", "CHIL @VOID@", "NOTE @VOID@"}},
    {"FamiliesAreThoseTheCardsHold",
     Gedcom551("0 @I1@ INDI\n1 NAME Иван /Петров/\n1 SEX M\n0 @I2@ INDI\n1 NAME Мария /Петрова/\n1 SEX F\n"
               "0 @I3@ INDI\n1 NAME Пётр /Петров/\n1 SEX M\n0 @I4@ INDI\n1 NAME Ольга /Петрова/\n1 SEX F\n"
               "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n0 @F2@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I4@\n"
               "0 @F3@ FAM\n1 HUSB @I3@\n"),
     {}, TGedcomFormat::Gedcom551,
     [](const std::string &, const TImportReport &report) { EXPECT_EQ(report.Families, 1u); }, {}, {"@F2@"}},
    {"TagsWithoutARussianNameKeepTheirLetters",
     Gedcom7("0 @I1@ INDI\n1 NAME Анна /Иванова/\n1 BIRT\n2 _FOO Bar\n2 SDATE 1 JAN 1900\n1 SOUR @S1@\n2 OBJE @O1@\n"
             "3 CROP\n4 TOP 5\n1 NOTE <b>жирно</b>\n2 MIME text/html\n0 @S1@ SOUR\n1 TITL Метрика\n"
             "0 @O1@ OBJE\n1 FILE https://example.org/m.png\n2 FORM image/png\n"),
     {}, TGedcomFormat::Gedcom70,
     [](const std::string &storage, const TImportReport &) {
         // Tags with a Russian name are shown translated, and other tags keep their letters
         // exactly as written. The list of wrong forms guards against a changed first letter.
         const std::string text = Bytes(Card(storage) + "biography.txt");
         for (const char *line : {"Рождение, _FOO: Bar", "Рождение, дата для сортировки: 1 JAN 1900",
                                  "Файл, обрезка, сверху: 5", "Примечание, тип данных: text/html"})
             EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
         for (const char *wrong : {"mIME", "cROP", "tOP", "sDATE", "_fOO"})
             EXPECT_EQ(text.find(wrong), std::string::npos) << wrong;
     },
     {"1 SCHMA\r\n2 TAG _PATN https://"}, {}},
    {"FirstPictureIsThePhotoWithItsThumbnail",
     Gedcom7("0 @I1@ INDI\n1 NAME Анна /Иванова/\n1 OBJE @O1@\n1 OBJE @O2@\n1 OBJE @O3@\n"
             "0 @O1@ OBJE\n1 FILE media/scan.pdf\n2 FORM application/pdf\n"
             "0 @O2@ OBJE\n1 FILE media/portrait.jpg\n2 FORM image/jpeg\n"
             "0 @O3@ OBJE\n1 FILE media/later.jpg\n2 FORM image/jpeg\n"),
     {{"media/scan.pdf", "%PDF"}, {"media/portrait.jpg", Jpeg()}, {"media/later.jpg", Jpeg() + "2"}},
     TGedcomFormat::Gedzip,
     [](const std::string &storage, const TImportReport &) {
         // The PDF comes first, so the first picture, portrait.jpg, becomes the photo, and the
         // other two files go to documents. "thumbnail" proves that the photo existed when the
         // thumbnail was made.
         const std::string card = Card(storage);
         EXPECT_EQ(Bytes(card + "photo.jpg"), Jpeg());
         EXPECT_EQ(Bytes(card + "photo_small.jpg"), "thumbnail");
         EXPECT_EQ(Bytes(card + "documents/scan.pdf"), "%PDF");
         EXPECT_EQ(Bytes(card + "documents/later.jpg"), Jpeg() + "2");
     },
     {"1 FILE Иванова%20Анна/photo.jpg"}, {"photo_small"}},
};

class TMends : public ::testing::TestWithParam<TMendCase> {};

TEST_P(TMends, ImportExportImportGivesTheSameCards)
{
    const TMendCase &c = GetParam();
    TTestFolder folder;
    // With media, the input becomes a GEDZIP holding gedcom.ged and the media entries.
    std::string input = folder.Path() + "/input.ged";
    if (c.Media.empty()) {
        TTestFolder::WriteBytes(input, c.Input);
    } else {
        input = folder.Path() + "/input.gdz";
        TZipWriter zip(input);
        zip.AddBytes("gedcom.ged", c.Input);
        for (const auto &[name, bytes] : c.Media)
            zip.AddBytes(name, bytes);
        zip.Commit();
    }
    TImportOptions options;
    // The text written records whether the photo already existed when the thumbnail was made.
    options.MakeThumbnail = [](const std::string &photo, const std::string &thumbnail) {
        TTestFolder::WriteBytes(thumbnail, fs::exists(photo) ? "thumbnail" : "made before the photo");
    };
    const std::string first = folder.Path() + "/first";
    const TImportReport report = ImportGedcom(input, first, options);
    c.Check(first, report);

    // Exported into another folder, from the storage named with a final "/".
    fs::create_directories(folder.Path() + "/out");
    // The export goes to a folder of its own, so media paths must be relative to that folder
    // rather than the storage.
    const std::string file = folder.Path() + "/out/export." + (c.Format == TGedcomFormat::Gedzip ? "gdz" : "ged");
    TExportOptions exportOptions;
    exportOptions.Format = c.Format;
    // The final "/" checks that paths get no doubled separator.
    const TExportReport exported = ExportGedcom(first + "/", file, exportOptions);
    EXPECT_EQ(exported.Families, report.Families);
    std::string text = TTestFolder::ReadBytes(file);
    if (c.Format == TGedcomFormat::Gedzip) {
        TZipReader zip(file);
        text = zip.Read(*zip.Find("gedcom.ged"), 1 << 20);
    }
    for (const std::string &line : c.Written)
        EXPECT_NE(text.find("\r\n" + line), std::string::npos) << line << " in\n" << text;
    for (const std::string &wrong : c.NotWritten)
        EXPECT_EQ(text.find(wrong), std::string::npos) << wrong << " in\n" << text;
    // Paths relative to the file, with no doubled separator; "//" only in web addresses.
    EXPECT_EQ(text.find("file:"), std::string::npos);
    for (std::size_t at = text.find("//"); at != std::string::npos; at = text.find("//", at + 2))
        EXPECT_EQ(text[at - 1], ':') << text.substr(at - 20, 40);

    const std::string second = folder.Path() + "/second";
    // The same thumbnail maker is used, so the second storage's thumbnails match the first one's.
    const TImportReport again = ImportGedcom(file, second, options);
    EXPECT_EQ(again.Families, report.Families);
    ExpectSameStorage(first, second);
}

// Each case's Name becomes the name of its test.
INSTANTIATE_TEST_SUITE_P(GedcomMends, TMends, ::testing::ValuesIn(MendCases),
                         [](const ::testing::TestParamInfo<TMendCase> &testCase) { return std::string(testCase.param.Name); });

}  // namespace
