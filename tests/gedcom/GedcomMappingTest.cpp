#include "gedcom/GedcomMapping.h"

#include <gtest/gtest.h>

namespace {

const std::string Begin = std::string(gedcom::SectionBegin) + "\r\n";
const std::string End = std::string(gedcom::SectionEnd) + "\r\n";

TEST(GedcomMappingTest, LinesGoIntoOneSectionAndAreNeverDoubled)
{
    // A biography without a section gets one at its end, after a line break.
    const std::string first = gedcom::AddToBiography("Жил в Туле.", {"Рождение, место: Тула", "Занятие: кузнец"});
    EXPECT_EQ(first, "Жил в Туле.\r\n" + Begin + "Рождение, место: Тула\r\nЗанятие: кузнец\r\n" + End);

    // Importing the same again (a re-import of an export) changes nothing;
    // a new line joins the section, the text around it stays.
    EXPECT_EQ(gedcom::AddToBiography(first, {"Занятие: кузнец", "Рождение, место: Тула"}), first);
    const std::string edited = first + "Дописано потом.\r\n";
    EXPECT_EQ(gedcom::AddToBiography(edited, {"Крещение: 1850"}),
              "Жил в Туле.\r\n" + Begin + "Рождение, место: Тула\r\nЗанятие: кузнец\r\nКрещение: 1850\r\n" + End +
                  "Дописано потом.\r\n");

    EXPECT_EQ(gedcom::AddToBiography("", {"a: b"}), Begin + "a: b\r\n" + End);
    EXPECT_EQ(gedcom::AddToBiography("Текст\r\n", {}), "Текст\r\n");
}

TEST(GedcomMappingTest, SplitFindsTheSectionWhateverTheLineEnds)
{
    const gedcom::TBiographyParts parts =
        gedcom::SplitBiography("До\n" + std::string(gedcom::SectionBegin) + "\na: 1\rb: 2\r\n" +
                               std::string(gedcom::SectionEnd) + "\nПосле");
    EXPECT_TRUE(parts.HasSection);
    EXPECT_EQ(parts.Before, "До\n");
    EXPECT_EQ(parts.Lines, (std::vector<std::string>{"a: 1", "b: 2"}));
    EXPECT_EQ(parts.After, "После");

    // A section whose end marker was deleted by hand runs to the end.
    const gedcom::TBiographyParts open = gedcom::SplitBiography(Begin + "a: 1\r\n");
    EXPECT_EQ(open.Lines, (std::vector<std::string>{"a: 1"}));
    EXPECT_FALSE(gedcom::SplitBiography("Только текст").HasSection);
}

}  // namespace
