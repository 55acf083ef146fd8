#include "store/StoreError.h"
#include "store/Trash.h"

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
