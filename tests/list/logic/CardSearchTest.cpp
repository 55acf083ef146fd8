#include "list/logic/CardSearch.h"

#include <gtest/gtest.h>

namespace {

struct TFoldCase {
    const char *Text;
    const char *Folded;
};

class SearchFoldedTest : public testing::TestWithParam<TFoldCase> {};

TEST_P(SearchFoldedTest, LowersLettersMakesЁЕAndBlanksSigns)
{
    EXPECT_EQ(SearchFolded(GetParam().Text), GetParam().Folded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchFoldedTest,
    testing::Values(TFoldCase{"Victoria ALEXANDRINA", "victoria alexandrina"},
                    TFoldCase{"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", "абвгдежзийклмнопрстуфхцчшщъыьэюя"},
                    TFoldCase{"Ёлкин Пётр Семёнович", "елкин петр семенович"},
                    TFoldCase{"ÉLISABETH Łukasz ŒDIPE Ÿ", "élisabeth łukasz œdipe ÿ"},
                    TFoldCase{"ΑΛΕΞΆΝΔΡΑ", "αλεξάνδρα"}, TFoldCase{"ЇЖАК Ѣ", "їжак ѣ"},
                    // Signs outside ASCII end words like blanks; ASCII ones stay.
                    TFoldCase{"Анна«Мария»—Луиза 1.2", "анна мария  луиза 1.2"},
                    // No valid UTF-8: kept byte for byte.
                    TFoldCase{"a\xC0\xFF\xE2\x80z", "a\xC0\xFF\xE2\x80z"}, TFoldCase{"", ""}));

struct TMatchCase {
    const char *Texts;  // as a row gives them, folded
    const char *Typed;
    bool Shown;
};

class SearchMatchesTest : public testing::TestWithParam<TMatchCase> {};

TEST_P(SearchMatchesTest, EveryWordTypedStartsAWordOfTheRow)
{
    const TMatchCase &c = GetParam();
    EXPECT_EQ(SearchMatches(SearchFolded(c.Texts), SearchWords(c.Typed)), c.Shown) << c.Texts << " / " << c.Typed;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchMatchesTest,
    testing::Values(TMatchCase{"Иванов\nПётр\nСемёнович\n", "", true},
                    TMatchCase{"Иванов\nПётр\nСемёнович\n", "   ", true},
                    TMatchCase{"Иванов\nПётр\nСемёнович\n", "пет", true},
                    TMatchCase{"Иванов\nПетр\nСеменович\n", "ПЁТР", true},
                    TMatchCase{"Иванов\nПётр\nСемёнович\n", "сем ив", true},
                    TMatchCase{"Иванов\nПётр\nСемёнович\n", "сем сидоров", false},
                    // Inside a word is not at its start.
                    TMatchCase{"Иванов\nПётр\nСемёнович\n", "ванов", false},
                    TMatchCase{"Saxe-Coburg and Gotha\n", "coburg", true},
                    TMatchCase{"Saxe-Coburg and Gotha\n", "oburg", false},
                    TMatchCase{"Victoria\n24.05.1819\n", "1819", true},
                    TMatchCase{"Victoria\n24.05.1819\n", "24.05", true},
                    TMatchCase{"Victoria\n24.05.1819\n", "819", false},
                    TMatchCase{"Victoria\nСентябрь 1901 года\n", "сент 1901", true},
                    // A later occurrence at a word start counts although the first is inside a word.
                    TMatchCase{"Анна Нана\n", "на", true},
                    // Several words may find the same word of the row.
                    TMatchCase{"Анна\n", "ан а", true}));

TEST(SearchWordsTest, SplitsAtBlanksAndFolds)
{
    EXPECT_EQ(SearchWords("  Ёлкин\tПЁТР  "), (std::vector<std::string>{"елкин", "петр"}));
    EXPECT_TRUE(SearchWords(" \t ").empty());
}

} // namespace
