/*
 * Tests where the options folder lies, how options.ini is written and read back, and
 * RemoveFolderTree. StorageRoot and the load and save calls all work inside OptionsFolder(), which
 * the test fixture folder points at a temporary place. Each test builds its own fixture folder so
 * that files never carry over.
 */
#include "store/FileIO.h"
#include "store/Options.h"
#include "store/StoreError.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "common/TestFolder.h"

namespace fs = std::filesystem;

TEST(OptionsFolder, ComesFromTheEnvironment)
{
    TTestFolder folder;
    const std::string home = folder.Path();
    // An absolute XDG_DATA_HOME wins, with or without a closing slash, and always gets "kinlore/"
    // added. An empty, relative or unset one falls back to HOME plus ".local/share/kinlore/". When
    // HOME is unset or relative as well, the executable's folder is the answer.
    struct {
        const char *Data;  // nullptr: unset
        const char *Home;
        std::string Expected;
    } const cases[] = {
        {"/data/x", "/home/u", "/data/x/kinlore/"},
        {"/data/x/", "/home/u", "/data/x/kinlore/"},
        {"", "/home/u", "/home/u/.local/share/kinlore/"},
        {"relative", "/home/u", "/home/u/.local/share/kinlore/"},
        {nullptr, "/home/u", "/home/u/.local/share/kinlore/"},
        {nullptr, nullptr, ExecutableFolder()},
        {"", "relative", ExecutableFolder()},
    };
    for (const auto &c : cases) {
        // Both variables are set or unset in every round, so an earlier case cannot leak into the
        // next.
        c.Data ? setenv("XDG_DATA_HOME", c.Data, 1) : unsetenv("XDG_DATA_HOME");
        c.Home ? setenv("HOME", c.Home, 1) : unsetenv("HOME");
        EXPECT_EQ(OptionsFolder(), c.Expected) << (c.Data ? c.Data : "(unset)") << " " << (c.Home ? c.Home : "(unset)");
    }
    const std::string exe = ExecutableFolder();
    // ExecutableFolder ends with a separator and is the test binary's own folder, because
    // "OptionsTest" is found in it.
    EXPECT_TRUE(fs::exists(exe + "OptionsTest")) << exe;
}

TEST(Options, StorageRootDefaultsToTheOptionsFolder)
{
    TTestFolder folder;
    TOptions o;
    // An empty Path means the "MyFamily" folder inside the options folder, while a non-empty Path
    // is returned as it stands.
    EXPECT_EQ(StorageRoot(o), folder.OptionsFolder() + "MyFamily");
    o.Path = "/somewhere/else";
    EXPECT_EQ(StorageRoot(o), "/somewhere/else");
}

TEST(Options, SaveCreatesTheFolderAndLoadReadsItBack)
{
    TTestFolder folder;
    TOptions o;
    o.Path = "/home/u/Родословная";
    o.AutoRename = true;
    o.Template = "%SN %N (%B)";
    // The saved file has a [Storage] section with CRLF line ends, and AutoRename is written as 1
    // or 0.
    SaveOptions(o);
    // Path and template are kept as they are held: UTF-8.
    EXPECT_EQ(TTestFolder::ReadBytes(folder.OptionsFolder() + "options.ini"),
              "[Storage]\r\nPath=/home/u/Родословная\r\nAutoRename=1\r\nTemplate=%SN %N (%B)\r\n");
    TOptions back;
    LoadOptions(back);
    EXPECT_EQ(back.Path, o.Path);
    EXPECT_TRUE(back.AutoRename);
    EXPECT_EQ(back.Template, o.Template);
}

TEST(Options, LoadingKeepsWhatTheFileDoesNotSay)
{
    // Every case starts from Path "/start", AutoRename true and Template "%N". A missing file or a
    // key-less section changes nothing. Section and key names match whatever their case, and "yes"
    // reads as false. An empty AutoRename is ignored, but empty Path and Template values do clear
    // those fields. A leading UTF-8 byte order mark is skipped.
    struct {
        const char *Ini;  // nullptr: no file
        std::string Path;
        bool AutoRename;
        std::string Template;
    } const cases[] = {
        {nullptr, "/start", true, "%N"},
        {"[Storage]\r\n", "/start", true, "%N"},
        {"[storage]\r\nautorename=yes\r\n", "/start", false, "%N"},
        {"[Storage]\r\nAutoRename=\r\n", "/start", true, "%N"},
        {"[Storage]\r\nPath=\r\nTemplate=\r\n", "", true, ""},
        {"[Storage]\r\nPath=/p\r\nAutoRename=0\r\nTemplate=%SN\r\n", "/p", false, "%SN"},
        {"\xEF\xBB\xBF[Storage]\r\nPath=/p\r\n", "/p", true, "%N"},  // saved by an editor that marks UTF-8
    };
    for (const auto &c : cases) {
        TTestFolder folder;
        if (c.Ini) {
            fs::create_directories(folder.OptionsFolder());
            TTestFolder::WriteBytes(folder.OptionsFolder() + "options.ini", c.Ini);
        }
        TOptions o{"/start", true, "%N"};
        LoadOptions(o);
        EXPECT_EQ(o.Path, c.Path) << (c.Ini ? c.Ini : "(no file)");
        EXPECT_EQ(o.AutoRename, c.AutoRename) << (c.Ini ? c.Ini : "(no file)");
        EXPECT_EQ(o.Template, c.Template) << (c.Ini ? c.Ini : "(no file)");
    }
}

TEST(Options, SavingKeepsUnknownEntries)
{
    TTestFolder folder;
    fs::create_directories(folder.OptionsFolder());
    TTestFolder::WriteBytes(folder.OptionsFolder() + "options.ini",
                            "; mine\n[Window]\nWidth=800\n[Storage]\nAutoRename=1\nColumns=3\n");
    SaveOptions(TOptions{});
    EXPECT_EQ(TTestFolder::ReadBytes(folder.OptionsFolder() + "options.ini"),
              "; mine\r\n[Window]\r\nWidth=800\r\n\r\n[Storage]\r\nAutoRename=0\r\nColumns=3\r\nPath=\r\n"
              "Template=%SN %N %P %B %O\r\n");
}

TEST(Options, UnreadableFileIsAnError)
{
    TTestFolder folder;
    // A folder standing where options.ini should be makes both load and save throw.
    fs::create_directories(folder.OptionsFolder() + "options.ini");
    TOptions o;
    EXPECT_THROW(LoadOptions(o), TStoreError);
    EXPECT_THROW(SaveOptions(o), TStoreError);
}

TEST(RemoveFolderTree, RemovesEverythingButNeverFollowsLinks)
{
    TTestFolder folder;
    const std::string outside = folder.Path() + "/outside";
    fs::create_directories(outside + "/inner");
    TTestFolder::WriteBytes(outside + "/keep.txt", "keep");
    TTestFolder::WriteBytes(outside + "/inner/keep.txt", "keep");

    const std::string card = folder.MakeCard("card", "[Main]\r\n");
    fs::create_directories(card + "/documents/deep/deeper");
    TTestFolder::WriteBytes(card + "/documents/deep/deeper/a.txt", "a");
    TTestFolder::WriteBytes(card + "/.hidden", "h");
    // The card holds three kinds of link: one to a folder outside the card, one to a file and one
    // to a missing target.
    fs::create_directory_symlink(outside, card + "/documents/link-to-folder");
    fs::create_symlink(outside + "/keep.txt", card + "/link-to-file");
    fs::create_symlink(folder.Path() + "/nothing", card + "/dangling");

    EXPECT_TRUE(RemoveFolderTree(card + "/"));  // a closing separator changes nothing
    // symlink_status is used so that a link left behind would also count as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(card)));
    EXPECT_EQ(TTestFolder::ReadBytes(outside + "/keep.txt"), "keep");
    EXPECT_EQ(TTestFolder::ReadBytes(outside + "/inner/keep.txt"), "keep");

    // A card folder that is itself a link: the link goes, its target stays.
    fs::create_directory_symlink(outside, folder.Storage() + "/linked");
    EXPECT_TRUE(RemoveFolderTree(folder.Storage() + "/linked"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.Storage() + "/linked")));
    EXPECT_EQ(TTestFolder::ReadBytes(outside + "/inner/keep.txt"), "keep");

    // A path that does not exist counts as removed and gives true.
    EXPECT_TRUE(RemoveFolderTree(folder.Storage() + "/never-was"));
}

TEST(RemoveFolderTree, ReportsWhatStays)
{
    TTestFolder folder;
    const std::string card = folder.MakeCard("card");
    TTestFolder::WriteBytes(folder.Storage() + "/file", "x");
    // A regular file is not a folder tree, so it is left in place and the call returns false.
    EXPECT_FALSE(RemoveFolderTree(folder.Storage() + "/file"));  // not a folder: left alone
    EXPECT_EQ(TTestFolder::ReadBytes(folder.Storage() + "/file"), "x");
    if (geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop root";
    fs::create_directories(card + "/locked");
    TTestFolder::WriteBytes(card + "/locked/stays.txt", "s");
    TTestFolder::WriteBytes(card + "/goes.txt", "g");
    // With read and exec rights only, the entries inside "locked" cannot be unlinked. The removal
    // still clears everything else it can, goes.txt included, and then returns false.
    fs::permissions(card + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(RemoveFolderTree(card));
    EXPECT_TRUE(fs::exists(card + "/locked/stays.txt"));
    EXPECT_FALSE(fs::exists(card + "/goes.txt"));
}
