// Cards -> GEDCOM -> cards gives the same cards: every field, every link,
// children in order, the biography with what the card could not hold.
#include "gedcom/GedcomExport.h"
#include "gedcom/GedcomImport.h"
#include "store/FolderTemplate.h"

#include "common/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Tree(const std::string &folder)
{
    std::vector<std::string> files;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files.push_back(fs::relative(e.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

void ExpectSameStorage(const std::string &a, const std::string &b)
{
    const std::vector<std::string> files = Tree(a);
    ASSERT_EQ(files, Tree(b));
    for (const std::string &file : files)
        EXPECT_EQ(TTestFolder::ReadBytes(a + "/" + file), TTestFolder::ReadBytes(b + "/" + file)) << file;
}

TEST(GedcomRoundTripTest, RoyalHousesComeBackAsTheSameCards)
{
    TTestFolder folder;
    const std::string first = folder.Path() + "/first";
    gedcom::ImportGedcom(KINLORE_TEST_DATA "/gedcom/royal92.ged", first);
    for (gedcom::TGedcomFormat format : {gedcom::TGedcomFormat::Gedcom551, gedcom::TGedcomFormat::Gedcom70}) {
        SCOPED_TRACE(static_cast<int>(format));
        const std::string file = folder.Path() + "/royal.ged";
        gedcom::TExportOptions options;
        options.Format = format;
        gedcom::ExportGedcom(first, file, options);
        const std::string second = folder.Path() + "/second" + std::to_string(static_cast<int>(format));
        const gedcom::TImportReport report = gedcom::ImportGedcom(file, second);
        EXPECT_EQ(report.People, 3010u);
        ExpectSameStorage(first, second);
    }
}

// A Russian family with what cards hold: name variants, patronymics, partial
// dates, a remarriage, a comment, a biography, a photo with its thumbnail and
// documents; folders named as the import names them.
TEST(GedcomRoundTripTest, RussianFamilyWithPhotoAndDocumentsComesBackFromGedzip)
{
    TTestFolder folder;
    const std::string storage = folder.Path() + "/семья";
    fs::create_directories(storage);
    auto card = [](const char *name, const char *surname, const char *patronymic, const char *birth,
                   const char *death, int sex) {
        TPersonRecord r;
        r.Name = name;
        r.Surname = surname;
        r.Patronymic = patronymic;
        r.Birthday = birth;
        r.Obit = death;
        r.Sex = sex;
        r.Identifier = ExpandTemplate(DefaultTemplate, r);
        return r;
    };
    TPersonRecord ivan = card("Иван", "Иванов", "Петрович", "05.03.1850", "00.00.1910", 1);
    TPersonRecord anna = card("Анна", "Петрова,Иванова", "Сергеевна", "00.03.1855", "00.00.0000", 2);
    TPersonRecord maria = card("Мария,Маша", "Сидорова", "", "00.00.0000", "00.00.1930", 2);
    TPersonRecord petr = card("Пётр", "Иванов", "Иванович", "00.00.1875", "00.00.0000", 1);
    TPersonRecord olga = card("Ольга", "Иванова", "Ивановна", "12.12.1890", "00.00.0000", 2);
    ivan.Comment = "дед по отцу";
    ivan.Spouses = JoinList({anna.Identifier, maria.Identifier});
    ivan.Children = JoinList({petr.Identifier, olga.Identifier});
    anna.Spouses = JoinList({ivan.Identifier});
    anna.Children = JoinList({petr.Identifier});
    maria.Spouses = JoinList({ivan.Identifier});
    maria.Children = JoinList({olga.Identifier});
    petr.Father = olga.Father = ivan.Identifier;
    petr.Mother = anna.Identifier;
    olga.Mother = maria.Identifier;
    for (const TPersonRecord *r : {&ivan, &anna, &maria, &petr, &olga}) {
        ASSERT_TRUE(CreateCardFolder(storage, r->Identifier));
        SavePerson(storage, *r);
    }
    const std::string ivanFolder = storage + "/" + ivan.Identifier;
    TTestFolder::WriteBytes(ivanFolder + "/biography.txt", "Жил в Туле.\r\nРаботал в кузнице.\r\n");
    TTestFolder::WriteBytes(ivanFolder + "/photo.jpg", std::string("\xFF\xD8\xFF\xE0 фото \0 bytes", 18));
    TTestFolder::WriteBytes(ivanFolder + "/photo_small.jpg", "\xFF\xD8 small");
    fs::create_directories(ivanFolder + "/documents");
    TTestFolder::WriteBytes(ivanFolder + "/documents/Метрика 1850.pdf", "%PDF метрика");
    TTestFolder::WriteBytes(ivanFolder + "/documents/письмо.txt", "Письмо\r\n");

    const std::string archive = folder.Path() + "/семья.gdz";
    gedcom::TExportOptions options;
    options.Format = gedcom::TGedcomFormat::Gedzip;
    gedcom::ExportGedcom(storage, archive, options);
    const std::string back = folder.Path() + "/обратно";
    const gedcom::TImportReport report = gedcom::ImportGedcom(archive, back);
    EXPECT_EQ(report.People, 5u);
    EXPECT_EQ(report.FilesCopied, 4u);
    EXPECT_TRUE(report.Issues.empty()) << report.Issues.front().Text;
    ExpectSameStorage(storage, back);
}

}  // namespace
