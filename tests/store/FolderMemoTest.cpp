/*
 * Checks the memo of folder stamps kept for a storage folder. Save writes name, stamp and flag
 * entries tied to the storage folder's stat, and Load reads them back only for that same folder.
 * Find then matches an entry by name and full stamp. Damaged files load as an empty memo, and
 * IsSettled decides whether a stamp is old enough to remember.
 */
#include "store/FolderMemo.h"

#include "common/TestFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>

namespace {

// A failed stat is reported as a test failure, but the zero-filled struct is still returned.
struct stat StatOf(const std::string &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Five stamp fields; the loop below changes each one in turn to show that a single difference
// makes Find fail.
const TFolderStamp Stamp{42, 1000, 1001, 5, 6};

TEST(FolderMemoTest, RemembersFoldersByNameAndStampOnly)
{
    TTestFolder folder;
    const struct stat storage = StatOf(folder.Storage());
    TFolderMemo().Save(folder.Storage(), storage, {{"A", Stamp, 5}, {"B", TFolderStamp{43, 1, 2, 3, 4}, 0}});
    const TFolderMemo memo = TFolderMemo::Load(folder.Storage(), storage);
    ASSERT_EQ(memo.Size(), 2u);
    std::uint8_t flags = 0;
    EXPECT_TRUE(memo.Find(0, "A", Stamp, &flags));
    EXPECT_EQ(flags, 5);
    // The first argument is a position hint; a wrong position still finds the entry by its name.
    EXPECT_TRUE(memo.Find(7, "A", Stamp, &flags)) << "found by name when the listing order changed";
    EXPECT_FALSE(memo.Find(2, "C", Stamp, &flags));
    // Any part of the stamp that differs means the folder changed.
    for (const TFolderStamp &changed : {TFolderStamp{41, 1000, 1001, 5, 6}, TFolderStamp{42, 1001, 1001, 5, 6},
                                        TFolderStamp{42, 1000, 1002, 5, 6}, TFolderStamp{42, 1000, 1001, 7, 6},
                                        TFolderStamp{42, 1000, 1001, 5, 8}})
        EXPECT_FALSE(memo.Find(0, "A", changed, &flags));
}

TEST(FolderMemoTest, DamagedOrForeignFileRemembersNothing)
{
    TTestFolder folder;
    const struct stat storage = StatOf(folder.Storage());
    TFolderMemo().Save(folder.Storage(), storage, {{"A", Stamp, 0}, {"Bbbbbbbb", Stamp, 1}});
    const std::string path = TFolderMemo::FilePath(folder.Storage());
    const std::string whole = TTestFolder::ReadBytes(path);
    ASSERT_FALSE(whole.empty());

    // Another storage folder (here: the test folder) at the same path.
    EXPECT_EQ(TFolderMemo::Load(folder.Storage(), StatOf(folder.Path())).Size(), 0u);
    // The file is cut short by three bytes, cut to ten bytes, replaced by unrelated text, and
    // emptied; each of these loads nothing.
    for (const std::string &damaged : {whole.substr(0, whole.size() - 3), whole.substr(0, 10), std::string("garbage"),
                                       std::string()}) {
        TTestFolder::WriteBytes(path, damaged);
        EXPECT_EQ(TFolderMemo::Load(folder.Storage(), storage).Size(), 0u) << damaged.size();
    }
}

TEST(FolderMemoTest, OnlyFoldersThatSettledBeforeTheCheckAreRemembered)
{
    const std::int64_t now = std::time(nullptr);
    // The second and third stamp fields are compared with now. Both ten seconds old counts as
    // settled. Either one at one second old, or equal to now, does not.
    EXPECT_TRUE(IsSettled(TFolderStamp{1, now - 10, now - 10, 0, 0}, now));
    EXPECT_FALSE(IsSettled(TFolderStamp{1, now - 1, now - 10, 0, 0}, now));
    EXPECT_FALSE(IsSettled(TFolderStamp{1, now - 10, now, 0, 0}, now));
}

}  // namespace
