#include "gedcom/Backup.h"

#include "common/TestFolder.h"
#include "gedcom/GedcomImport.h"
#include "gedcom/Zip.h"
#include "store/CardStore.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every regular file under the folder, as its relative path and content.
std::map<std::string, std::string> Files(const std::string &folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && !e.is_symlink())
            files[fs::relative(e.path(), folder).generic_string()] = TTestFolder::ReadBytes(e.path().string());
    return files;
}

// A small family with a photo, a document, and what is no part of it: a
// link out of the storage, a writer's temporary file, a disk's trash.
void MakeFamily(const TTestFolder &folder)
{
    folder.MakeCard("Иван", "[Main]\r\nName=Иван\r\n");
    folder.MakeCard("Мария", "[Main]\r\nName=Мария\r\n");
    const std::string storage = folder.Storage();
    TTestFolder::WriteBytes(storage + "/Иван/biography.txt", "Кузнец.");
    TTestFolder::WriteBytes(storage + "/Иван/photo.jpg", "jpeg");
    TTestFolder::WriteBytes(storage + "/Иван/photo_small.jpg", "small");
    fs::create_directories(storage + "/Мария/documents");
    TTestFolder::WriteBytes(storage + "/Мария/documents/письмо.txt", "letter");
    TTestFolder::WriteBytes(folder.Path() + "/secret.txt", "secret");
    fs::create_symlink(folder.Path() + "/secret.txt", storage + "/Мария/link.txt");
    TTestFolder::WriteBytes(storage + "/Иван/.person.ini.123-4-5.tmp", "half");
    fs::create_directories(storage + "/.Trash-1000/files");
    TTestFolder::WriteBytes(storage + "/.Trash-1000/files/old.txt", "old");
}

// Every folder of the storage as last changed an hour ago: what a backup
// made now sees as unchanged.
void AgeFolders(const std::string &storage)
{
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(storage, hourAgo);
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(storage))
        if (e.is_directory() && !e.is_symlink())
            fs::last_write_time(e.path(), hourAgo);
}

}  // namespace

// A copy holds the cards' files, with or without photos and documents, and
// nothing else; restored into a new folder it gives them back byte for byte.
TEST(Backup, ACopyRestoresTheCardsAndNothingElse)
{
    const std::map<std::string, std::string> cards = {
        {"Иван/person.ini", "[Main]\r\nName=Иван\r\n"}, {"Иван/biography.txt", "Кузнец."},
        {"Мария/person.ini", "[Main]\r\nName=Мария\r\n"}};
    std::map<std::string, std::string> withMedia = cards;
    withMedia["Иван/photo.jpg"] = "jpeg";
    withMedia["Иван/photo_small.jpg"] = "small";
    withMedia["Мария/documents/письмо.txt"] = "letter";
    for (const bool media : {true, false}) {
        SCOPED_TRACE(media ? "with media" : "without media");
        TTestFolder folder;
        MakeFamily(folder);
        const std::string copy = gedcom::BackUpStorage(folder.Storage(), {3, media});
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(fs::path(copy).parent_path().string() + "/", gedcom::BackupFolder());
        const std::string restored = folder.Path() + "/restored";
        const gedcom::TRestoreReport report = gedcom::RestoreBackup(copy, restored);
        EXPECT_EQ(Files(restored), media ? withMedia : cards);
        EXPECT_EQ(report.Files, (media ? withMedia : cards).size());
        EXPECT_TRUE(report.Refused.empty());
        // Built beside it and put in place whole: nothing else is left there.
        for (const fs::directory_entry &e : fs::directory_iterator(folder.Path()))
            EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
    }
}

// A copy is made only when a card changed since the last one, and only the
// chosen number of copies of a storage is kept, the newest.
TEST(Backup, OnlyAChangedStorageIsCopiedAndTheNewestAreKept)
{
    TTestFolder folder;
    MakeFamily(folder);
    const std::string storage = folder.Storage();
    EXPECT_TRUE(gedcom::ChangedSinceBackup(storage));  // none yet
    AgeFolders(storage);
    const gedcom::TBackupOptions keepTwo{2, false};
    const std::string first = gedcom::BackUpStorage(storage, keepTwo);
    ASSERT_FALSE(first.empty());
    EXPECT_FALSE(gedcom::ChangedSinceBackup(storage));
    EXPECT_EQ(gedcom::BackUpStorage(storage, keepTwo), "");

    // A card saved, a card made, a document added: each is a change.
    const auto save = [&] {
        TPersonRecord ivan = LoadPerson("Иван", storage);
        ivan.Comment += "!";
        SavePerson(storage, ivan);
    };
    const auto make = [&] { folder.MakeCard("Пётр", "[Main]\r\n"); };
    const auto document = [&] { TTestFolder::WriteBytes(storage + "/Мария/documents/ещё.txt", "more"); };
    std::vector<std::string> made{first};
    for (const auto &change : std::vector<std::function<void()>>{save, make, document}) {
        AgeFolders(storage);
        EXPECT_FALSE(gedcom::ChangedSinceBackup(storage));
        change();
        EXPECT_TRUE(gedcom::ChangedSinceBackup(storage));
        made.push_back(gedcom::BackUpStorage(storage, keepTwo));
        ASSERT_FALSE(made.back().empty());
    }
    EXPECT_EQ(gedcom::StorageBackups(storage), (std::vector<std::string>{made[3], made[2]}));
    // Another storage of the same name keeps copies of its own.
    fs::create_directories(folder.Path() + "/other/storage/x");
    EXPECT_TRUE(gedcom::StorageBackups(folder.Path() + "/other/storage").empty());
    EXPECT_EQ(gedcom::BackUpStorage(storage, {0, true}), "");  // copies turned off

    gedcom::SaveBackupOptions(keepTwo);
    const gedcom::TBackupOptions loaded = gedcom::LoadBackupOptions();
    EXPECT_EQ(loaded.Keep, 2);
    EXPECT_FALSE(loaded.Media);
}

// A later copy takes the files unchanged since the newest one from it as
// they are stored, and reads again every file changed since, also one
// rewritten in place at the same size; a damaged newest copy lends nothing.
TEST(Backup, ALaterCopyKeepsUnchangedFilesAndNoticesEveryChange)
{
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged newest copy" : "intact newest copy");
        TTestFolder folder;
        const std::string storage = folder.Storage();
        folder.MakeCard("Иван", "[Main]\r\nName=Иван\r\n");
        folder.MakeCard("Мария", "[Main]\r\nName=Мария\r\n");
        TTestFolder::WriteBytes(storage + "/Иван/biography.txt", "Кузнец.");
        TTestFolder::WriteBytes(storage + "/Иван/photo.jpg", std::string(5000, 'j'));
        // Written long ago: a copy made now may lend them to the next one.
        const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(storage))
            fs::last_write_time(e.path(), hourAgo);
        fs::last_write_time(storage, hourAgo);
        const gedcom::TBackupOptions options{3, true};
        const std::string first = gedcom::BackUpStorage(storage, options);
        ASSERT_FALSE(first.empty());
        if (damaged)
            TTestFolder::WriteBytes(first, "not a zip");

        // Two cards changed, and a biography and a photo rewritten in place at their size.
        TPersonRecord maria = LoadPerson("Мария", storage);
        maria.Comment = "Ткачиха";
        SavePerson(storage, maria);
        folder.MakeCard("Пётр", "[Main]\r\nName=Пётр\r\n");
        TTestFolder::WriteBytes(storage + "/Иван/biography.txt", "Пекарь.");
        TTestFolder::WriteBytes(storage + "/Иван/photo.jpg", std::string(4999, 'j') + "k");
        const std::string second = gedcom::BackUpStorage(storage, options);
        ASSERT_FALSE(second.empty());
        ASSERT_NE(second, first);

        if (!damaged) {
            const gedcom::TZipReader before(first), after(second);
            const std::string unchanged = before.Entries()[*before.Find("Иван/person.ini")].Comment;
            EXPECT_FALSE(unchanged.empty());
            EXPECT_EQ(after.Entries()[*after.Find("Иван/person.ini")].Comment, unchanged);
        }
        const std::string restored = folder.Path() + "/restored";
        gedcom::RestoreBackup(second, restored);
        EXPECT_EQ(Files(restored), Files(storage));
    }
}

// A copy is a file like any other: names that lead out of the new folder are
// refused, and a folder that holds something is never restored into.
TEST(Backup, ARestoreStaysInsideItsNewFolder)
{
    TTestFolder folder;
    const std::string copy = folder.Path() + "/copy.zip";
    {
        gedcom::TZipWriter zip(copy);
        zip.AddBytes("card/person.ini", "[Main]\r\n");
        zip.AddBytes("../evil.txt", "evil");
        zip.AddBytes("/abs.txt", "abs");
        zip.Commit();
    }
    const std::string target = folder.Path() + "/deep/restored";
    const gedcom::TRestoreReport report = gedcom::RestoreBackup(copy, target);
    EXPECT_EQ(report.Files, 1u);
    EXPECT_EQ(report.Refused, (std::vector<std::string>{"../evil.txt", "/abs.txt"}));
    EXPECT_EQ(Files(folder.Path()), (std::map<std::string, std::string>{{"copy.zip", TTestFolder::ReadBytes(copy)},
                                                                       {"deep/restored/card/person.ini", "[Main]\r\n"}}));
    try {
        gedcom::RestoreBackup(copy, target);
        ADD_FAILURE() << "restored into a folder that holds cards";
    } catch (const gedcom::TImportError &error) {
        EXPECT_NE(std::string(error.what()).find("не пуста"), std::string::npos) << error.what();
    }
}
