#include "store/StoreError.h"
#include "store/Trash.h"
#include "store/CardFolders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

#include "common/TestFolder.h"

namespace fs = std::filesystem;

namespace {

std::string Trash(const TTestFolder &folder) { return folder.Path() + "/data/Trash"; }

}  // namespace

TEST(Trash, AFolderGoesToTheHomeTrashWithWhereItCameFrom)
{
    TTestFolder folder;
    // A fresh account: no Trash folder yet.
    ASSERT_FALSE(fs::exists(Trash(folder)));
    const std::string card = folder.MakeCard("Иванов Иван 100%", "[Main]\r\nName=x\r\n");
    fs::create_directories(card + "/documents");
    TTestFolder::WriteBytes(card + "/documents/letter.txt", "letter");

    std::string trashed;
    ASSERT_EQ(MoveToTrash(card, &trashed), TTrashResult::Moved);
    EXPECT_FALSE(fs::exists(card));
    EXPECT_EQ(trashed, Trash(folder) + "/files/Иванов Иван 100%");
    EXPECT_EQ(TTestFolder::ReadBytes(trashed + "/documents/letter.txt"), "letter");

    const std::string info = TTestFolder::ReadBytes(Trash(folder) + "/info/Иванов Иван 100%.trashinfo");
    const std::regex form("\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(info, match, form)) << info;
    EXPECT_EQ(match[1].str(), folder.Storage() + "/%D0%98%D0%B2%D0%B0%D0%BD%D0%BE%D0%B2%20%D0%98%D0%B2%D0%B0%D0%BD%20100%25");
}

TEST(Trash, ANameAlreadyInTheTrashIsKeptAndTheNewOneNumbered)
{
    TTestFolder folder;
    for (const char *content : {"first", "second", "third"}) {
        const std::string card = folder.MakeCard("card");
        TTestFolder::WriteBytes(card + "/biography.txt", content);
        ASSERT_EQ(MoveToTrash(card), TTrashResult::Moved);
    }
    EXPECT_EQ(TTestFolder::ReadBytes(Trash(folder) + "/files/card/biography.txt"), "first");
    EXPECT_EQ(TTestFolder::ReadBytes(Trash(folder) + "/files/card.2/biography.txt"), "second");
    EXPECT_EQ(TTestFolder::ReadBytes(Trash(folder) + "/files/card.3/biography.txt"), "third");
    EXPECT_TRUE(fs::exists(Trash(folder) + "/info/card.3.trashinfo"));
}

TEST(Trash, NoTrashLeavesEverythingWhereItWas)
{
    // A file where the trash folder, or its "files" or "info", should be.
    for (const char *blocker : {"", "/files", "/info"}) {
        TTestFolder folder;
        if (*blocker)
            fs::create_directories(Trash(folder));
        TTestFolder::WriteBytes(Trash(folder) + blocker, "not a folder");
        const std::string card = folder.MakeCard("card", "[Main]\r\n");
        const fs::path here = fs::current_path();
        fs::current_path(folder.Path());
        EXPECT_EQ(MoveToTrash(card), TTrashResult::NoTrash) << blocker;
        fs::current_path(here);
        EXPECT_TRUE(fs::exists(card + "/person.ini")) << blocker;
        // Nothing went to a "files" folder under the current folder.
        EXPECT_FALSE(fs::exists(folder.Path() + "/files")) << blocker;
    }
}

TEST(Trash, AMissingItemIsAnError)
{
    TTestFolder folder;
    EXPECT_THROW(MoveToTrash(folder.Storage() + "/missing"), TStoreError);
    EXPECT_FALSE(fs::exists(Trash(folder) + "/info/missing.trashinfo"));
}

// A folder whose name is near the file system's limit still goes: its name
// in the trash is shortened, the info file keeps the whole original.
TEST(Trash, ALongNameIsShortenedInTheTrash)
{
    TTestFolder folder;
    const std::string name = std::string(120, 'x') + std::string(65, 'y') + "Ж" + std::string(60, 'z');
    ASSERT_EQ(name.size(), 247u);
    const std::string card = folder.MakeCard(name, "[Main]\r\n");
    std::string trashed;
    ASSERT_EQ(MoveToTrash(card, &trashed), TTrashResult::Moved);
    EXPECT_FALSE(fs::exists(card));
    const std::string shortName = fs::path(trashed).filename().string();
    EXPECT_LT(shortName.size(), name.size());
    EXPECT_TRUE(name.starts_with(shortName));
    const std::string info = TTestFolder::ReadBytes(Trash(folder) + "/info/" + shortName + ".trashinfo");
    EXPECT_NE(info.find("/" + std::string(120, 'x')), std::string::npos);
    EXPECT_NE(info.find(std::string(60, 'z') + "\n"), std::string::npos);
    // A second one of the same name is numbered, not refused.
    folder.MakeCard(name, "[Main]\r\n");
    EXPECT_EQ(MoveToTrash(card), TTrashResult::Moved);
}

// A trash inside the storage folder (its disk's top folder, or a home trash
// that lies inside it) would be listed as a card and exported: never used.
TEST(Trash, NoTrashInsideTheStorageFolder)
{
    TTestFolder folder;
    const std::string storage = folder.Storage();
    setenv("XDG_DATA_HOME", (storage + "/.local").c_str(), 1);
    const std::string card = folder.MakeCard("card", "[Main]\r\n");
    EXPECT_FALSE(TrashAvailable(card, storage));
    EXPECT_EQ(MoveToTrash(card, nullptr, storage), TTrashResult::NoTrash);
    EXPECT_TRUE(fs::exists(card + "/person.ini"));
    EXPECT_FALSE(fs::exists(storage + "/.local/Trash"));
    EXPECT_TRUE(TrashAvailable(card));  // elsewhere it would do

    // A disk's trash folder at the top of the storage is no card.
    for (const char *trash : {".Trash", ".Trash-1000", ".Trash-0"})
        fs::create_directories(storage + "/" + trash + "/files");
    fs::create_directories(storage + "/.Trash-me");
    std::vector<std::string> cards = ListCardFolders(storage);
    std::sort(cards.begin(), cards.end());
    EXPECT_EQ(cards, (std::vector<std::string>{".Trash-me", ".local", "card"}));
}
