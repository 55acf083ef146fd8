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
    EXPECT_EQ(SearchMatches(SearchFolded(c.Texts), SearchTerms(c.Typed, TSearchVariants())), c.Shown)
        << c.Texts << " / " << c.Typed;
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

// The forms of one name find each other as whole words; the word typed still
// finds the start of a word, and a form that is no whole word typed finds nothing more.
TEST(SearchVariantsTest, OneNameFindsItsOtherForms)
{
    TNameVariantGroups groups;
    AddNameVariants(groups, "# comment\n Иоанн, Иван ,Ваня\nЕвдокия,Авдотья\r\nЕдинственный\n");
    ASSERT_EQ(groups.size(), 2u);
    const TSearchVariants variants(groups);
    struct TCase {
        const char *Texts, *Typed;
        bool Shown;
    };
    const TCase cases[] = {
        {"Смирнов\nИван\n", "иоанн", true},
        {"Смирнов\nИван\n", "ИОАНН смирнов", true},
        {"Смирнов\nВаня\n", "Иван", true},
        {"Смирнова\nАвдотья\n", "евдокия", true},
        {"Иванов\nПётр\n", "иоанн", false},    // a form is a whole word, not a surname's start
        {"Смирнов\nИван\n", "иоан", false},    // no form of the dictionary yet
        {"Иоанникий\n", "иван", false},
        {"Иоанникий\n", "иоанн", true},         // the typed word itself still starts words
    };
    for (const TCase &c : cases)
        EXPECT_EQ(SearchMatches(SearchFolded(c.Texts), SearchTerms(c.Typed, variants)), c.Shown)
            << c.Texts << " / " << c.Typed;

    // The dictionary the program ships.
    EXPECT_TRUE(SearchMatches(SearchFolded("Иван\n"), SearchTerms("Иоанн", TSearchVariants(NameVariantGroups()))));
    EXPECT_TRUE(SearchMatches(SearchFolded("Алексѣй\n"), SearchTerms("алексей", TSearchVariants(NameVariantGroups()))));
}

TEST(SearchWordsTest, SplitsAtBlanksAndFolds)
{
    EXPECT_EQ(SearchWords("  Ёлкин\tПЁТР  "), (std::vector<std::string>{"елкин", "петр"}));
    EXPECT_TRUE(SearchWords(" \t ").empty());
}

} // namespace
