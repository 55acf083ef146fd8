#include "gedcom/GedcomReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const std::string Data = std::string(KINLORE_TEST_DATA) + "/gedcom/encodings/";

std::string Value(const gedcom::TGedcomDocument &doc, std::string_view xref, std::string_view tag)
{
    for (std::int32_t r : doc.Records)
        if (doc.Nodes[r].Xref == xref)
            return std::string(doc.ChildValue(r, tag));
    return "(no record " + std::string(xref) + ")";
}

std::size_t Count(const gedcom::TGedcomDocument &doc, std::string_view tag)
{
    std::size_t n = 0;
    for (std::int32_t r : doc.Records)
        n += doc.Nodes[r].Tag == tag;
    return n;
}

// The real files with encoding traps: the character set each is read in, and
// names in it decoded right (a byte order mark wins over the header's CHAR).
TEST(GedcomReaderTest, RealFilesDecodeInTheirCharacterSet)
{
    struct TCase {
        const char *File, *Charset;
        std::size_t People;
        const char *Xref, *Name;
    };
    const TCase cases[] = {
        {"utf8_crlf_bom.ged", "UTF-8", 10, "I9", "Ellen /Łowenstėin/"},
        {"utf8_cr_nobom.ged", "UTF-8", 10, "I2", "Mary /Hægermann/"},
        {"utf16le.ged", "UTF-16LE", 0, "SUBM001", "Matt /Harrah/"},
        {"utf16be.ged", "UTF-16BE", 0, "SUBM001", "Matt /Harrah/"},
        {"unicode-littleendian-crlf.ged", "UTF-16LE", 35, "FATHER", "/cyrillic/"},
        {"ANSEL.GED", "ANSEL", 35, "CHILD6", "code: E2 (Unicode: acute, 0301)/acute accent/"},
        {"superlongline-ansel.ged", "ANSEL", 0, "SUBM001", "Matt /Harrah/"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.File);
        const gedcom::TGedcomDocument doc = gedcom::ReadGedcomFile(Data + c.File);
        EXPECT_EQ(doc.Charset, c.Charset);
        EXPECT_EQ(Count(doc, "INDI"), c.People);
        EXPECT_EQ(Value(doc, c.Xref, "NAME"), c.Name);
        EXPECT_TRUE(doc.Issues.empty()) << doc.Issues.front().Text;
        EXPECT_TRUE(doc.SkippedLines.empty());
    }

    const gedcom::TGedcomDocument utf8 = gedcom::ReadGedcomFile(Data + "utf8_cr_nobom.ged");
    EXPECT_EQ(Value(utf8, "I7", "NAME"), "Daniel /Ćuarón/");

    // UTF-16 without a mark, LF CR line ends: Cyrillic and Greek places.
    const gedcom::TGedcomDocument unicode = gedcom::ReadGedcomFile(Data + "unicode-littleendian-crlf.ged");
    auto place = [&](const gedcom::TGedcomDocument &doc, std::string_view xref, std::string_view event) {
        for (std::int32_t r : doc.Records)
            if (doc.Nodes[r].Xref == xref)
                return std::string(doc.ChildValue(doc.Child(r, event), "PLAC"));
        return std::string();
    };
    EXPECT_EQ(place(unicode, "FATHER", "BIRT"), "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    EXPECT_EQ(place(unicode, "MOTHER", "DEAT"), "αβγδεζηθικλμνξοπρςστυφχψω");

    // ANSEL: spacing letters by table, combining marks moved after their
    // letter and composed where Unicode has the letter.
    const gedcom::TGedcomDocument ansel = gedcom::ReadGedcomFile(Data + "ANSEL.GED");
    EXPECT_EQ(place(ansel, "CHILD0", "BIRT"),
              "slash l - uppercase (Ł), slash o - uppercase (Ø), slash d - uppercase (Đ), thorn - uppercase (Þ)");
    EXPECT_EQ(place(ansel, "CHILD3", "DEAT"),
              "musical sharp (♯), inverted question mark (¿), inverted exclamation mark (¡), es zet (ß)");
    EXPECT_EQ(place(ansel, "CHILD6", "BIRT").substr(0, 12), "ÁB\u0301ĆD\u0301É");
    EXPECT_EQ(place(ansel, "CHILD12", "DEAT").substr(0, 5), "äb\u0308");
    EXPECT_EQ(Value(ansel, "SUBMITTER", "ADDR"), "email: h.eichmann@gmx.de");  // "@@" is one "@"

    // A line of 371 characters is read whole.
    const gedcom::TGedcomDocument longLine = gedcom::ReadGedcomFile(Data + "superlongline-ansel.ged");
    for (std::int32_t r : longLine.Records)
        if (longLine.Nodes[r].Xref == "N1") {
            EXPECT_GT(longLine.Nodes[r].Value.size(), 255u);
            EXPECT_TRUE(longLine.Nodes[r].Value.ends_with("files."));
        }
}

TEST(GedcomReaderTest, LineEndsAndContinuationsKeepEveryBlank)
{
    // CONC joins without adding or removing a blank (5.5.1 splits mid-word,
    // older writers at a blank, either side); CONT is a line break.
    const std::string text = "0 HEAD\n1 CHAR UTF-8\n0 @N1@ NOTE First \n1 CONC part\n1 CONC  and more\n"
                             "1 CONT \n1 CONT   indented\n  0 @I1@ INDI\n1 NAME Ann /Lee/\n0 TRLR\n";
    std::string expectedNote = "First part and more\n\n  indented";
    for (const char *end : {"\n", "\r\n", "\r", "\n\r"}) {
        std::string file;
        for (char c : text)
            if (c == '\n')
                file += end;
            else
                file += c;
        SCOPED_TRACE(testing::PrintToString(end));
        const gedcom::TGedcomDocument doc = gedcom::ReadGedcomBytes(file);
        ASSERT_EQ(doc.Records.size(), 4u);
        EXPECT_EQ(doc.Nodes[doc.Records[1]].Value, expectedNote);
        EXPECT_EQ(Value(doc, "I1", "NAME"), "Ann /Lee/");
        EXPECT_EQ(doc.Nodes[doc.Child(doc.Records[2], "NAME")].Line, 9u);
        EXPECT_TRUE(doc.Issues.empty());
    }
}

TEST(GedcomReaderTest, CharsetsOfEightBitFiles)
{
    struct TCase {
        std::string Header, Body;
        const char *Charset;
        std::string Name;
        bool Chosen = false;  // read in the code page the user chooses
    };
    const TCase cases[] = {
        {"1 CHAR ANSI", "\xC8\xE2\xE0\xED", "CP1251", "Иван", true},       // the chosen code page
        {"1 CHAR CP1252", "Ren\xE9", "CP1252", "René"},                    // the header's code page
        {"1 CHAR CP1251", "\xC8\xE2\xE0\xED", "CP1251", "Иван"},
        {"", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "UTF-8", "Иван"},          // no CHAR, valid UTF-8
        {"", "\xC8\xE2\xE0\xED", "CP1251", "Иван", true},                   // no CHAR, not UTF-8
        {"1 CHAR ANSI", "Ivan", "ANSI", "Ivan"},                            // ASCII text: no choice needed
        {"1 CHAR ASCII", "Ren\xC3\xA9", "UTF-8", "René"},                  // declared ASCII, really UTF-8
        {"1 CHAR ANSEL", "Ren\xE2" "e", "ANSEL", "René"},
        {"1 GEDC\n2 VERS 7.0", "Ren\xC3\xA9", "UTF-8", "René"},             // 7.0 is UTF-8
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Header);
        const std::string file = "0 HEAD\n" + c.Header + "\n0 @I1@ INDI\n1 NAME " + c.Body + "\n0 TRLR\n";
        const gedcom::TGedcomDocument doc = gedcom::ReadGedcomBytes(file);
        EXPECT_EQ(doc.Charset, c.Charset);
        EXPECT_EQ(Value(doc, "I1", "NAME"), c.Name);
        EXPECT_EQ(doc.ChosenCodePage, c.Chosen);
    }
    gedcom::TReadOptions options;
    options.AnsiCodePage = "CP1250";
    EXPECT_EQ(Value(gedcom::ReadGedcomBytes("0 HEAD\n1 CHAR ANSI\n0 @I1@ INDI\n1 NAME \xA3\xF3\x64\x9F\n0 TRLR\n", options),
                    "I1", "NAME"),
              "Łódź");
}

// Hostile and broken input: an error or a warning with the line's number,
// never a crash.
TEST(GedcomReaderTest, BrokenInputIsRefusedOrNotedByLine)
{
    for (const std::string &bad : {std::string(), std::string("\x89PNG\r\n\x1A\n\0\0\0", 11), std::string("1 HEAD\n0 TRLR\n"),
                                   std::string("0 HEADER\n"), std::string("\xFF\xFE", 2)}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        EXPECT_THROW(gedcom::ReadGedcomBytes(bad), gedcom::TGedcomError);
    }

    const gedcom::TGedcomDocument doc = gedcom::ReadGedcomBytes(
        "0 HEAD\n"
        "0 @I1@ INDI\n"
        "garbage here\n"      // 3
        "1 NAME Ann /Lee/\n"
        "3 DATE 1900\n"       // 5: level 3 under level 1
        "1 @X INDI\n"         // 6: an xref not closed
        "1 N@ME x\n"          // 7: no tag
        "99999 NAME x\n"      // 8: no level
        "0 @I2@ INDI\n"
        "1 NAME Bob\n");      // 10, no TRLR: truncated
    EXPECT_EQ(doc.SkippedLines, (std::vector<std::size_t>{3, 5, 6, 7, 8}));
    EXPECT_EQ(Value(doc, "I1", "NAME"), "Ann /Lee/");
    EXPECT_EQ(Value(doc, "I2", "NAME"), "Bob");
    ASSERT_FALSE(doc.Issues.empty());
    EXPECT_EQ(doc.Issues.back().Line, 10u);
    EXPECT_NE(doc.Issues.back().Text.find("TRLR"), std::string::npos);

    // A 10 MB line and a million CONC lines are read in one piece each.
    std::string huge = "0 HEAD\n0 @N1@ NOTE " + std::string(10 << 20, 'x') + "\n";
    for (int i = 0; i < 1'000'000; ++i)
        huge += "1 CONC y\n";
    huge += "0 TRLR\n";
    const gedcom::TGedcomDocument big = gedcom::ReadGedcomBytes(huge);
    EXPECT_EQ(big.Nodes[big.Records[1]].Value.size(), (10u << 20) + 1'000'000u);

    gedcom::TReadOptions small;
    small.MaxLines = 3;
    EXPECT_THROW(gedcom::ReadGedcomBytes("0 HEAD\n0 @I1@ INDI\n1 NAME a\n0 TRLR\n", small), gedcom::TGedcomError);
}

}  // namespace
