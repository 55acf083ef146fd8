/*
 * Tests two splitters and one joiner of comma-separated item lists. SplitCommaText trims blanks
 * around items and lets an unquoted blank end an item, while SplitNamesText keeps blanks as part
 * of items. Both honour double quotes, with a doubled quote inside giving one quote. Text made by
 * JoinNamesText must read back unchanged through SplitNamesText.
 */
#include "store/CommaText.h"

#include <gtest/gtest.h>

using TItems = std::vector<std::string>;

// Empty or blank text gives no items, while a comma at either end, or two commas together, yields
// an empty item rather than being dropped.
TEST(CommaText, CardListSplitting)
{
    struct {
        std::string Text;
        TItems Items;
    } const cases[] = {
        {"", {}},
        {"   ", {}},
        {"Анна", {"Анна"}},
        {"Иванова,Петрова", {"Иванова", "Петрова"}},
        {" Иванова , Петрова ", {"Иванова", "Петрова"}},
        {"Анна Мария", {"Анна", "Мария"}},  // outside quotes a blank ends an item
        {"\"Анна Мария\",Анна", {"Анна Мария", "Анна"}},
        {"\"a,b\",\"say \"\"hi\"\"\"", {"a,b", "say \"hi\""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"\"\"", {""}},
        {"\"open", {"open"}},  // an unclosed quote runs to the end
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitCommaText(c.Text), c.Items) << c.Text;
}

TEST(CommaText, NamesMemoSplitting)
{
    struct {
        std::string Text;
        TItems Items;
    } const cases[] = {
        {"", {}},
        {"Анна Мария,Анна", {"Анна Мария", "Анна"}},  // blanks belong to the items
        {" a , b ", {" a ", " b "}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"\"a,\"\"b\"\"\",c", {"a,\"b\"", "c"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitNamesText(c.Text), c.Items) << c.Text;
}

TEST(CommaText, JoiningAndReadingBackGiveTheSameItems)
{
    struct {
        TItems Items;
        std::string Text;
    } const cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"Иванова", "Петрова"}, "Иванова,Петрова"},
        {{"Анна Мария", "Анна"}, "\"Анна Мария\",Анна"},
        {{"a,b", "say \"hi\"", "tab\there"}, "\"a,b\",\"say \"\"hi\"\"\",\"tab\there\""},
        {{"a", ""}, "a,"},
        {{"", ""}, ","},
        {{"", "a"}, ",a"},
    };
    for (const auto &c : cases) {
        // Quotes are added only where the cases need them: for a lone empty item, or for an item
        // holding a blank, comma, quote or tab. Empty items among others stay bare, so {"", ""}
        // joins as a single comma.
        EXPECT_EQ(JoinNamesText(c.Items), c.Text);
        EXPECT_EQ(SplitNamesText(JoinNamesText(c.Items)), c.Items) << c.Text;
    }
}
