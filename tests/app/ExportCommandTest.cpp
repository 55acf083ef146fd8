/*
 * Runs the command line with --export and checks the results. A good run writes the file in the
 * chosen format and prints the number of people. Every failure prints nothing to standard output
 * and one line starting "kinlore: " to standard error. The second test injects a store fault at
 * successive steps until a save leaves its journal behind. It then checks that the export refuses
 * while the journal cannot be finished, and otherwise finishes the save before exporting.
 */
#include "app/CommandLine.h"
#include "common/CommandRun.h"
#include "common/TestFolder.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/FaultInjection.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>

namespace {

TEST(ExportCommandTest, WritesTheFileOrSaysInOneLineWhatIsWrong)
{
    TTestFolder folder;
    const std::string storage = folder.Storage();
    TPersonRecord r;
    r.Identifier = "a";
    r.Name = "Анна";
    ASSERT_TRUE(CreateCardFolder(storage, "a"));
    SavePerson(storage, r);
    const std::string file = folder.Path() + "/out.ged";

    // The command is named anywhere among its options; without it the window starts.
    EXPECT_EQ(RunKinlore({"--storage", storage, "--export", file}).Status, 0);
    EXPECT_FALSE(RunKinlore({"--storage", storage}).Status);
    // Each format name is accepted. The last one, "gdz", leaves a GEDZIP file, which is a zip
    // archive starting with "PK".
    for (const char *format : {"5.5.1", "7", "gdz"}) {
        const TRun ok = RunKinlore({"--export", file, "--storage", storage, "--format", format});
        EXPECT_EQ(ok.Status, 0) << ok.Err;
        EXPECT_EQ(ok.Err, "");
        EXPECT_NE(ok.Out.find("людей 1"), std::string::npos) << ok.Out;
    }
    EXPECT_EQ(TTestFolder::ReadBytes(file).rfind("PK", 0), 0u) << "the last run wrote a GEDZIP archive";
    // Without --format the file is written as GEDCOM 5.5.1, as its version line shows.
    EXPECT_EQ(RunKinlore({"--export", file, "--storage", storage}).Status, 0);
    EXPECT_NE(TTestFolder::ReadBytes(file).find("2 VERS 5.5.1"), std::string::npos);

    // Each of these runs must fail. The cases are: a missing storage folder, a missing output
    // folder, an unknown format, no --storage, --storage without a value, and an unknown option.
    const std::vector<std::string> failures[] = {
        {"--export", file, "--storage", folder.Path() + "/missing"},
        {"--export", folder.Path() + "/no/such/folder.ged", "--storage", storage},
        {"--export", file, "--storage", storage, "--format", "6"},
        {"--export", file},
        {"--export", file, "--storage"},
        {"--export", file, "--storage", storage, "--verbose"},
    };
    for (const auto &args : failures) {
        const TRun failed = RunKinlore(args);
        EXPECT_NE(failed.Status, 0);
        EXPECT_EQ(failed.Out, "");
        // Exactly one newline in the error output means a one-line message.
        EXPECT_EQ(std::count(failed.Err.begin(), failed.Err.end(), '\n'), 1) << failed.Err;
        EXPECT_EQ(failed.Err.rfind("kinlore: ", 0), 0u) << failed.Err;
    }
}

}  // namespace

// A save cut short leaves its journal: the export finishes it first, or, when
// that cannot be done, exports nothing and says why.
TEST(ExportCommandTest, APendingSaveIsFinishedFirst)
{
    TTestFolder folder;
    const std::string storage = folder.Storage();
    for (const char *id : {"a", "b"}) {
        ASSERT_TRUE(CreateCardFolder(storage, id));
        TPersonRecord r;
        r.Identifier = id;
        r.Sex = id[0] == 'a' ? 1 : 2;
        SavePerson(storage, r);
    }
    // The lambda looks in JournalFolder for any file with the ".journal" extension. A folder that
    // cannot be read counts as having none.
    const auto journalLeft = [] {
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(JournalFolder(), ec))
            if (entry.path().extension() == ".journal")
                return true;
        return false;
    };
    // The save of "a" marrying "b", failed where it leaves its journal.
    TPersonRecord a = LoadPerson("a", storage), married = a;
    married.Spouses = "b\r\n";
    const std::string before[] = {TTestFolder::ReadBytes(storage + "/a/person.ini"),
                                  TTestFolder::ReadBytes(storage + "/b/person.ini")};
    // Arms a fault at step 1, 2, 3 and so on of the commit until one attempt stops with the
    // journal left behind. The cap of 100 ends the loop if no step ever leaves one.
    for (int step = 1; !journalLeft() && step < 100; ++step) {
        ArmStoreFault(step, EIO);
        try {
            CommitChange(storage, PlanCardSave(storage, a, married, nullptr).Change);
        } catch (const TStoreError &) {
        }
        DisarmStoreFault();
        // After a try that left no journal, both card files are restored, so the next step starts
        // from the same unmarried cards.
        if (!journalLeft()) {  // as before, for the next try
            TTestFolder::WriteBytes(storage + "/a/person.ini", before[0]);
            TTestFolder::WriteBytes(storage + "/b/person.ini", before[1]);
        }
    }
    ASSERT_TRUE(journalLeft());

    const std::string file = folder.Path() + "/out.ged";
    // With a fault at the first store step the pending save cannot be finished. The export must
    // then end with status 1 and write no file.
    ArmStoreFault(1, EIO);
    const TRun refused = RunKinlore({"--export", file, "--storage", storage});
    DisarmStoreFault();
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Err.find("Экспорт не сделан"), std::string::npos) << refused.Err;
    EXPECT_FALSE(std::filesystem::exists(file));

    // With no fault the pending save is finished first. The journal is gone, each card names the
    // other as spouse, and the file holds a family with a husband.
    const TRun done = RunKinlore({"--export", file, "--storage", storage});
    EXPECT_EQ(done.Status, 0) << done.Err;
    EXPECT_FALSE(journalLeft());
    EXPECT_EQ(LoadPerson("a", storage).Spouses, "b\r\n");
    EXPECT_EQ(LoadPerson("b", storage).Spouses, "a\r\n");
    EXPECT_NE(TTestFolder::ReadBytes(file).find("1 HUSB @"), std::string::npos);
}
