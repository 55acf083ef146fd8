/*
 * Checks the static family site that WriteFamilySite writes: pages are well formed and link only
 * inside the site folder. Living people's pages show no name or date, and IsLiving decides who is
 * living from the person's dates, events and family. Other tests cover a browser's search and
 * links, and the refusal to overwrite a folder that is not a site. RoyalSite imports the large
 * tree once, writes its site for year 2026, and keeps the report and the people list in static
 * members that its tests only read. PageOf maps a card to its page by its position in that list,
 * and TagFault checks tag nesting on each page.
 */
#include "reports/logic/FamilySite.h"

#include "common/Royal92.h"
#include "common/ProgramOutput.h"
#include "common/TestFolder.h"
#include "gedcom/GedcomImport.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/DateValue.h"
#include "store/StoreError.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every tag opened is closed in order (void elements aside): the pages are
// written by hand, and a browser would hide a slip.
std::string TagFault(const std::string &html)
{
    // Void elements never get a closing tag, so they are skipped rather than pushed.
    static const std::set<std::string> voids{"meta", "link", "br", "img", "input"};
    std::vector<std::string> open;
    // Group 1 is the slash of a closing tag and group 2 the name; the doctype does not match,
    // since '!' cannot start a name.
    const std::regex tag(R"(<(/?)([a-zA-Z0-9]+)[^>]*>)");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[2];
        if (voids.count(name))
            continue;
        // An opening tag is pushed, and a closing tag must match the innermost open one, or the
        // first mismatch is returned. For example, "<p><b></p>" gives "</p> closes <b>".
        if ((*it)[1].length() == 0) {
            open.push_back(name);
        } else if (open.empty() || open.back() != name) {
            return "</" + name + "> closes " + (open.empty() ? std::string("nothing") : "<" + open.back() + ">");
        } else {
            open.pop_back();
        }
    }
    // An empty result means every tag was closed; otherwise the innermost tag still open is named.
    return open.empty() ? std::string() : "<" + open.back() + "> left open";
}

// The royal houses' site, written once for every case.
class RoyalSite : public ::testing::Test {
protected:
    // The people list is read from the same storage, and its order matches the site's page
    // numbers.
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<TTestFolder>();
        ImportRoyal92(folder_->Storage());
        site_ = folder_->Path() + "/site";
        TSiteOptions siteOptions;
        siteOptions.Year = 2026;
        report_ = WriteFamilySite(folder_->Storage(), site_, siteOptions);
        people_ = ReadReportPeople(folder_->Storage());
    }
    static void TearDownTestSuite() { folder_.reset(); }

    // The page of a card: the site numbers people as the storage lists them.
    static std::string PageOf(const std::string &identifier)
    {
        // Page numbers start at 1, so the first person read owns p/1.html; an unknown identifier
        // gives an empty string.
        for (std::size_t i = 0; i < people_.size(); ++i)
            if (people_[i].Record.Identifier == identifier)
                return "p/" + std::to_string(i + 1) + ".html";
        return {};
    }

    static std::unique_ptr<TTestFolder> folder_;
    static std::string site_;
    static TSiteReport report_;
    static std::vector<TReportPerson> people_;
};

std::unique_ptr<TTestFolder> RoyalSite::folder_;
std::string RoyalSite::site_;
TSiteReport RoyalSite::report_;
std::vector<TReportPerson> RoyalSite::people_;

TEST_F(RoyalSite, EveryPageIsWellFormedAndRefersOnlyInsideTheFolder)
{
    // 3010 is the number of people in the imported tree.
    EXPECT_EQ(report_.People, 3010u);
    EXPECT_GT(report_.Living, 0u);
    EXPECT_GT(report_.Surnames, 100u);
    // The root is made canonical so that resolved targets can be compared with it as a prefix.
    const fs::path root = fs::canonical(site_);
    const std::regex reference(R"re((?:href|src)="([^"]*)")re");
    std::size_t pages = 0;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".html")
            continue;
        ++pages;
        const std::string html = TTestFolder::ReadBytes(entry.path().string());
        ASSERT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u)
            << entry.path();
        ASSERT_EQ(TagFault(html), "") << entry.path();
        for (auto it = std::sregex_iterator(html.begin(), html.end(), reference); it != std::sregex_iterator(); ++it) {
            std::string target = (*it)[1];
            // Query and fragment are cut off. The rest must be a relative path with no scheme and
            // no leading '/', and it must resolve inside the root and exist.
            target = target.substr(0, target.find_first_of("?#"));
            if (target.empty())
                continue;  // a place on the page itself
            ASSERT_EQ(target.find(':'), std::string::npos) << entry.path() << ": " << target;
            ASSERT_NE(target[0], '/') << entry.path() << ": " << target;
            // weakly_canonical folds ".." even in a path that does not exist, so a link climbing
            // out of the site fails the prefix check. The added '/' keeps a sibling folder such as
            // "site2" from passing.
            const fs::path resolved = fs::weakly_canonical(entry.path().parent_path() / target);
            ASSERT_EQ(resolved.string().rfind(root.string() + "/", 0), 0u) << entry.path() << ": " << target;
            ASSERT_TRUE(fs::exists(resolved)) << entry.path() << ": " << target;
        }
    }
    // Besides one page per person the site has the index and other pages, so the count must exceed
    // the number of people.
    EXPECT_GT(pages, 3010u);
}

TEST_F(RoyalSite, LivingPeoplesPagesHoldNoDateNorName)
{
    std::size_t living = 0;
    // Any whole four-digit number from 1000 to 2099 counts as a year.
    const std::regex year(R"(\b1[0-9]{3}\b|\b20[0-9]{2}\b)");
    for (std::size_t i = 0; i < people_.size(); ++i) {
        const std::string page = TTestFolder::ReadBytes(site_ + "/p/" + std::to_string(i + 1) + ".html");
        const bool shownLiving = page.find("<h1>Живущий</h1>") != std::string::npos;
        const TPersonRecord &record = people_[i].Record;
        // An unknown birth counts as 0. A known death forbids the living page, and a known birth
        // after 1926, within 100 years of 2026, requires it. Everyone else may go either way and
        // is checked only if shown living.
        const int born = IsUnknownDate(BirthValue(record)) ? 0 : TrueStartYear(BirthValue(record));
        if (!IsUnknownDate(DeathValue(record))) {
            EXPECT_FALSE(shownLiving) << record.Identifier;
        } else if (born > 1926) {
            EXPECT_TRUE(shownLiving) << record.Identifier;
        }
        if (!shownLiving)
            continue;
        ++living;
        EXPECT_NE(page.find("<title>Живущий</title>"), std::string::npos) << record.Identifier;
        // The text only: links name pages by number.
        const std::string html = std::regex_replace(page, std::regex(R"re("[^"]*")re"), "\"\"");
        std::smatch date;
        EXPECT_FALSE(std::regex_search(html, date, year))
            << record.Identifier << ": " << html.substr(std::size_t(std::max<long>(0, date.position() - 80)), 120);
    }
    // The number of living pages must equal what the writer reported.
    EXPECT_EQ(living, report_.Living);
    EXPECT_GT(living, 0u);
}

TEST(FamilySite, WhoIsLiving)
{
    // Builds a person with dates on 1 January; 0 leaves a date unknown.
    const auto record = [](int born, int died, int sex = 1) {
        TPersonRecord r;
        r.Sex = sex;
        if (born)
            r.Birthday = EncodeCardDate(unsigned(born), 1, 1);
        if (died)
            r.Obit = EncodeCardDate(unsigned(died), 1, 1);
        return r;
    };
    const TPersonRecord oldChild = record(1900, 0), youngChild = record(1990, 0), oldMother = record(1850, 0, 2),
                        lateMother = record(1880, 0, 2), oldFather = record(1840, 0), lateFather = record(1850, 0), deadParent = record(1880, 1920);
    struct TCase {
        const char *Name;
        int Born, Died;
        TLivingFamily Family;
        bool Living;
    };
    // As the case names show, a family's first list holds the person's parents and its second the
    // children. A parent's birth year bounds the person's own, as with a father born 1840, and a
    // long-dead parent or an old child makes the person dead.
    const std::vector<TCase> cases{
        {"born 90 years ago", 1936, 0, {}, true},
        {"born 101 years ago", 1925, 0, {}, false},
        {"dead", 1990, 2000, {}, false},
        {"unknown birth, nothing else known", 0, 0, {}, true},
        {"a child born long ago", 0, 0, {{}, {&youngChild, &oldChild}}, false},
        {"only a young child", 0, 0, {{}, {&youngChild}}, true},
        {"a mother too old for a later child", 0, 0, {{&oldMother}, {}}, false},
        {"a mother who may have had a child later", 0, 0, {{&lateMother}, {}}, true},
        {"a father born 1840, too old for a child after 1926", 0, 0, {{&oldFather}, {}}, false},
        {"a father born 1850 may have had a child in 1927", 0, 0, {{&lateFather}, {}}, true},
        {"a parent dead before", 0, 0, {{&deadParent}, {}}, false},
        {"own birth known wins over the family", 1990, 0, {{&deadParent}, {}}, true},
    };
    for (const TCase &c : cases) {
        TReportPerson person;
        person.Record = record(c.Born, c.Died);
        // Years are counted from 2026 with a limit of 100: a birth in 1936 is living, one in 1925
        // is not. With no dates and no family the person is taken as living.
        EXPECT_EQ(IsLiving(person, 2026, 100, c.Family), c.Living) << c.Name;
    }
    TReportPerson buried;
    // A burial event alone, with no dates at all, makes the person not living.
    buried.Details.Events.push_back(TEvent{});
    buried.Details.Events.back().Kind = TEventKind::Burial;
    EXPECT_FALSE(IsLiving(buried, 2026));
}

// Headless Chromium opens the pages as a relative would: the index's search
// finds Queen Victoria, her page links to her father's.
TEST_F(RoyalSite, ABrowserSearchesAndFollowsTheLinks)
{
    // A fresh profile folder keeps the browser's state apart between runs.
    TTestFolder profile;
    // --virtual-time-budget gives the page's script time to run before --dump-dom prints the
    // resulting DOM.
    const std::string browser =
        "chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update "
        "--disable-sync --no-first-run --virtual-time-budget=10000 --user-data-dir='" +
        profile.Path() + "/profile' --dump-dom ";
    const auto open = [&](const std::string &page) {
        // Standard error is discarded so that only the DOM is returned.
        return ProgramOutput(browser + "'file://" + fs::canonical(site_).string() + "/" + page + "' 2>/dev/null");
    };

    const std::string victoria = PageOf("I1");
    ASSERT_FALSE(victoria.empty());
    // The results list is made by the page's script: its items are in the DOM only when it ran.
    const std::string found = open("index.html?q=victoria%20hanover");
    // The person's page must be the first item of the results list.
    ASSERT_NE(found.find("<ul id=\"results\"><li><a href=\"" + victoria + "\">"), std::string::npos) << found;

    const std::string page = open(victoria);
    ASSERT_NE(page.find("<h1>Hanover Victoria</h1>"), std::string::npos) << page;
    std::smatch father;
    // Person pages link one level up, so the father's link reads ../p/N.html; the captured path is
    // compared with the page PageOf gives the father's card.
    ASSERT_TRUE(std::regex_search(page, father, std::regex(R"re(Отец: <a href="\.\./(p/[0-9]+\.html)">)re"))) << page;
    EXPECT_EQ(father[1].str(), PageOf(LoadPerson("I1", folder_->Storage()).Father));
    const std::string fatherPage = open(father[1].str());
    EXPECT_NE(fatherPage.find("<h1>Hanover Edward Augustus</h1>"), std::string::npos) << fatherPage;
}

TEST(FamilySite, AFolderThatIsNotASiteIsNeverReplaced)
{
    TTestFolder folder;
    std::vector<TReportPerson> people(1);
    TSiteOptions everyone;
    everyone.LivingInFull = true;
    people[0].Record.Identifier = "a";
    people[0].Record.Surname = "Петров";
    const std::string site = folder.Path() + "/site";
    fs::create_directories(site);
    TTestFolder::WriteBytes(site + "/letter.txt", "письмо");
    // A non-empty folder that holds no site is refused with TStoreError and keeps its file; a
    // target inside the storage folder is refused as well.
    EXPECT_THROW(WriteFamilySite(people, site), TStoreError);
    EXPECT_EQ(TTestFolder::ReadBytes(site + "/letter.txt"), "письмо");
    EXPECT_THROW(WriteFamilySite(folder.Storage(), folder.Storage() + "/site"), TStoreError);

    // An empty folder takes a site; a site is replaced by the next one, whole.
    fs::remove(site + "/letter.txt");
    // An empty folder is accepted, and writing again over that site replaces its pages.
    WriteFamilySite(people, site, everyone);
    EXPECT_TRUE(fs::exists(site + "/p/1.html"));
    people[0].Record.Surname = "Сидоров";
    WriteFamilySite(people, site, everyone);
    EXPECT_NE(TTestFolder::ReadBytes(site + "/p/1.html").find("Сидоров"), std::string::npos);
    // Nothing is left beside it.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(folder.Path()))
        ++entries;
    // The test folder must hold only data, storage and site, so nothing else was left beside the
    // site.
    EXPECT_EQ(entries, 3u);  // data, storage, site
}

}  // namespace
