/*
 * Tests TStorageScan, which reads each named card folder of a storage and hands one TScannedCard
 * per card to a callback, possibly from several worker threads at once. TScanOptions choose the
 * thread count, whether a listing of the card's other files is taken, and a progress callback
 * whose false answer stops the scan. Run returns true when every card was handed over and false
 * when the scan was stopped. An exception thrown by the callback leaves Run.
 */
#include "store/StorageScan.h"

#include "common/TestFolder.h"
#include "store/CardFolders.h"
#include "store/StoreError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

TEST(StorageScanTest, EveryCardOnceWhateverTheThreads)
{
    TTestFolder folder;
    // More cards than one thread takes at a time, one of them unreadable.
    constexpr int Cards = 600;
    for (int i = 0; i < Cards; ++i)
        folder.MakeCard("card " + std::to_string(i), ("[Main]\nName=N" + std::to_string(i) + "\n").c_str());
    // An extra ini file beside person.ini makes card 7's listing not clean. Card 9's person.ini is
    // replaced by a folder, so reading it fails.
    TTestFolder::WriteBytes(folder.Storage() + "/card 7/person.sync-conflict-20240101-120000-ABCDEFG.ini", "");
    fs::remove(folder.Storage() + "/card 9/person.ini");
    fs::create_directory(folder.Storage() + "/card 9/person.ini");
    const std::vector<std::string> names = ListCardFolders(folder.Storage());
    // Card 9 is still listed, because its folder exists.
    ASSERT_EQ(names.size(), std::size_t(Cards));

    for (unsigned threads : {1u, 3u}) {
        for (bool listing : {false, true}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, listing " << listing);
            TScanOptions options;
            options.Threads = threads;
            options.Listing = listing;
            options.Memo = false;
            TStorageScan scan(folder.Storage(), names, std::move(options));
            EXPECT_EQ(scan.Threads(), threads);
            std::mutex lock;
            std::vector<int> seen(names.size());
            // The callback can run on several threads at once, so the lock guards both the seen
            // counts and the expectations. Index is the card's position in names, and Worker is
            // below the thread count.
            const bool whole = scan.Run([&](TScannedCard &card) {
                const std::lock_guard guard(lock);
                ++seen[card.Index];
                EXPECT_LT(card.Worker, threads);
                EXPECT_EQ(card.Name(), names[card.Index]);
                EXPECT_EQ(card.Record.Identifier, card.Name());
                EXPECT_EQ(card.Listed, listing);
                if (card.Name() == "card 9") {
                    // A card that cannot be read is still handed over rather than ending the scan.
                    // Error names person.ini, Failure holds the TStoreError, and the Name stays
                    // empty while the Identifier is set.
                    EXPECT_NE(card.Error.find("person.ini"), std::string::npos) << card.Error;
                    EXPECT_THROW(std::rethrow_exception(card.Failure), TStoreError);
                    EXPECT_TRUE(card.Record.Name.empty());
                } else {
                    EXPECT_EQ(card.Error, "");
                    // For "card 12", substr(5) gives "12", so the expected name is "N12".
                    EXPECT_EQ(card.Record.Name, "N" + card.Name().substr(5));
                }
                EXPECT_EQ(card.Listed && !card.Listing.Clean(), listing && card.Name() == "card 7");
            });
            EXPECT_TRUE(whole);
            // Each index must have been handed over exactly once.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), Cards);
        }
    }
}

TEST(StorageScanTest, StopAndFailureEndTheScan)
{
    TTestFolder folder;
    for (int i = 0; i < 600; ++i)
        folder.MakeCard("c" + std::to_string(i), "[Main]\n");
    const std::vector<std::string> names = ListCardFolders(folder.Storage());
    for (unsigned threads : {1u, 2u}) {
        TScanOptions options;
        options.Threads = threads;
        std::size_t told = 0;
        // Progress answers false on its first call, so the scan stops early, and told keeps the
        // last count it was given.
        options.Progress = [&](std::size_t done, std::size_t total) {
            EXPECT_EQ(total, names.size());
            told = done;
            return false;
        };
        TStorageScan scan(folder.Storage(), names, std::move(options));
        std::atomic<std::size_t> given{0};
        EXPECT_FALSE(scan.Run([&](TScannedCard &) { ++given; }));
        EXPECT_GT(told, 0u);
        if (threads == 1) {  // several threads may each have taken their last cards already
            EXPECT_LT(given.load(), names.size());
        }

        TScanOptions plain;
        plain.Threads = threads;
        TStorageScan failing(folder.Storage(), names, std::move(plain));
        // A callback that throws at index 300 makes Run throw the same exception type.
        EXPECT_THROW(failing.Run([](TScannedCard &card) {
            if (card.Index == 300)
                throw std::runtime_error("stop");
        }),
                     std::runtime_error);
    }
}

// The card's other files, reached the same way with and without a listing,
// and through a card folder that is a link inside the storage folder.
TEST(StorageScanTest, CardFilesAreRegularFilesOfTheCardFolderOnly)
{
    TTestFolder folder;
    const std::string card = folder.MakeCard("card", "[Main]\nName=A\n");
    TTestFolder::WriteBytes(card + "/biography.txt", "life");
    TTestFolder::WriteBytes(card + "/details.txt", "events");
    TTestFolder::WriteBytes(folder.Path() + "/secret.txt", "outside");
    fs::create_symlink(folder.Path() + "/secret.txt", card + "/linked.txt");
    fs::create_directory(card + "/folder.txt");
    fs::create_directories(card + "/documents/inner");
    TTestFolder::WriteBytes(card + "/documents/b.pdf", "b");
    TTestFolder::WriteBytes(card + "/documents/a.jpg", "a");
    fs::create_symlink(folder.Path() + "/secret.txt", card + "/documents/c.txt");
    // "alias" is a relative link to "card" inside the storage folder, so it is listed as a second
    // name and reads the same card, "A".
    fs::create_directory_symlink("card", folder.Storage() + "/alias");
    const std::vector<std::string> names = ListCardFolders(folder.Storage());
    ASSERT_EQ(names.size(), 2u);

    for (bool listing : {false, true}) {
        TScanOptions options;
        options.Listing = listing;
        options.Memo = false;
        TStorageScan scan(folder.Storage(), names, std::move(options));
        scan.Run([&](TScannedCard &scanned) {
            SCOPED_TRACE(scanned.Name() + (listing ? " listed" : ""));
            EXPECT_EQ(scanned.Record.Name, "A");
            EXPECT_EQ(scanned.Listed && scanned.Listing.Biography && scanned.Listing.Documents, listing);
            std::string text = "old";
            // ReadFile replaces the text's contents. A missing file, a link to a file outside the
            // card and a folder all return false and leave the text empty.
            EXPECT_TRUE(scanned.ReadFile("details.txt", text));
            EXPECT_EQ(text, "events");
            EXPECT_TRUE(scanned.ReadFile("biography.txt", text));
            EXPECT_EQ(text, "life");
            for (const char *none : {"missing.txt", "linked.txt", "folder.txt"}) {
                EXPECT_FALSE(scanned.ReadFile(none, text)) << none;
                EXPECT_EQ(text, "");
            }
            std::vector<std::string> documents{"old"};
            // ListDocuments replaces the vector with the sorted names of the regular files in
            // "documents", leaving out the inner folder and the link.
            scanned.ListDocuments(documents);
            EXPECT_EQ(documents, (std::vector<std::string>{"a.jpg", "b.pdf"}));
        });
    }
}

}  // namespace
