#include "store/Leftovers.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Records the path in a child process that then dies without cleaning up,
// as a killed program does.
void LeaveBehind(TLeftoverKind kind, const std::string &path)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        new TLeftoverGuard(kind, path);  // never destroyed
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
}

}  // namespace

TEST(Leftovers, WhatADeadProgramLeftGoesAndNothingElse)
{
    TTestFolder folder;
    const std::string root = folder.Path();
    const struct {
        TLeftoverKind Kind;
        std::string Path;
        bool Removed;
    } cases[] = {
        {TLeftoverKind::HiddenFolder, root + "/.family.import-ab12cd", true},
        {TLeftoverKind::HiddenFile, root + "/.family.ged.123-4-5.tmp", true},
        {TLeftoverKind::NewCard, root + "/storage/250101-120000", true},
        // Saved from another window meanwhile: a card, not a leftover.
        {TLeftoverKind::NewCard, root + "/storage/250101-120001", false},
        // Only hidden work is ever removed, whatever a record says.
        {TLeftoverKind::HiddenFolder, root + "/storage", false},
        {TLeftoverKind::HiddenFile, root + "/plain.txt", false},
    };
    fs::create_directories(root + "/.family.import-ab12cd/card");
    TTestFolder::WriteBytes(root + "/.family.import-ab12cd/card/person.ini", "[Main]\r\n");
    TTestFolder::WriteBytes(root + "/.family.ged.123-4-5.tmp", "half");
    TTestFolder::WriteBytes(root + "/.family.ged.123-4-5.tmp.x7Yz", "the zip writer's own");
    folder.MakeCard("250101-120000");
    TTestFolder::WriteBytes(root + "/storage/250101-120000/photo.jpg", "photo");
    folder.MakeCard("250101-120001", "[Main]\r\n");
    TTestFolder::WriteBytes(root + "/plain.txt", "plain");
    for (const auto &c : cases)
        LeaveBehind(c.Kind, c.Path);

    // A program still at work keeps its work.
    fs::create_directories(root + "/.other.import-ef34gh");
    const TLeftoverGuard alive(TLeftoverKind::HiddenFolder, root + "/.other.import-ef34gh");

    EXPECT_EQ(RemoveLeftovers(), 3u);
    for (const auto &c : cases)
        EXPECT_EQ(fs::exists(c.Path), !c.Removed) << c.Path;
    EXPECT_FALSE(fs::exists(root + "/.family.ged.123-4-5.tmp.x7Yz"));
    EXPECT_TRUE(fs::exists(root + "/.other.import-ef34gh"));
    // The records went with their leftovers: a second run finds nothing.
    EXPECT_EQ(RemoveLeftovers(), 0u);
    EXPECT_TRUE(fs::exists(root + "/.other.import-ef34gh"));
}
