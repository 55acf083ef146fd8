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

#include "common/TestFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace gedcom;

// Every file of the storage by its path inside it, with its bytes.
std::map<std::string, std::string> StorageFiles(const std::string &storage)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(storage))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), storage).generic_string()] = TTestFolder::ReadBytes(entry.path().string());
    return files;
}

void ExpectSameStorage(const std::string &expected, const std::string &actual)
{
    const auto a = StorageFiles(expected), b = StorageFiles(actual);
    EXPECT_EQ(a.size(), b.size());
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
    const TImportReport report = ImportGedcom(KINLORE_TEST_DATA "/gedcom/royal92.ged", first);
    ASSERT_EQ(report.People, 3010u);
    for (TGedcomFormat format : {TGedcomFormat::Gedcom551, TGedcomFormat::Gedcom70}) {
        SCOPED_TRACE(static_cast<int>(format));
        const std::string file = folder.Path() + "/royal.ged";
        TExportOptions options;
        options.Format = format;
        const TExportReport exported = ExportGedcom(first, file, options);
        EXPECT_EQ(exported.People, 3010u);
        EXPECT_EQ(exported.InexactDates, 0u);
        const std::string second = folder.Path() + "/second" + std::to_string(static_cast<int>(format));
        const TImportReport again = ImportGedcom(file, second);
        EXPECT_EQ(again.People, 3010u);
        EXPECT_EQ(again.Families, exported.Families);
        ExpectSameStorage(first, second);
    }
}

// Every person's first birth and death DATE, by cross reference, with runs
// of blanks as one and letters in upper case (what a reader takes as the same).
std::map<std::string, std::string> BirthAndDeathDates(const std::string &path)
{
    const TGedcomDocument doc = ReadGedcomFile(path);
    std::map<std::string, std::string> dates;
    for (const std::int32_t r : doc.Records) {
        if (doc.Nodes[r].Tag != "INDI")
            continue;
        std::string seen;
        ForEachChild(doc, r, [&](std::int32_t e) {
            const std::string tag(doc.Nodes[e].Tag);
            if ((tag != "BIRT" && tag != "DEAT") || seen.find(tag) != std::string::npos)
                return;
            seen += tag;
            std::string date;
            for (const char c : doc.ChildValue(e, "DATE")) {
                const bool blank = static_cast<unsigned char>(c) <= 32;
                if (!(blank && (date.empty() || date.back() == ' ')))
                    date += blank ? ' ' : char(std::toupper(static_cast<unsigned char>(c)));
            }
            while (!date.empty() && date.back() == ' ')
                date.pop_back();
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
    TImportOptions byXref;
    byXref.XrefFolderNames = true;
    const TImportReport report = ImportGedcom(KINLORE_TEST_DATA "/gedcom/royal92.ged", storage, byXref);
    EXPECT_EQ(report.InexactDates, 0u);
    const std::string file = folder.Path() + "/royal.ged";
    EXPECT_EQ(ExportGedcom(storage, file, {}).InexactDates, 0u);
    const auto original = BirthAndDeathDates(KINLORE_TEST_DATA "/gedcom/royal92.ged");
    const auto exported = BirthAndDeathDates(file);
    EXPECT_GT(original.size(), 3000u);
    std::size_t differing = 0;
    for (const auto &[who, date] : original) {
        const auto it = exported.find(who);
        const std::string written = it == exported.end() ? "(none)" : it->second;
        if (written != date && ++differing <= 10)
            ADD_FAILURE() << who << ": " << date << " written as " << written;
    }
    EXPECT_EQ(differing, 0u);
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
    TTestFolder folder;
    std::string storage = folder.Path() + "/family";
    std::map<std::string, TPersonRecord> people;  // by key, before naming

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
        // An import cuts long folder names to 100 bytes.
        r.Identifier = ExpandTemplate(DefaultTemplate, r);
        if (r.Identifier.size() > 100) {
            std::size_t cut = 100;
            while ((static_cast<unsigned char>(r.Identifier[cut]) & 0xC0) == 0x80)
                --cut;
            r.Identifier.resize(cut);
        }
        return r;
    }
    std::string Id(const std::string &key) { return people.at(key).Identifier; }

    void SetUp() override
    {
        Person("anna", "Анна,Анни", "Иванова,Петрова,Сидорова", "Сергеевна", 2, "00.03.1950", "00.00.2001").Comment =
            "учительница, «тихая»";
        Person("petr", "Пётр", "Петров", "Ильич", 1, "05.07.1948", "00.00.1990");
        Person("semen", "Семён", "Сидоров", "Семёнович", 1, "00.00.1945");
        Person("olga", "Ольга", "Сидорова", "Павловна", 2);
        Person("masha", "Мария", "Петрова", "Петровна", 2, "01.01.1971");
        Person("ivan", "Иван", "Сидоров", "Семёнович", 1, "00.11.1980");
        Person("lena", "Елена", "Петрова", "Петровна", 2, "31.12.1975");
        auto link = [&](const std::string &child, const std::string &father, const std::string &mother) {
            people.at(child).Father = Id(father);
            people.at(child).Mother = Id(mother);
        };
        link("masha", "petr", "anna");
        link("lena", "petr", "anna");
        link("ivan", "semen", "anna");
        people.at("anna").Spouses = JoinList({Id("petr"), Id("semen")});
        people.at("anna").Children = JoinList({Id("masha"), Id("lena"), Id("ivan")});
        people.at("petr").Spouses = JoinList({Id("anna")});
        people.at("petr").Children = JoinList({Id("masha"), Id("lena")});
        people.at("semen").Spouses = JoinList({Id("olga"), Id("anna")});
        people.at("semen").Children = JoinList({Id("ivan")});
        people.at("olga").Spouses = JoinList({Id("semen")});

        fs::create_directories(storage);
        for (const auto &[key, r] : people) {
            ASSERT_TRUE(CreateCardFolder(storage, r.Identifier)) << r.Identifier;
            // Written as the import writes a card, so that the files can be compared.
            SavePerson(storage, r);
        }
        const std::string anna = CardFolderPath(storage, Id("anna"));
        TTestFolder::WriteBytes(anna + "/biography.txt",
                                "Родилась в Туле, в семье врача.\r\n\r\n  Отступ; mail@example.org и 100% «кавычки».\r\n"
                                "===== Из GEDCOM =====\r\nРождение, место: Тула\r\n"
                                "===== конец сведений из GEDCOM =====\r\n");
        std::string jpeg("\xFF\xD8\xFF\xE0", 4);
        for (int i = 0; i < 5000; ++i)
            jpeg += char(i * 31 % 256);
        TTestFolder::WriteBytes(anna + "/photo.jpg", jpeg);
        TTestFolder::WriteBytes(anna + "/photo_small.jpg", jpeg.substr(0, 900));
        fs::create_directories(anna + "/documents");
        TTestFolder::WriteBytes(anna + "/documents/Свидетельство о браке №2.pdf", std::string("%PDF-1.4\0\x01\x02", 11));
        TTestFolder::WriteBytes(anna + "/documents/письмо#1.txt", "Дорогая Аня!\r\n");
        const std::string semen = CardFolderPath(storage, Id("semen"));
        fs::create_directories(semen + "/documents");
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
    EXPECT_EQ(report.Families, 3u);
    EXPECT_EQ(report.MediaFiles, 5u);
    const std::string back = folder.Path() + "/back";
    const TImportReport imported = ImportGedcom(archive, back);
    EXPECT_EQ(imported.FilesCopied, 5u);
    EXPECT_TRUE(imported.Issues.empty()) << imported.Issues.front().Text;
    ExpectSameStorage(storage, back);
}

TEST_F(TCyrillicFamily, SurvivesPlainGedcomWithMediaBesideIt)
{
    for (TGedcomFormat format : {TGedcomFormat::Gedcom551, TGedcomFormat::Gedcom70}) {
        const std::string file = folder.Path() + "/family.ged", back = folder.Path() + "/back";
        TExportOptions options;
        options.Format = format;
        ExportGedcom(storage, file, options);
        ImportGedcom(file, back);
        ExpectSameStorage(storage, back);
        fs::remove_all(back);
    }
}

}  // namespace
