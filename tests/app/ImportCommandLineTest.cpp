/*
 * Runs the command-line import end to end through RunKinlore. A small GEDCOM file with two people,
 * one of them with a date the card can keep only as text, is imported into a storage folder that
 * does not exist yet. The test then checks the printed counts and the card folders written. Next
 * it feeds argument lists that must fail, and for each it requires the expected status, empty
 * standard output, exactly one line on standard error, and no folder left behind. Last, runs with
 * no command, or with only the window toolkit's platform options, must go on to the window.
 */
#include "app/CommandLine.h"
#include "common/CommandRun.h"

#include "common/TestFolder.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/Options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Two INDI records, so the report must say two people; the B.C. birth date is the one counted
// among dates kept only as text.
const char *const File = "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Иван /Иванов/\n1 BIRT\n2 DATE 44 B.C.\n"
                         "0 @I2@ INDI\n1 NAME Анна /Иванова/\n0 TRLR\n";

TEST(ImportCommandLineTest, ImportMakesTheStorageAndReports)
{
    TTestFolder folder;
    const std::string file = folder.Path() + "/family.ged";
    TTestFolder::WriteBytes(file, File);
    // The template puts the surname before the name, so the card folders checked below are named
    // surname first, as with «Иванов Иван» and «Иванова Анна».
    TOptions options;
    options.Template = "%SN %N";
    SaveOptions(options);

    // Two levels below the test folder and neither exists, so the import must make the whole path.
    const std::string storage = folder.Path() + "/new/storage";
    const TRun done = RunKinlore({"--import", file, "--storage=" + storage});
    EXPECT_EQ(done.Status, 0);
    EXPECT_EQ(done.Err, "");
    EXPECT_NE(done.Out.find("Людей: 2\n"), std::string::npos) << done.Out;
    EXPECT_NE(done.Out.find("Дат, которые карточка хранит только как текст: 1\n"), std::string::npos);
    EXPECT_EQ(LoadPerson("Иванов Иван", storage).Name, "Иван");
    EXPECT_TRUE(fs::exists(storage + "/Иванова Анна/person.ini"));

    // Failures: one line, a status that says so, nothing changed.
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Line;  // empty: any one line
    };
    // Status 1 is for a command that could not be carried out, status 2 for a wrong command line.
    // The first case reuses the storage just filled, so it must fail on a folder that is not
    // empty. The second names a source file that does not exist, and its message is not fixed.
    const TCase failures[] = {
        {{"--import", file, "--storage", storage}, 1,
         "kinlore: Папка «" + storage + "» не пуста: импорт делается только в новую или пустую папку.\n"},
        {{"--import", folder.Path() + "/none.ged", "--storage", folder.Path() + "/other"}, 1, ""},
        {{"--storage", storage, "--import"}, 2, "kinlore: нужно указать файл и папку: kinlore --import ФАЙЛ --storage ПАПКА\n"},
        {{"--import", file}, 2, "kinlore: нужно указать файл и папку: kinlore --import ФАЙЛ --storage ПАПКА\n"},
        // An option the command does not take, or no command does: its usage.
        {{"--import", file, "--storage", folder.Path() + "/other", "--format", "7"}, 2,
         "kinlore: неизвестный параметр \"--format\"; ожидается kinlore --import ФАЙЛ --storage ПАПКА "
         "[--code-page CP1252]\n"},
        {{"--storage", folder.Path() + "/other", "--verbose"}, 2,
         "kinlore: неизвестный параметр \"--verbose\"; параметры программы: kinlore --help\n"},
    };
    for (const TCase &c : failures) {
        const TRun failed = RunKinlore(c.Args);
        EXPECT_EQ(failed.Status, c.Status) << failed.Err;
        EXPECT_EQ(failed.Out, "");
        // Counting the newlines keeps every message to exactly one line.
        EXPECT_EQ(std::count(failed.Err.begin(), failed.Err.end(), '\n'), 1) << failed.Err;
        if (!c.Line.empty()) {
            EXPECT_EQ(failed.Err, c.Line);
        }
    }
    // No failed run made the /other folder, and the rejected second import added no card: the
    // storage still holds its two.
    EXPECT_FALSE(fs::exists(folder.Path() + "/other"));
    EXPECT_EQ(ListCardFolders(storage).size(), 2u);

    // No command: the window starts.
    EXPECT_FALSE(RunKinlore({}).Status);
    // The toolkit's own platform options, given with one dash or with two, must not be taken as
    // unknown parameters of a command.
    EXPECT_FALSE(RunKinlore({"-platform", "offscreen"}).Status);
    EXPECT_FALSE(RunKinlore({"--platform", "offscreen", "--reverse"}).Status);
}

}  // namespace
