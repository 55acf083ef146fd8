#include "app/ExportCommand.h"
#include "common/TestFolder.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

struct TRun {
    int Status = 0;
    std::string Out, Err;
};

TRun RunCommand(const std::vector<std::string> &args)
{
    std::FILE *out = std::tmpfile(), *err = std::tmpfile();
    TRun run;
    run.Status = RunExportCommand(args, out, err);
    for (auto [file, text] : {std::pair{out, &run.Out}, std::pair{err, &run.Err}}) {
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;)
            text->push_back(char(c));
        std::fclose(file);
    }
    return run;
}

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

    EXPECT_TRUE(IsExportCommand({"--storage", storage, "--export", file}));
    EXPECT_FALSE(IsExportCommand({"--storage", storage}));
    for (const char *format : {"5.5.1", "7", "gdz"}) {
        const TRun ok = RunCommand({"--export", file, "--storage", storage, "--format", format});
        EXPECT_EQ(ok.Status, 0) << ok.Err;
        EXPECT_EQ(ok.Err, "");
        EXPECT_NE(ok.Out.find("людей 1"), std::string::npos) << ok.Out;
    }
    EXPECT_EQ(TTestFolder::ReadBytes(file).rfind("PK", 0), 0u) << "the last run wrote a GEDZIP archive";
    EXPECT_EQ(RunCommand({"--export", file, "--storage", storage}).Status, 0);
    EXPECT_NE(TTestFolder::ReadBytes(file).find("2 VERS 5.5.1"), std::string::npos);

    const std::vector<std::string> failures[] = {
        {"--export", file, "--storage", folder.Path() + "/missing"},
        {"--export", folder.Path() + "/no/such/folder.ged", "--storage", storage},
        {"--export", file, "--storage", storage, "--format", "6"},
        {"--export", file},
        {"--export", file, "--storage"},
        {"--export", file, "--storage", storage, "--verbose"},
    };
    for (const auto &args : failures) {
        const TRun failed = RunCommand(args);
        EXPECT_NE(failed.Status, 0);
        EXPECT_EQ(failed.Out, "");
        EXPECT_EQ(std::count(failed.Err.begin(), failed.Err.end(), '\n'), 1) << failed.Err;
        EXPECT_EQ(failed.Err.rfind("kinlore: ", 0), 0u) << failed.Err;
    }
}

}  // namespace
