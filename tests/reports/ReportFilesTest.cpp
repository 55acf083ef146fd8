/*
 * Checks that generational listings built from stored cards come out right in the ODT, PDF and
 * HTML files the program writes. Each test builds a TRospis with BuildDescendantsRospis over a
 * StorageReportReader, turns it into a TReportDocument with RospisDocument and writes it per
 * format with WriteReport. It then reads each file back through ShownText, so the assertions run
 * on visible text rather than on markup. RoyalRospis imports one large tree once per suite and
 * shares it through a static folder, while SmallRospis builds a three-card family anew before each
 * test. WriteReport signals success with an empty message and failure with a non-empty one.
 */
#include "reports/ReportFiles.h"

#include "common/Royal92.h"
#include "common/ProgramOutput.h"
#include "common/TestFolder.h"
#include "gedcom/GedcomImport.h"
#include "gedcom/Zip.h"
#include "reports/logic/Rospis.h"
#include "store/CardDetails.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/ListText.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The text of a file as its reader shows it: odt2txt for ODT, pdftotext for PDF, the tags dropped for HTML.
std::string ShownText(TReportFormat format, const std::string &path)
{
    // ODT and PDF are turned into text by external programs whose output is returned as is; only
    // HTML falls out of the switch to be stripped below.
    switch (format) {
    case TReportFormat::Odt: return ProgramOutput("odt2txt --width=-1 '" + path + "'");
    // The trailing '-' makes pdftotext write the text to standard output, which ProgramOutput
    // captures, instead of to a file.
    case TReportFormat::Pdf: return ProgramOutput("pdftotext -enc UTF-8 '" + path + "' -");
    case TReportFormat::Html: break;
    }
    std::string html = TTestFolder::ReadBytes(path);
    // Block openings become newlines first, so each paragraph, heading and list item begins its
    // own line, as the line-anchored patterns given to Matches expect. Removing all tags first
    // would run neighbouring blocks together on one line.
    html = std::regex_replace(html, std::regex("<(p|h1|h2|li)>"), "\n");
    // Every remaining tag is then dropped; entities such as &amp; stay as written.
    return std::regex_replace(html, std::regex("<[^>]*>"), "");
}

// Entry numbers where lines start ("1.2.3. Name"), and the колено headings, in order.
std::vector<std::string> Matches(const std::string &text, const std::string &pattern)
{
    std::vector<std::string> found;
    const std::regex line(pattern);
    // Only capture group 1 of each match is kept, in text order, so callers must put the wanted
    // part in group 1 and keep the line anchor outside it.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// The formats that every per-format check loops over.
const TReportFormat Formats[] = {TReportFormat::Odt, TReportFormat::Pdf, TReportFormat::Html};

// The European royal houses (3,010 people, heavy pedigree collapse), cards named I1, I2, ... as in the file.
class RoyalRospis : public ::testing::Test {
protected:
    // The tree is imported once for the whole suite because it is large; the tests only read cards
    // and write report files beside them.
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<TTestFolder>();
        ImportRoyal92(folder_->Storage());
    }
    // Resetting the static pointer destroys the TTestFolder at the end of the suite; it stays null
    // until SetUpTestSuite fills it.
    static void TearDownTestSuite() { folder_.reset(); }
    static std::unique_ptr<TTestFolder> folder_;
};

std::unique_ptr<TTestFolder> RoyalRospis::folder_;

TEST_F(RoyalRospis, VictoriasDescendantsOnceEachInTheirNearestKoleno)
{
    const std::string storage = folder_->Storage();
    // Found apart from the listing: breadth first over the cards' children.
    std::map<std::string, int> depth{{"I1", 1}};
    // Expected generations are found apart from the listing: breadth first from I1, a child gets
    // its first discoverer's depth plus one. Because a breadth-first search reaches each card
    // first along a shortest path, this is the nearest generation. For example, a card that is
    // both a grandchild and a great-grandchild of I1 gets 3.
    for (std::deque<std::string> queue{"I1"}; !queue.empty(); queue.pop_front())
        for (const std::string &child : SplitList(LoadPerson(queue.front(), storage).Children))
            if (depth.emplace(child, depth[queue.front()] + 1).second)
                queue.push_back(child);
    // Fails early on a broken import; a nearly empty tree would let the per-entry checks pass
    // without testing much.
    ASSERT_GT(depth.size(), 300u);

    // The options are its first field off and d'Aboville numbering, which yields the dotted
    // numbers "1.2.3." matched further down.
    const TRospis rospis =
        BuildDescendantsRospis(StorageReportReader(storage), "I1", {false, TRospisNumbering::DAboville});
    // Equal sizes plus the uniqueness check below mean each descendant is listed exactly once. An
    // id the search never found would read depth 0 through operator[] and fail the generation
    // check.
    ASSERT_EQ(rospis.Entries.size(), depth.size());
    std::set<std::string> listed;
    // generation holds the previous entry's generation, so the listing may never step back to an
    // earlier one; references counts children listed under another parent.
    int generation = 1, references = 0;
    for (std::size_t i = 0; i < rospis.Entries.size(); ++i) {
        const TRospisEntry &entry = rospis.Entries[i];
        // Entries and People refer to each other by index: an entry names its person, a family's
        // children are person indices, and each person's Entry leads back to that person's single
        // listing entry.
        const TRospisPerson &person = rospis.People[std::size_t(entry.Person)];
        const std::string &id = person.Data.Record.Identifier;
        EXPECT_TRUE(listed.insert(id).second) << id;
        EXPECT_EQ(entry.Generation, depth[id]) << id;
        EXPECT_GE(entry.Generation, generation) << id;
        generation = entry.Generation;
        // A child whose own entry has a Parent other than i was placed under its other parent, so
        // under this one it is only a reference and adds one to the count.
        for (const TRospisFamily &family : person.Families)
            for (int child : family.Children)
                references += rospis.Entries[std::size_t(rospis.People[std::size_t(child)].Entry)].Parent != int(i);
    }
    // Cousins married: children met under both parents are listed once, referred to under the other.
    EXPECT_GT(references, 0);

    // In every format each entry starts a line of its own, in the listing's order, under its колено.
    std::vector<std::string> numbers, headings;
    for (const TRospisEntry &entry : rospis.Entries)
        numbers.push_back(entry.Number);
    for (int g = 1; g <= rospis.Generations; ++g)
        headings.push_back(RomanNumeral(g));
    // These are the same options the listing above was built with.
    const TRospisOptions options{false, TRospisNumbering::DAboville};
    const TReportDocument document = RospisDocument(rospis, options);
    // For each format the file is written and read back as shown text. The numbers and headings
    // found at line starts must then equal the listing's, in the same order. A writer that left
    // out a line break would join two entries on one line and fail the match.
    for (const TReportFormat format : Formats) {
        const std::string path = folder_->Path() + "/victoria." + ReportFormatExtension(format);
        // An empty message means the file was written.
        ASSERT_EQ(WriteReport(document, format, QString::fromStdString(path)).toStdString(), "");
        const std::string text = ShownText(format, path);
        // Leading spaces, tabs and form feeds are allowed because extracted PDF text can begin a
        // line or a page with them. Only numbers rooted at 1 and followed by ". " are captured.
        EXPECT_EQ(Matches(text, R"((?:^|\n)[ \t\f]*(1(?:\.\d+)*)\. )"), numbers) << ReportFormatExtension(format);
        // A heading must stand alone: only whitespace may follow the numeral before the line ends.
        EXPECT_EQ(Matches(text, R"((?:^|\n)[ \t\f]*Колено ([IVXLC]+)\s*\n)"), headings) << ReportFormatExtension(format);
        EXPECT_NE(text.find("Victoria"), std::string::npos);
    }
}

// A small family with a citation, a photo and a living granddaughter.
class SmallRospis : public ::testing::Test {
protected:
    // Built anew for each test: three cards linked downward by Children and upward by Mother, then
    // a details file for the first card. That file holds one baptism with a place and one
    // citation.
    void SetUp() override
    {
        storage_ = folder_.Storage();
        Card("Иванов Пётр", 1, "1850-01-24", "1910-03-01", {}, {"Иванова Анна"});
        Card("Иванова Анна", 2, "1880-05-02", "", "Иванов Пётр", {"Иванова Мария"});
        Card("Иванова Мария", 2, "2001-07-07", "", "Иванова Анна", {});
        TCardDetails details;
        TEvent baptism;
        baptism.Kind = TEventKind::Baptism;
        baptism.Place = "с. Покровское";
        TSource source;
        source.Archive = "ЦГИА СПб";
        source.Fond = "19";
        source.Inventory = "124";
        source.File = "1234";
        details.Sources.push_back(source);
        TCitation citation;
        // Source is an index into details.Sources, so 0 names the single source pushed above.
        citation.Source = 0;
        citation.Leaf = "56 об.";
        baptism.Citations.push_back(citation);
        details.Events.push_back(baptism);
        // The details are written directly into the card's folder under CardDetailsFileName, apart
        // from the record that SavePerson stores.
        TTestFolder::WriteBytes(CardFolderPath(storage_, "Иванов Пётр") + "/" + std::string(CardDetailsFileName),
                            CardDetailsText(details));
    }

    // Creates a card folder and saves a record for it. The id is split at its first space into
    // surname and name, and dates are passed as YYYY-MM-DD text.
    void Card(const std::string &id, int sex, const std::string &born, const std::string &died,
              const std::string &mother, const std::vector<std::string> &children)
    {
        ASSERT_TRUE(CreateCardFolder(storage_, id));
        TPersonRecord record;
        record.Identifier = id;
        const auto space = id.find(' ');
        record.Surname = id.substr(0, space);
        record.Name = id.substr(space + 1);
        record.Sex = sex;
        record.Mother = mother;
        record.Children = JoinList(children);
        const auto date = [](const std::string &text) {
            // An empty date becomes the unknown date; otherwise fixed positions are read. For
            // example, "1880-05-02" gives year 1880 (characters 0-3), month 5 (characters 5-6) and
            // day 2 (characters 8-9).
            return text.empty() ? TCardDate(UnknownCardDate)
                                : EncodeCardDate(unsigned(std::stoi(text.substr(0, 4))),
                                                 unsigned(std::stoi(text.substr(5, 2))),
                                                 unsigned(std::stoi(text.substr(8, 2))));
        };
        record.Birthday = date(born);
        record.Obit = date(died);
        SavePerson(storage_, record);
    }

    // Each fixture object owns its folder, so every test starts from an empty storage.
    TTestFolder folder_;
    std::string storage_;
};

TEST_F(SmallRospis, CitationsBecomeFootnotesAndTheLivingAreNamedOnly)
{
    TRospisOptions options;
    // A fixed year keeps the living rule independent of the clock: in 2026 the granddaughter born
    // 2001 counts as living, her mother born 1880 does not.
    options.Year = 2026;
    const TRospis rospis = BuildDescendantsRospis(StorageReportReader(storage_), "Иванов Пётр", options);
    ASSERT_EQ(rospis.Entries.size(), 3u);
    const TReportDocument document = RospisDocument(rospis, options);
    // The citation as the report is expected to print it: the source's fields with their
    // abbreviations, then the leaf.
    const std::string cipher = "ЦГИА СПб. Ф. 19. Оп. 124. Д. 1234. Л. 56 об.";

    const std::string odt = folder_.Path() + "/small.odt";
    ASSERT_EQ(WriteReport(document, TReportFormat::Odt, QString::fromStdString(odt)).toStdString(), "");
    // An ODT file is a zip archive; by the OpenDocument packaging rule its first entry must be
    // "mimetype", holding the media type.
    const gedcom::TZipReader zip(odt);
    ASSERT_FALSE(zip.Entries().empty());
    EXPECT_EQ(zip.Entries()[0].Name, "mimetype");
    EXPECT_EQ(zip.Read(0, 100), "application/vnd.oasis.opendocument.text");
    // content.xml is read up to 1 MiB. The footnote element and the outline-level heading are
    // checked in raw XML because the text conversions would hide this markup.
    const std::string content = zip.Read(*zip.Find("content.xml"), 1 << 20);
    EXPECT_NE(content.find("<text:note text:id=\"ftn1\" text:note-class=\"footnote\">"), std::string::npos);
    EXPECT_NE(content.find(cipher), std::string::npos);
    EXPECT_NE(content.find("<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">Колено III</text:h>"),
              std::string::npos);

    // The living granddaughter: her name, no date, in every format; her mother's dates are there.
    for (const TReportFormat format : Formats) {
        // In each format the living granddaughter's name appears but her birth year does not,
        // while her mother's year and the baptism place do.
        const std::string path = folder_.Path() + "/small." + ReportFormatExtension(format);
        ASSERT_EQ(WriteReport(document, format, QString::fromStdString(path)).toStdString(), "");
        const std::string text = ShownText(format, path);
        EXPECT_NE(text.find("Иванова Мария"), std::string::npos) << text;
        EXPECT_EQ(text.find("2001"), std::string::npos) << text;
        EXPECT_NE(text.find("1880"), std::string::npos) << text;
        EXPECT_NE(text.find("с. Покровское"), std::string::npos) << text;
    }
    // The PDF carries its fonts.
    const std::string fonts = ProgramOutput("pdffonts '" + folder_.Path() + "/small.pdf" + "'");
    // pdffonts prints two header lines and then one line per font; each font line must show " yes
    // " among its columns.
    const std::vector<std::string> lines = SplitLines(fonts);
    ASSERT_GT(lines.size(), 2u) << fonts;
    for (std::size_t i = 2; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find(" yes "), std::string::npos) << lines[i];

    // Only the document step changes here, from the same listing: with LivingInFull the hidden
    // birth year now appears.
    options.LivingInFull = true;
    const TReportDocument full = RospisDocument(rospis, options);
    const std::string html = folder_.Path() + "/full.html";
    ASSERT_EQ(WriteReport(full, TReportFormat::Html, QString::fromStdString(html)).toStdString(), "");
    EXPECT_NE(ShownText(TReportFormat::Html, html).find("2001"), std::string::npos);
}

// For every format, a path in a folder that does not exist yields an error text instead of an
// empty result. ReportFormatNamed accepts names in either case and gives nullopt for an unknown
// one.
TEST(ReportFiles, AFileThatCannotBeWrittenIsSaidSo)
{
    TReportDocument document;
    document.Add(TReportBlockKind::Paragraph, "текст");
    for (const TReportFormat format : Formats)
        EXPECT_FALSE(WriteReport(document, format, QStringLiteral("/nonexistent-folder/report")).isEmpty())
            << ReportFormatExtension(format);
    EXPECT_EQ(ReportFormatNamed("ODT"), TReportFormat::Odt);
    EXPECT_EQ(ReportFormatNamed("html"), TReportFormat::Html);
    EXPECT_EQ(ReportFormatNamed("doc"), std::nullopt);
}

}  // namespace
