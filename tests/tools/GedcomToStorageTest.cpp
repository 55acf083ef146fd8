/*
 * Checks the GEDCOM converter in three steps: date strings become card dates with zeros for
 * missing parts, a small GEDCOM text is read into person records the same way whatever its line
 * ends, and those records are written as cards whose parent, child and spouse links agree from
 * both sides. The written storage is read back with LoadPerson to check each field, and a second
 * write into the same storage must throw.
 */
#include "../../tools/GedcomToStorage.h"

#include "common/TestFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(GedcomToStorageTest, DatesBecomePartialCardDates)
{
    // Each pair maps a GEDCOM date to the card form day.month.year: a missing part becomes zeros,
    // ABT, BEF and BET are dropped, and only the first year of a slash range or BET span is kept,
    // so "BET 1800 AND 1810" gives 00.00.1800 and an empty date gives 00.00.0000.
    const std::pair<const char *, const char *> cases[] = {
        {"24 MAY 1819", "24.05.1819"},  {" 5 AUG 1901", "05.08.1901"}, {"JAN 1981", "00.01.1981"},
        {"1831", "00.00.1831"},         {"20 JUL", "20.07.0000"},      {"ABT 1103/1105", "00.00.1103"},
        {"BEF  8 JUL 1337", "08.07.1337"}, {"BET 1800 AND 1810", "00.00.1800"}, {"", "00.00.0000"},
    };
    for (const auto &[gedcom, card] : cases)
        EXPECT_EQ(gedcom::CardDateOf(gedcom), card) << gedcom;
}

TEST(GedcomToStorageTest, PeopleAndFamiliesBecomeCardsLinkedBothWays)
{
    // F1: H and W with children C1, C2; F2: H and a second wife V with C3 and
    // A, who belongs to F3 by birth (its first FAMC) and so is listed by F3's
    // parent only.
    const std::string text("0 HEAD\r\n"
                          "0 @H@ INDI\r\n1 NAME John Henry  /of  York/\r\n1 TITL Duke\r\n1 SEX M\r\n"
                          "1 BIRT\r\n2 DATE 2 JAN 1700\r\n2 PLAC York\r\n1 DEAT\r\n2 DATE 1760\r\n"
                          "1 FAMS @F1@\r\n1 FAMS @F2@\r\n"
                          "0 @W@ INDI\r\n1 NAME Ann /Smith/\r\n1 SEX F\r\n1 FAMS @F1@\r\n"
                          "0 @V@ INDI\r\n1 NAME Vera//\r\n1 SEX F\r\n1 FAMS @F2@\r\n"
                          "0 @C1@ INDI\r\n1 NAME Carl\r\n1 FAMC @F1@\r\n"
                          "0 @C2@ INDI\r\n1 NAME Cora /York/\r\n1 FAMC @F1@\r\n"
                          "0 @C3@ INDI\r\n1 NAME Cid /York/\r\n1 FAMC @F2@\r\n"
                          "0 @A@ INDI\r\n1 NAME Abe\r\n1 FAMC @F3@\r\n1 FAMC @F2@\r\n"
                          "0 @P@ INDI\r\n1 NAME Pat\r\n1 SEX M\r\n1 FAMS @F3@\r\n"
                          "0 @F1@ FAM\r\n1 HUSB @H@\r\n1 WIFE @W@\r\n1 CHIL @C1@\r\n1 CHIL @C2@\r\n"
                          "0 @F2@ FAM\r\n1 HUSB @H@\r\n1 WIFE @V@\r\n1 CHIL @C3@\r\n1 CHIL @A@\r\n"
                          "0 @F3@ FAM\r\n1 HUSB @P@\r\n1 CHIL @A@\r\n"
                          "0 TRLR\r\n");
    std::istringstream in(text);
    // Only the eight INDI records become person records; the FAM records only link them.
    const std::vector<TPersonRecord> records = gedcom::ReadGedcom(in);
    ASSERT_EQ(records.size(), 8u);

    // Every line end GEDCOM allows (old Macintosh files end lines with CR).
    for (const char *end : {"\r", "\n", "\n\r"}) {
        // Rebuilds the text with each CR dropped and each LF replaced by the chosen end, so the
        // parsed records must equal those from the CRLF text.
        std::string other;
        for (char c : text)
            if (c == '\n')
                other += end;
            else if (c != '\r')
                other += c;
        std::istringstream otherIn(other);
        EXPECT_TRUE(gedcom::ReadGedcom(otherIn) == records) << testing::PrintToString(end);
    }

    TTestFolder folder;
    gedcom::WriteStorage(folder.Storage(), records);
    // The given name and the part between slashes become Name and Surname, with runs of spaces cut
    // to one and each wrapped in double quotes; TITL goes to Comment, SEX M gives 1, and Children
    // and Spouses are CRLF-ended lists in the order of H's FAMS families.
    const TPersonRecord h = LoadPerson("H", folder.Storage());
    EXPECT_EQ(h.Name, "\"John Henry\"");
    EXPECT_EQ(h.Surname, "\"of York\"");
    EXPECT_EQ(h.Sex, 1);
    EXPECT_EQ(h.Birthday, "02.01.1700");
    EXPECT_EQ(h.Obit, "00.00.1760");
    EXPECT_EQ(h.Comment, "Duke");
    EXPECT_EQ(h.Children, "C1\r\nC2\r\nC3\r\n");
    EXPECT_EQ(h.Spouses, "W\r\nV\r\n");

    const TPersonRecord c2 = LoadPerson("C2", folder.Storage());
    EXPECT_EQ(c2.Father, "H");
    EXPECT_EQ(c2.Mother, "W");
    EXPECT_EQ(LoadPerson("V", folder.Storage()).Children, "C3\r\n");
    // "Vera//" has an empty surname part, which gives an empty Surname rather than a quoted empty
    // string.
    EXPECT_EQ(LoadPerson("V", folder.Storage()).Surname, "");
    // A has two FAMC lines and only the first, F3, sets its parents, so Father is P and Mother
    // stays empty because F3 has no WIFE.
    const TPersonRecord a = LoadPerson("A", folder.Storage());
    EXPECT_EQ(a.Father, "P");
    EXPECT_EQ(a.Mother, "");
    EXPECT_EQ(LoadPerson("P", folder.Storage()).Children, "A\r\n");

    // A second conversion into the same storage would overwrite cards: refused.
    EXPECT_THROW(gedcom::WriteStorage(folder.Storage(), records), std::runtime_error);
}

}  // namespace
