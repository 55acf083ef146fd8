/*
 * Tests the report and site commands through RunKinlore against a two-card storage that SetUp
 * builds: a father and his son, linked both ways, both with a death date. One test writes the
 * rospis listing in each numbering and format, an ancestors page, and a site, checking the
 * reported counts and the files written. The other feeds wrong argument lists. Each must fail with
 * empty output, one line on standard error starting with the program prefix, and no output file.
 */
#include "app/CommandLine.h"
#include "common/CommandRun.h"
#include "common/TestFolder.h"
#include "reports/logic/FamilySite.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/ListText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

// Each test gets its own test folder and storage holding the same two linked cards.
class ReportCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        storage_ = folder_.Storage();
        // The father lists the son as a child and the son names him as father, so the link reads
        // the same from either card.
        Card("father", 1, "", {"son"});
        Card("son", 1, "father", {});
    }
    void Card(const std::string &id, int sex, const std::string &father, const std::vector<std::string> &children)
    {
        // In a void helper, ASSERT_TRUE returns only from Card, so SetUp goes on to the next card
        // after a failure.
        ASSERT_TRUE(CreateCardFolder(storage_, id));
        TPersonRecord r;
        r.Identifier = id;
        r.Surname = "Орлов";
        r.Name = id == "father" ? "Пётр" : "Иван";
        r.Sex = sex;
        r.Father = father;
        // JoinList packs the child identifiers into the card's single Children text; the son gets
        // an empty list.
        r.Children = JoinList(children);
        // Every card gets the same encoded death date, in the year 1900.
        r.Obit = EncodeCardDate(1900, 1, 1);
        SavePerson(storage_, r);
    }
    TTestFolder folder_;
    std::string storage_;
};

TEST_F(ReportCommandTest, WritesEachListingAndTheSite)
{
    // Twelve runs, four numberings times three formats, each to its own file. Requiring more than
    // 100 bytes rules out an empty file.
    for (const char *numbering : {"konovalov", "daboville", "dolgorukov", "henry"})
        for (const char *format : {"odt", "pdf", "html"}) {
            const std::string file = folder_.Path() + "/rospis-" + numbering + "." + format;
            const TRun run = RunKinlore({"--report", "rospis", "--person", "father", "--storage", storage_,
                                         "--numbering", numbering, "--format", format, file});
            EXPECT_EQ(run.Status, 0) << run.Err;
            // Each listing must report two people, the father and the son.
            EXPECT_NE(run.Out.find("человек 2"), std::string::npos) << run.Out;
            EXPECT_GT(std::filesystem::file_size(file), 100u) << file;
        }
    const std::string html = folder_.Path() + "/son.html";
    const TRun ancestors = RunKinlore({"--report", "ancestors", "--person", "son", "--storage", storage_, "--format",
                                       "html", html});
    EXPECT_EQ(ancestors.Status, 0) << ancestors.Err;
    // The son's ancestors page must name his father by surname and name.
    EXPECT_NE(TTestFolder::ReadBytes(html).find("Орлов Пётр"), std::string::npos);

    const std::string site = folder_.Path() + "/site";
    const TRun written = RunKinlore({"--site", site, "--storage", storage_});
    EXPECT_EQ(written.Status, 0) << written.Err;
    EXPECT_NE(written.Out.find("людей 2"), std::string::npos) << written.Out;
    EXPECT_TRUE(std::filesystem::exists(site + "/index.html"));
    // The site folder must get an index page and the mark file named SiteMarkFileName.
    EXPECT_TRUE(std::filesystem::exists(site + "/" + std::string(SiteMarkFileName)));
}

TEST_F(ReportCommandTest, SaysInOneLineWhatIsWrong)
{
    const std::string file = folder_.Path() + "/out.odt";
    // In order: no output file, an unknown report, an unknown person, an unknown numbering, an
    // unknown format, and an output folder that does not exist. Then a site without a storage, and
    // a site inside the storage.
    const std::vector<std::string> failures[] = {
        {"--report", "rospis", "--person", "father", "--storage", storage_},
        {"--report", "table", "--person", "father", "--storage", storage_, file},
        {"--report", "rospis", "--person", "nobody", "--storage", storage_, file},
        {"--report", "rospis", "--person", "father", "--storage", storage_, "--numbering", "roman", file},
        {"--report", "rospis", "--person", "father", "--storage", storage_, "--format", "doc", file},
        {"--report", "rospis", "--person", "father", "--storage", storage_, folder_.Path() + "/no/such/out.odt"},
        {"--site", folder_.Path() + "/site"},
        {"--site", storage_ + "/site", "--storage", storage_},
    };
    for (const auto &args : failures) {
        const TRun failed = RunKinlore(args);
        // value_or(0) makes a run that ended with no status fail this check, just as status 0
        // would.
        EXPECT_NE(failed.Status.value_or(0), 0) << args[1];
        EXPECT_EQ(failed.Out, "");
        EXPECT_EQ(std::count(failed.Err.begin(), failed.Err.end(), '\n'), 1) << failed.Err;
        // rfind from position 0 only tests whether the message starts with the prefix.
        EXPECT_EQ(failed.Err.rfind("kinlore: ", 0), 0u) << failed.Err;
    }
    // None of the failing report runs may leave out.odt behind.
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
