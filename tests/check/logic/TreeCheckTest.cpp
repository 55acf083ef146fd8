/*
 * Runs CheckTree over small storages built from tables and over an imported tree. It checks each
 * finding's kind, the cards it names, whether it offers a repair, and what ApplyRepair then
 * writes. TCase rows describe cards, empty files and detail events. MakeStorage writes them, and
 * the main test compares the sorted findings with the row, then applies the first finding's repair
 * when the row says what a field must hold afterwards. Further tests cover unreadable or empty
 * person.ini files, list entries a read leaves out, finding text, stale repairs, the folder memo,
 * cancellation, thresholds, grouped report text, and faults planted into an imported tree.
 */
#include "check/logic/TreeCheck.h"

#include "store/FolderMemo.h"
#include "store/CardFolderRead.h"

#include "gedcom/GedcomImport.h"
#include "common/Royal92.h"
#include "common/TestFolder.h"
#include "store/CardDetails.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/Clock.h"
#include "store/DateValue.h"
#include "store/FileIO.h"
#include "store/Links.h"
#include "store/ListText.h"
#include "store/StoreError.h"

#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// One card of a small storage: the record's fields by name.
struct TCardSpec {
    // The defaults give an unlinked card of unknown sex with all-zero dates, so table rows spell
    // out only what a case needs.
    TCardSpec(std::string id, int sex = 0, std::string father = "", std::string mother = "",
              std::string children = "", std::string spouses = "", std::string born = "00.00.0000",
              std::string died = "00.00.0000", std::string surname = "", std::string name = "",
              std::string patronymic = "")
        : Id(std::move(id)), Sex(sex), Father(std::move(father)), Mother(std::move(mother)),
          Children(std::move(children)), Spouses(std::move(spouses)), Born(std::move(born)), Died(std::move(died)),
          Surname(std::move(surname)), Name(std::move(name)), Patronymic(std::move(patronymic))
    {
    }
    std::string Id;
    int Sex;
    std::string Father, Mother, Children, Spouses;  // lists as "a,b"
    std::string Born, Died;
    std::string Surname, Name, Patronymic;
};

// One expected finding: its kind, the cards in the order the finding names them, and whether it
// carries a repair.
struct TExpected {
    TFindingKind Kind;
    std::vector<std::string> Cards;
    bool Repairable = false;
};

// After the repair of the first finding: the field of a card ("Father",
// "Mother", "Children", "Spouses") holds the list given as "a,b".
struct TAfterRepair {
    std::string Card, Field, Value;
};

// An event of a card's details.
struct TEventSpec {
    std::string Card;
    TEventKind Kind;
    std::string Date;
    // Only one row sets Tag, on an event of kind Other.
    std::string Tag = "";
};

struct TCase {
    const char *Name;
    std::vector<TCardSpec> Cards;
    std::vector<std::string> Files;  // "card/file name", created empty
    std::vector<TExpected> Findings;
    // Without Repaired, a row checks its findings only and no repair is applied.
    std::optional<TAfterRepair> Repaired = std::nullopt;
    std::vector<TEventSpec> Events = {};
};

// Turns "a,b" into "a\r\nb\r\n", the list text the record fields hold. An empty string gives an
// empty list, a trailing comma adds nothing, and "a,,b" keeps an empty line between a and b.
std::string List(const std::string &items)
{
    std::string text;
    std::size_t start = 0;
    while (start < items.size()) {
        // min turns npos into the end of the text, so the last item runs to the end.
        const std::size_t comma = std::min(items.find(',', start), items.size());
        text += items.substr(start, comma - start) + "\r\n";
        start = comma + 1;
    }
    return text;
}

void MakeStorage(const TTestFolder &folder, const TCase &c)
{
    for (const TCardSpec &spec : c.Cards) {
        TPersonRecord r;
        r.Identifier = spec.Id;
        r.Sex = spec.Sex;
        r.Father = spec.Father;
        r.Mother = spec.Mother;
        r.Children = List(spec.Children);
        r.Spouses = List(spec.Spouses);
        // A card date, or a date's text form (a Julian day, "около").
        SetBirthValue(r, ParseDateValue(spec.Born).value_or(PlainDateValue(spec.Born)));
        SetDeathValue(r, ParseDateValue(spec.Died).value_or(PlainDateValue(spec.Died)));
        r.Surname = spec.Surname;
        r.Name = spec.Name;
        r.Patronymic = spec.Patronymic;
        // An ASSERT inside a void helper returns only from this helper. The caller keeps running,
        // so a folder that cannot be made shows as this failure plus later mismatches.
        ASSERT_TRUE(CreateCardFolder(folder.Storage(), r.Identifier));
        SavePerson(folder.Storage(), r);
    }
    // Files are written after the cards, so paths such as sync copies or temporaries land in card
    // folders that already exist.
    for (const std::string &file : c.Files)
        TTestFolder::WriteBytes(folder.Storage() + "/" + file, "");
    // Events are grouped by card, so each card's details file is written once, with its events in
    // row order. A date that does not parse makes value() throw and ends the test.
    std::map<std::string, TCardDetails> details;
    for (const TEventSpec &spec : c.Events) {
        TEvent e;
        e.Kind = spec.Kind;
        e.Tag = spec.Tag;
        e.Date = ParseDateValue(spec.Date).value();
        details[spec.Card].Events.push_back(e);
    }
    for (const auto &[card, d] : details)
        TTestFolder::WriteBytes(folder.Storage() + "/" + card + "/" + std::string(CardDetailsFileName),
                                CardDetailsText(d));
}

// The field as the test writes it: a list as "a,b".
std::string Field(const TPersonRecord &r, const std::string &field)
{
    if (field == "Father")
        return r.Father;
    if (field == "Mother")
        return r.Mother;
    // Any field other than Father, Mother and Children reads the spouse list. Lists are joined
    // back with commas to match the form rows use.
    std::string items;
    for (const std::string &e : SplitList(field == "Children" ? r.Children : r.Spouses))
        items += (items.empty() ? "" : ",") + e;
    return items;
}

// A father, a mother and their child, linked on both sides, with dates that
// stand at the edges of every rule without crossing them once the unknown
// parts are taken into account.
const std::vector<TCardSpec> Family = {
    {"F", 1, "", "", "C", "M", "00.00.1880", "00.00.1950", "Иванов", "Пётр"},
    {"M", 2, "", "", "C", "F", "00.00.1900", "00.00.1912", "Иванова", "Анна"},
    {"C", 1, "F", "M", "", "", "00.00.1912", "00.00.2023", "Иванов", "Иван"},
    // Same surname, name and year as C only in part: not a duplicate.
    {"D", 1, "", "", "", "", "00.00.1913", "", "Иванов", "Иван"},
};

// The added cards are not written into the family's lists. So a row's card that names M, or a
// child naming an added parent, also gives a one-sided parent finding, and the rows expect it.
std::vector<TCardSpec> FamilyWith(std::initializer_list<TCardSpec> more)
{
    std::vector<TCardSpec> cards = Family;
    cards.insert(cards.end(), more);
    return cards;
}

// Later tests take rows by position (Cases[1], Cases[2], Cases[10], Cases[12]), so a row inserted
// above them changes what those tests check. Each row lists its findings already sorted, by kind
// and then by cards. In the spouse row, the repair appends A after X, giving "X,A". The spouse
// "../A" names no card folder and counts as missing.
const TCase Cases[] = {
    {"clean", Family, {"C/photo.jpg", "C/.hidden"}, {}},
    {"parent lacks the child",
     {{"F", 1, "", "", "", ""}, {"C", 1, "F", "", "", ""}},
     {},
     {{TFindingKind::OneSidedParent, {"C", "F"}, true}},
     TAfterRepair{"F", "Children", "C"}},
    {"child lacks the parent",
     {{"M", 2, "", "", "C", ""}, {"C", 1, "", "", "", ""}},
     {},
     {{TFindingKind::OneSidedChild, {"M", "C"}, true}},
     TAfterRepair{"C", "Mother", "M"}},
    {"spouse lacks the spouse",
     {{"A", 1, "", "", "", "B"}, {"B", 2, "", "", "", "X"}, {"X", 1, "", "", "", "B"}},
     {},
     {{TFindingKind::OneSidedSpouse, {"A", "B"}, true}},
     TAfterRepair{"B", "Spouses", "X,A"}},
    {"father naming no card",
     {{"C", 1, "gone", "", "", ""}},
     {},
     {{TFindingKind::MissingCard, {"C"}, true}},
     TAfterRepair{"C", "Father", ""}},
    {"child naming no card",
     {{"F", 1, "", "", "C,gone", ""}, {"C", 1, "F", "", "", ""}},
     {},
     {{TFindingKind::MissingCard, {"F"}, true}},
     TAfterRepair{"F", "Children", "C"}},
    {"spouse naming no card",
     {{"A", 1, "", "", "", "../A,B"}, {"B", 2, "", "", "", "A"}},
     {},
     {{TFindingKind::MissingCard, {"A"}, true}},
     TAfterRepair{"A", "Spouses", "B"}},
    {"link to itself", {{"A", 1, "A", "", "", ""}}, {}, {{TFindingKind::SelfLink, {"A"}}}},
    {"child listed twice",
     {{"F", 1, "", "", "C,c", ""}, {"C", 1, "F", "", "", ""}},
     {},
     {{TFindingKind::RepeatedChild, {"F"}}}},
    {"female father",
     {{"W", 2, "", "", "C", ""}, {"C", 1, "W", "W", "", ""}},
     {},
     {{TFindingKind::ParentSex, {"C", "W"}}}},
    {"child of two fathers",
     {{"F", 1, "", "", "C", ""}, {"G", 1, "", "", "C", ""}, {"C", 1, "F", "", "", ""}},
     {},
     {{TFindingKind::OneSidedChild, {"G", "C"}}, {TFindingKind::TwoFathers, {"C", "F", "G"}}}},
    {"loop",
     {{"A", 1, "C", "", "B", ""}, {"B", 1, "A", "", "C", ""}, {"C", 1, "B", "", "A", ""}, {"D", 1, "A", "", "", ""}},
     {},
     // D hangs below the loop and is not on it; A lacks D on its list.
     {{TFindingKind::OneSidedParent, {"D", "A"}, true}, {TFindingKind::Loop, {"A", "C", "B"}}}},
    {"long life",
     {{"A", 1, "", "", "", "", "01.01.1800", "00.00.1912"}},
     {},
     {{TFindingKind::LongLife, {"A"}}}},
    {"young mother",
     FamilyWith({{"K", 2, "", "M", "", "", "00.00.1911"}}),
     {},
     {{TFindingKind::OneSidedParent, {"K", "M"}, true}, {TFindingKind::MotherAge, {"K", "M"}}}},
    {"old father",
     FamilyWith({{"K", 1, "", "", "", "", "00.00.1850"}, {"L", 1, "K", "", "", "", "00.00.1932"}}),
     {},
     {{TFindingKind::OneSidedParent, {"L", "K"}, true}, {TFindingKind::FatherAge, {"L", "K"}}}},
    {"born after death",
     {{"A", 1, "", "", "", "", "00.00.1950", "31.12.1949"}},
     {},
     {{TFindingKind::BornAfterDeath, {"A"}}}},
    {"born after the mother's death",
     {{"M", 2, "", "", "C", "", "00.00.1900", "10.05.1950"}, {"C", 1, "", "M", "", "", "11.05.1950"}},
     {},
     {{TFindingKind::BornAfterMotherDeath, {"C", "M"}}}},
    // Dates of two calendars compare by the day they were: 5 (17) January
    // 1900 is after 15 January 1900, and 15 January is before 5 (17) January.
    {"born after the mother's death in the other calendar",
     {{"M", 2, "", "", "C", "", "00.00.1870", "15.01.1900"}, {"C", 1, "", "M", "", "", "JULIAN 05.01.1900"}},
     {},
     {{TFindingKind::BornAfterMotherDeath, {"C", "M"}}}},
    {"born before the mother's death in the other calendar",
     {{"M", 2, "", "", "C", "", "00.00.1870", "JULIAN 05.01.1900"}, {"C", 1, "", "M", "", "", "15.01.1900"}},
     {},
     {}},
    // "Около" allows five years either side: only a birth beyond them is after the death.
    {"qualified dates are every day they allow",
     {{"M", 2, "", "", "C,D", "", "00.00.1870", "ABT 00.00.1900"},
      {"C", 1, "", "M", "", "", "00.00.1905"},
      {"D", 1, "", "M", "", "", "BET 00.00.1906 AND 00.00.1908"}},
     {},
     {{TFindingKind::BornAfterMotherDeath, {"D", "M"}}}},
    {"born long after the father's death",
     {{"F", 1, "", "", "C", "", "00.00.1900", "01.01.1950"}, {"C", 1, "F", "", "", "", "00.12.1950"}},
     {},
     {{TFindingKind::BornAfterFatherDeath, {"C", "F"}}}},
    {"parent born after the child",
     {{"F", 1, "", "", "C", "", "00.00.1960"}, {"C", 1, "F", "", "", "", "31.12.1959"}},
     {},
     {{TFindingKind::ParentBornAfterChild, {"C", "F"}}}},
    // A baptism stands in for an unknown birth and a burial for an unknown
    // death, each allowing the birth or death a year before it.
    {"baptised after death",
     {{"A", 1, "", "", "", "", "00.00.0000", "00.00.1800"}},
     {},
     {{TFindingKind::BornAfterDeath, {"A"}}},
     std::nullopt,
     {{"A", TEventKind::Baptism, "00.00.1850"}}},
    {"buried long after birth",
     {{"A", 1, "", "", "", "", "01.01.1800"}},
     {},
     {{TFindingKind::LongLife, {"A"}}},
     std::nullopt,
     {{"A", TEventKind::Burial, "00.00.1913"}}},  // a death up to a year before is still 111 years on
    {"baptised days after the mother's death, born before it",
     {{"M", 2, "", "", "C", "", "00.00.1900", "10.05.1950"}, {"C", 1, "", "M"}},
     {},
     {},
     std::nullopt,
     {{"C", TEventKind::Baptism, "15.05.1950"}}},
    {"baptised years after the mother's death",
     {{"M", 2, "", "", "C", "", "00.00.1900", "10.05.1950"}, {"C", 1, "", "M"}},
     {},
     {{TFindingKind::BornAfterMotherDeath, {"C", "M"}}},
     std::nullopt,
     {{"C", TEventKind::Baptism, "00.00.1953"}}},
    {"mother baptised too late to be one",
     {{"M", 2, "", "", "C"}, {"C", 1, "", "M", "", "", "00.00.1912"}},
     {},
     {{TFindingKind::MotherAge, {"C", "M"}}},
     std::nullopt,
     {{"M", TEventKind::Baptism, "00.00.1905"}}},
    // The birth and death are the card's own dates; a probate follows the burial by its nature.
    {"events before birth and after burial",
     {{"A", 1, "", "", "", "", "00.00.1850", "00.00.1899"}},
     {},
     {{TFindingKind::EventBeforeBirth, {"A"}}, {TFindingKind::EventAfterBurial, {"A"}}},
     std::nullopt,
     {{"A", TEventKind::Birth, "00.00.1850"},
      {"A", TEventKind::Census, "00.00.1840"},
      {"A", TEventKind::Residence, "00.00.1850"},
      {"A", TEventKind::Death, "00.00.1899"},
      {"A", TEventKind::Burial, "00.00.1900"},
      {"A", TEventKind::Other, "00.00.1901", "PROB"},
      {"A", TEventKind::Residence, "00.00.1901"}}},
    {"likely duplicates",
     {{"A", 1, "", "", "", "", "00.00.1900", "", "Иванов", "Иван", "Петрович"},
      {"B", 1, "", "", "", "", "05.07.1900", "", "Петров,ИВАНОВ", "Ваня,иван", "петрович"},
      {"C", 1, "", "", "", "", "00.00.1901", "", "Иванов", "Иван"},
      // Another father: another man, although his name and year are the same.
      {"E", 1, "", "", "", "", "00.00.1900", "", "Иванов", "Иван", "Сергеевич"}},
     {},
     {{TFindingKind::LikelyDuplicate, {"A", "B"}}}},
    {"likely duplicates under the church and everyday forms of one name",
     {{"A", 2, "", "", "", "", "00.00.1850", "", "Смирнова", "Евдокия", "Петровна"},
      {"B", 2, "", "", "", "", "00.00.1850", "", "Смирнова", "Авдотья", "Петровна"},
      {"C", 2, "", "", "", "", "00.00.1850", "", "Смирнова", "Ксения", "Петровна"}},
     {},
     {{TFindingKind::LikelyDuplicate, {"A", "B"}}}},
    {"sync-tool copies",
     {{"A"}, {"B (conflicted copy 2024-01-02)"}, {"C"}},
     {"A/person.sync-conflict-20240101-120000-ABCDEFG.ini", "A/biography (Bob's conflicted copy 2024-01-02).txt",
      "A/person (conflict copy).ini", "A/person (1).ini", "A/person.ini~",
      "A/person (Конфликтующая копия Иван 2024-01-02).ini",
      // Not copies: a document beside the card's files, a folder named with a number.
      "C/scan (1).jpg", "C/person.ini.bak"},
     {{TFindingKind::SyncConflict, {"A"}},
      {TFindingKind::SyncConflict, {"A"}},
      {TFindingKind::SyncConflict, {"A"}},
      {TFindingKind::SyncConflict, {"A"}},
      {TFindingKind::SyncConflict, {"A"}},
      {TFindingKind::SyncConflict, {"A"}},
      {TFindingKind::SyncConflict, {"B (conflicted copy 2024-01-02)"}}}},
    {"interrupted save",
     {{"A"}},
     {"A/.person.ini.4711-123456789-0.tmp", "A/.tmp", "A/notes.1-2.tmp"},
     {{TFindingKind::InterruptedSave, {"A"}}}},
};

TEST(TreeCheckTest, EachKindIsFoundAndLinksAreRepaired)
{
    for (const TCase &c : Cases) {
        SCOPED_TRACE(c.Name);
        TTestFolder folder;
        MakeStorage(folder, c);
        const TCheckReport report = CheckTree(folder.Storage());
        EXPECT_FALSE(report.Cancelled);
        // Every card folder of the row is counted, including the cards a finding is about.
        EXPECT_EQ(report.CardCount, c.Cards.size());
        std::vector<std::tuple<TFindingKind, std::vector<std::string>, bool>> found, expected;
        for (const TFinding &f : report.Findings) {
            // Each finding becomes a tuple of its kind, its cards, and whether its repair kind is
            // anything but None. Every finding must carry text.
            found.emplace_back(f.Kind, f.Cards, f.Repair.Kind != TRepairKind::None);
            EXPECT_FALSE(f.Text.empty());
        }
        for (const TExpected &e : c.Findings)
            expected.emplace_back(e.Kind, e.Cards, e.Repairable);
        // Same-kind findings come in listing order, which the file system chooses.
        std::sort(found.begin(), found.end());
        // Only found is sorted, so the row's expected list must already follow that order: kind by
        // enum value, then card lists.
        EXPECT_EQ(found, expected);
        // The repair is taken from the first finding as reported, not as sorted. Each row with
        // Repaired expects exactly one finding.
        if (!c.Repaired || report.Findings.empty())
            continue;

        // After the repair, the named field must hold the row's value and the whole storage must
        // check clean, so the repair adds nothing that draws a new finding.
        ASSERT_TRUE(ApplyRepair(folder.Storage(), report.Findings[0]));
        EXPECT_EQ(Field(LoadPerson(c.Repaired->Card, folder.Storage()), c.Repaired->Field), c.Repaired->Value);
        EXPECT_TRUE(CheckTree(folder.Storage()).Findings.empty());
        // Done once: a second time finds nothing to do and writes nothing.
        EXPECT_FALSE(ApplyRepair(folder.Storage(), report.Findings[0]));
    }
}

TEST(TreeCheckTest, UnreadableCardIsReportedAndTheRestChecked)
{
    TTestFolder folder;
    folder.MakeCard("A");
    // A directory in place of person.ini makes A unreadable while its folder still exists.
    std::filesystem::create_directory(folder.Storage() + "/A/person.ini");
    // B names A, which cannot say whether it lists B: nothing more is reported.
    folder.MakeCard("B", "[Main]\r\nFather=A\r\nSex=1\r\n[Spouses]\r\nSpouse0=A\r\n");
    folder.MakeCard("C", "[Main]\r\nFather=B\r\n");
    const TCheckReport report = CheckTree(folder.Storage());
    // B's links to A draw nothing because A cannot say what it lists. C naming B as father, a link
    // B does not list, is still reported.
    ASSERT_EQ(report.Findings.size(), 2u);
    EXPECT_EQ(report.Findings[0].Kind, TFindingKind::UnreadableCard);
    EXPECT_EQ(report.Findings[0].Cards, std::vector<std::string>{"A"});
    EXPECT_NE(report.Findings[0].Text.find("person.ini"), std::string::npos);
    EXPECT_EQ(report.Findings[1].Kind, TFindingKind::OneSidedParent);
    EXPECT_EQ(report.Findings[1].Cards, (std::vector<std::string>{"C", "B"}));
    // A repair that has to read an unreadable card is refused with the reason.
    TFinding throughA = report.Findings[1];
    // Pointing the repair at A forces ApplyRepair to read the unreadable card, which is expected
    // to throw instead of writing.
    throughA.Repair.Card = "A";
    throughA.Repair.Other = "B";
    EXPECT_THROW(ApplyRepair(folder.Storage(), throughA), TStoreError);
}

// A folder whose person.ini holds no card is no card to count silently.
TEST(TreeCheckTest, FolderWithoutACardFileIsReported)
{
    // Each row is a folder, its person.ini bytes or no file, and the text an UnreadableCard
    // finding must contain. A row without that text is a card and must draw no finding.
    const struct {
        const char *Id;
        const char *PersonIni;  // nullptr: no file
        const char *Why;        // nullptr: a card
    } cases[] = {
        {"missing", nullptr, "нет файла person.ini"},
        {"empty", "", "файл person.ini пуст"},
        {"blanks", " \r\n\r\n", "файл person.ini пуст"},
        {"garbage", "\x89PNG\r\n\x1a\n\x01\x02binary", "нет раздела [Main]"},
        {"blank card", "[Main]\r\n", nullptr},
        {"card in small letters", "[main]\r\nName=\r\n", nullptr},
        {"card with a comment only", "[Main]\r\nComment=x\r\n", nullptr},
    };
    TTestFolder folder;
    for (const auto &c : cases)
        folder.MakeCard(c.Id, c.PersonIni);
    const TCheckReport report = CheckTree(folder.Storage());
    // Every folder is counted, readable or not, so CardCount equals the number of rows.
    EXPECT_EQ(report.CardCount, std::size(cases));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Id);
        // Findings are matched by their first card alone, and the kind is checked afterwards.
        const auto found = std::find_if(report.Findings.begin(), report.Findings.end(),
                                        [&](const TFinding &f) { return f.Cards.front() == c.Id; });
        if (!c.Why) {
            EXPECT_EQ(found, report.Findings.end());
            continue;
        }
        ASSERT_NE(found, report.Findings.end());
        EXPECT_EQ(found->Kind, TFindingKind::UnreadableCard);
        EXPECT_NE(found->Text.find(c.Why), std::string::npos) << found->Text;
    }
}

// Entries a read leaves out are named, and the repair, said before, renumbers them.
TEST(TreeCheckTest, ListEntriesLeftOutAreRenumbered)
{
    TTestFolder folder;
    // F's Children section repeats the key Child0 and skips Child1. Its Spouses section has an
    // empty Spouse0 before Spouse1. The finding must name W, B and C as the entries a read leaves
    // out.
    folder.MakeCard("F", "[Main]\r\nSex=1\r\n[Children]\r\nChild0=A\r\nChild2=B\r\nChild0=C\r\n"
                         "[Spouses]\r\nSpouse0=\r\nSpouse1=W\r\n");
    for (const char *child : {"A", "B", "C"})
        folder.MakeCard(child, "[Main]\r\nFather=F\r\n");
    folder.MakeCard("W", "[Main]\r\nSex=2\r\n[Spouses]\r\nSpouse0=F\r\n");
    const TCheckReport report = CheckTree(folder.Storage());
    const auto leftOut = std::find_if(report.Findings.begin(), report.Findings.end(),
                                      [](const TFinding &f) { return f.Kind == TFindingKind::LeftOutListEntries; });
    ASSERT_NE(leftOut, report.Findings.end());
    EXPECT_EQ(leftOut->Cards, std::vector<std::string>{"F"});
    for (const char *entry : {"«W»", "«B»", "«C»"})
        EXPECT_NE(leftOut->Text.find(entry), std::string::npos) << entry << " in " << leftOut->Text;
    // The sentence is compared whole, so any change to its wording must be made here as well.
    EXPECT_EQ(RepairText(folder.Storage(), leftOut->Repair),
              "Списки супругов и детей карточки «F» будут записаны заново со всеми записями, пронумерованными подряд.");
    ASSERT_TRUE(ApplyRepair(folder.Storage(), *leftOut));
    const TPersonRecord f = LoadPerson("F", folder.Storage());
    // The repaired order A, C, B puts both Child0 entries before Child2 and keeps the file order
    // between the two; the empty spouse entry is dropped.
    EXPECT_EQ(f.Children, "A\r\nC\r\nB\r\n");
    EXPECT_EQ(f.Spouses, "W\r\n");
    EXPECT_TRUE(CheckTree(folder.Storage()).Findings.empty());
    // Once the lists are renumbered nothing is left out, so a second repair writes nothing.
    EXPECT_FALSE(ApplyRepair(folder.Storage(), *leftOut));
}

// A folder named by the template says what the display text says: the
// person is named once, by the folder; a folder named otherwise follows the text.
TEST(TreeCheckTest, FindingNamesEachPersonOnce)
{
    TTestFolder folder;
    folder.MakeCard("Иванов Иван 12.03.1862", "[Main]\r\nSurname=\xC8\xE2\xE0\xED\xEE\xE2\r\nName=\xC8\xE2\xE0\xED\r\n"
                                              "Birthday=12.03.1862\r\nFather=gone\r\n");
    folder.MakeCard("Петров 1900 год 1950 год", "[Main]\r\nSurname=\xCF\xE5\xF2\xF0\xEE\xE2\r\n"
                                                "Birthday=00.00.1900\r\nFather=gone\r\n");
    folder.MakeCard("x17", "[Main]\r\nSurname=\xCF\xE5\xF2\xF0\xEE\xE2\r\nFather=gone\r\n");
    std::map<std::string, std::string> texts;
    for (const TFinding &f : CheckTree(folder.Storage()).Findings)
        texts[f.Cards.front()] = f.Text;
    // rfind at position 0 tests that the text begins with the folder name and the verb, with no
    // bracketed identifier after it.
    EXPECT_EQ(texts["Иванов Иван 12.03.1862"].rfind("Иванов Иван 12.03.1862 ссылается", 0), 0u);
    EXPECT_EQ(texts["Иванов Иван 12.03.1862"].find("["), std::string::npos);
    EXPECT_EQ(texts["Петров 1900 год 1950 год"].rfind("Петров 1900 год 1950 год ссылается", 0), 0u);
    // x17 does not follow the template, so the text leads with the card's display text and adds
    // the folder name in square brackets.
    EXPECT_EQ(texts["x17"].rfind("Петров [x17] ссылается", 0), 0u);
}

TEST(TreeCheckTest, RepairThatNoLongerHoldsWritesNothing)
{
    TTestFolder folder;
    MakeStorage(folder, Cases[2]);  // M lists C, C names no mother
    const TCheckReport report = CheckTree(folder.Storage());
    ASSERT_EQ(report.Findings.size(), 1u);
    // Meanwhile C got another mother: the repair must not replace her.
    folder.MakeCard("N", "[Main]\r\nSex=2\r\n[Children]\r\nChild0=C\r\n");
    TPersonRecord c = LoadPerson("C", folder.Storage());
    c.Mother = "N";
    SavePerson(folder.Storage(), c);
    const std::string before = TTestFolder::ReadBytes(folder.Storage() + "/C/person.ini");
    // C's mother is no longer empty, so the finding no longer holds. ApplyRepair returns false and
    // C's person.ini stays byte for byte.
    EXPECT_FALSE(ApplyRepair(folder.Storage(), report.Findings[0]));
    EXPECT_EQ(TTestFolder::ReadBytes(folder.Storage() + "/C/person.ini"), before);
}

TEST(TreeCheckTest, TemporaryFileOfTheStoreIsRecognised)
{
    TTestFolder folder;
    const std::string card = folder.MakeCard("A", "");
    {
        // While the writer is open, a temporary file lies beside person.ini. Its name must count
        // as an interrupted save.
        TAtomicFileWriter writer(card + "/person.ini");
        writer.Write("x");
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(card))
            names.push_back(entry.path().filename().string());
        // There are exactly two entries, person.ini and the writer's temporary, so the temporary
        // is whichever name is not person.ini.
        ASSERT_EQ(names.size(), 2u);
        const std::string temporary = names[0] == "person.ini" ? names[1] : names[0];
        EXPECT_TRUE(IsInterruptedSaveName(temporary)) << temporary;
    }
    // These are near misses of the name counted in the interrupted-save row, and none of them may
    // count.
    for (const char *name : {"person.ini", "photo.jpg", ".person.ini", ".x.tmp", ".a.1-2.tmp", "a.1-2-3.tmp"})
        EXPECT_FALSE(IsInterruptedSaveName(name)) << name;
}

// A later check does not list a folder it found clean and that has not
// changed since; whatever a sync tool or a killed save adds changes it.
TEST(TreeCheckTest, FolderRememberedCleanIsListedAgainOnceChanged)
{
    TTestFolder folder;
    for (const char *id : {"A", "B", "C"})
        folder.MakeCard(id, "[Main]\r\nName=x\r\n");
    // The memo is kept only on local file systems, so the test is skipped elsewhere. The storage
    // is opened only to ask which kind it is on.
    const int storage = ::open(folder.Storage().c_str(), O_RDONLY | O_DIRECTORY);
    const bool local = IsLocalFileSystem(storage);
    ::close(storage);
    if (!local)
        GTEST_SKIP() << "folders are remembered on local file systems only";
    // What the program does once a storage is open. Folders changed within
    // the last seconds are never remembered: that priming asks for a later one.
    const std::string memoFile = TFolderMemo::FilePath(folder.Storage());
    // The cards were just written, so the first priming reports TooFresh and remembers nothing.
    EXPECT_EQ(PrimeFolderMemo(folder.Storage(), memoFile, std::atomic<bool>(false)), TPriming::TooFresh);
    // From here on the storage is primed as if seen ten seconds later, which the Done result below
    // depends on.
    const TStoppedClock later(ClockSeconds() + 10);
    struct stat info {};
    ASSERT_EQ(::stat(folder.Storage().c_str(), &info), 0);
    EXPECT_EQ(TFolderMemo::Load(folder.Storage(), info).Size(), 0u);
    // A priming stopped writes nothing, one that runs through remembers every folder.
    EXPECT_EQ(PrimeFolderMemo(folder.Storage(), memoFile, std::atomic<bool>(true)), TPriming::Skipped);
    EXPECT_EQ(TFolderMemo::Load(folder.Storage(), info).Size(), 0u);
    // A priming that runs through remembers all three card folders.
    EXPECT_EQ(PrimeFolderMemo(folder.Storage(), memoFile, std::atomic<bool>(false)), TPriming::Done);
    EXPECT_EQ(TFolderMemo::Load(folder.Storage(), info).Size(), 3u);
    EXPECT_TRUE(CheckTree(folder.Storage()).Findings.empty());
    // A check without it learns the same.
    ASSERT_EQ(::unlink(memoFile.c_str()), 0);
    EXPECT_TRUE(CheckTree(folder.Storage()).Findings.empty());
    ASSERT_EQ(TFolderMemo::Load(folder.Storage(), info).Size(), 3u);

    // A sync copy in A and a killed save's temporary in B both change their folders.
    TTestFolder::WriteBytes(folder.Storage() + "/A/person.sync-conflict-20240101-120000-ABCDEFG.ini", "");
    TTestFolder::WriteBytes(folder.Storage() + "/B/.person.ini.4242-1700000000-1.tmp", "");
    // A copy whose folder got its old modification time back, as sync tools do.
    struct stat c {};
    ASSERT_EQ(::stat((folder.Storage() + "/C").c_str(), &c), 0);
    TTestFolder::WriteBytes(folder.Storage() + "/C/person (conflicted copy 2024-01-01).ini", "");
    // C's access and modification times are restored, so a check going only by the folder's time
    // would not see the new file. C must still be reported.
    const timespec times[2] = {c.st_atim, c.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder.Storage() + "/C").c_str(), times, 0), 0);

    // A multiset is used because findings arrive in listing order, and one folder could give more
    // than one.
    std::multiset<std::tuple<TFindingKind, std::string>> found;
    for (const TFinding &f : CheckTree(folder.Storage()).Findings)
        found.emplace(f.Kind, f.Cards.at(0));
    EXPECT_EQ(found, (std::multiset<std::tuple<TFindingKind, std::string>>{{TFindingKind::SyncConflict, "A"},
                                                                           {TFindingKind::InterruptedSave, "B"},
                                                                           {TFindingKind::SyncConflict, "C"}}));
}

TEST(TreeCheckTest, CancelledCheckReportsNothing)
{
    TTestFolder folder;
    MakeStorage(folder, Cases[1]);
    // The callback refuses to continue on its first call. A cancelled report must carry no
    // findings, not a partial list.
    const TCheckReport report = CheckTree(folder.Storage(), {}, [](std::size_t, std::size_t) { return false; });
    EXPECT_TRUE(report.Cancelled);
    EXPECT_TRUE(report.Findings.empty());
}

TEST(TreeCheckTest, ThresholdsAreTheUsersToChange)
{
    TTestFolder folder;
    MakeStorage(folder, Cases[12]);  // born 01.01.1800, died in 1912
    TCheckThresholds limits;
    // The birth is 01.01.1800 and only the year of death is known, so the shortest life the dates
    // allow is 112 years, to 01.01.1912. The finding appears only once the limit drops below that.
    limits.MaxLifeYears = 112;
    EXPECT_TRUE(CheckTree(folder.Storage(), limits).Findings.empty());
    limits.MaxLifeYears = 111;
    EXPECT_EQ(CheckTree(folder.Storage(), limits).Findings.size(), 1u);
}

TEST(TreeCheckTest, FindingsTextIsGroupedUnderHeadings)
{
    TTestFolder folder;
    MakeStorage(folder, Cases[10]);  // two findings of two kinds
    const TCheckReport report = CheckTree(folder.Storage());
    const std::string text = FindingsText(folder.Storage(), report);
    // Each heading is the kind's title with its count in brackets, then CRLF and a tab before the
    // first entry. The one-sided child heading must come before the two-fathers heading.
    const std::size_t child = text.find(std::string(FindingKindTitle(TFindingKind::OneSidedChild)) + " (1)\r\n\t");
    const std::size_t fathers = text.find(std::string(FindingKindTitle(TFindingKind::TwoFathers)) + " (1)\r\n\t");
    EXPECT_NE(child, std::string::npos);
    EXPECT_NE(fathers, std::string::npos);
    EXPECT_LT(child, fathers);
    // The text of each finding appears in the report unchanged.
    EXPECT_NE(text.find(report.Findings[1].Text), std::string::npos);
}

// Only link and loop kinds are counted. Date, duplicate and file kinds fall to default.
bool IsLoopOrLink(TFindingKind kind)
{
    switch (kind) {
    case TFindingKind::OneSidedParent:
    case TFindingKind::OneSidedChild:
    case TFindingKind::OneSidedSpouse:
    case TFindingKind::MissingCard:
    case TFindingKind::SelfLink:
    case TFindingKind::RepeatedChild:
    case TFindingKind::ParentSex:
    case TFindingKind::TwoFathers:
    case TFindingKind::Loop:
        return true;
    default:
        return false;
    }
}

// The pointers point into report.Findings, so they are valid only while that report lives.
std::vector<const TFinding *> LoopAndLinkFindings(const TCheckReport &report)
{
    std::vector<const TFinding *> found;
    for (const TFinding &f : report.Findings)
        if (IsLoopOrLink(f.Kind))
            found.push_back(&f);
    return found;
}

TEST(TreeCheckTest, Royal92HasNoLoopOrLinkFaultsUntilTwoAreMade)
{
    TTestFolder folder;
    // The imported tree is the reference. It must draw no link or loop finding before the two
    // faults are planted.
    ImportRoyal92(folder.Storage());
    std::vector<TPersonRecord> records;
    for (const std::string &id : ListCardFolders(folder.Storage()))
        records.push_back(LoadPerson(id, folder.Storage()));
    // In the file's order, as the people were read.
    std::sort(records.begin(), records.end(), [](const TPersonRecord &a, const TPersonRecord &b) {
        // Identifiers are one character followed by a number. Sorting by that number restores the
        // order the import read the people in.
        return std::stoi(a.Identifier.substr(1)) < std::stoi(b.Identifier.substr(1));
    });

    const TCheckReport clean = CheckTree(folder.Storage());
    EXPECT_EQ(clean.CardCount, ListCardFolders(folder.Storage()).size());
    EXPECT_EQ(clean.CardCount, records.size());
    for (const TFinding *f : LoopAndLinkFindings(clean))
        ADD_FAILURE() << f->Text;

    // A loop: a card without a father gets a grandchild as its father, on
    // both sides. A removed back-link: a father's list loses a child.
    std::string top, grandchild, child, father;
    // Takes the first parentless card, in that order, that has a male grandchild. Making the
    // grandchild its father closes a loop of at least three cards.
    for (const TPersonRecord &r : records) {
        if (!top.empty())
            break;
        if (!r.Father.empty() || !r.Mother.empty())
            continue;
        for (const std::string &c : SplitList(r.Children))
            for (const std::string &g : SplitList(LoadPerson(c, folder.Storage()).Children))
                if (grandchild.empty() && LoadPerson(g, folder.Storage()).Sex == 1) {
                    top = r.Identifier;
                    grandchild = g;
                }
    }
    ASSERT_FALSE(top.empty());
    // The child for the removed back-link must lie outside the loop and have a father outside it,
    // so the two faults give separate findings.
    for (const TPersonRecord &r : records)
        if (child.empty() && !r.Father.empty() && r.Identifier != top && r.Identifier != grandchild &&
            r.Father != top && r.Father != grandchild) {
            child = r.Identifier;
            father = r.Father;
        }
    ASSERT_FALSE(child.empty());
    TPersonRecord topCard = LoadPerson(top, folder.Storage());
    topCard.Father = grandchild;
    SavePerson(folder.Storage(), topCard);
    // AddChildLink writes the back side, so the loop is linked both ways and draws no one-sided
    // finding. RemoveChildLink takes the child off the father's list only, leaving the child still
    // naming him.
    AddChildLink(folder.Storage(), grandchild, top);
    RemoveChildLink(folder.Storage(), father, child);

    const TCheckReport faulty = CheckTree(folder.Storage());
    const std::vector<const TFinding *> found = LoopAndLinkFindings(faulty);
    // Exactly two findings: the one-sided parent comes first, then the loop, which holds both top
    // and grandchild.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->Kind, TFindingKind::OneSidedParent);
    EXPECT_EQ(found[0]->Cards, (std::vector<std::string>{child, father}));
    EXPECT_EQ(found[1]->Kind, TFindingKind::Loop);
    EXPECT_EQ(std::set<std::string>(found[1]->Cards.begin(), found[1]->Cards.end()).count(top), 1u);
    EXPECT_EQ(std::set<std::string>(found[1]->Cards.begin(), found[1]->Cards.end()).count(grandchild), 1u);
    EXPECT_GE(found[1]->Cards.size(), 3u);  // with the child between, and any cousin marriage
}

}  // namespace
