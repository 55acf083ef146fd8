/*
 * Checks the functions that turn card fields into display text: name variant lists, a person's
 * one-line label, sex words, a card's display name read from a storage folder, and changing the
 * case of the first letter. Most tests run a table of inputs and expected texts through a
 * function. The PersonLine test also checks that the appending form gives the same text after an
 * existing prefix. The card-reading test builds a temporary storage folder before it asks for
 * names.
 */
#include "store/CardStore.h"
#include "store/CommaText.h"
#include "store/DisplayText.h"

#include <gtest/gtest.h>

#include "common/TestFolder.h"

TEST(DisplayText, NameVariants)
{
    // A comma-separated field shows its last variant, followed by its first in parentheses; middle
    // variants are dropped, as "a,b,c" giving "c (a)" shows. An empty first or last variant still
    // keeps its place and its blank.
    struct {
        const char *Field;
        const char *Text;
    } const cases[] = {
        {"", ""},
        {"Анна", "Анна"},
        {"Петрова,Иванова", "Иванова (Петрова)"},
        {"a,b,c", "c (a)"},
        {"Анна,", " (Анна)"},
        {",Анна", "Анна ()"},
        // Quoted variants (stored so because they hold a blank or a comma)
        // show without the storage's quotes.
        {"\"Albert Augustus Charles\"", "Albert Augustus Charles"},
        {"\"Анна Мария\",Анна", "Анна (Анна Мария)"},
        {"\"a, b\",c", "c (a, b)"},
        {"\"say \"\"Bob\"\"\"", "say \"Bob\""},
        {"\"\"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NameVariantsText(c.Field), c.Text) << c.Field;

    // The list form takes variants that are already split. Splitting a quoted field first gives
    // the same text as passing that field whole to NameVariantsText.
    EXPECT_EQ(NameListText({}), "");
    EXPECT_EQ(NameListText({"Анна"}), "Анна");
    EXPECT_EQ(NameListText({"a", "b", "c"}), "c (a)");
    EXPECT_EQ(NameListText(SplitCommaText("\"Анна Мария\",Анна")), "Анна (Анна Мария)");
}

TEST(DisplayText, PersonLine)
{
    // Birthday is DD.MM.YYYY, with zeros for unknown parts. The expected texts show each date
    // form: year only, month name and year, or full date. An unknown year shows nothing.
    struct {
        const char *Surname, *Name, *Patronymic, *Birthday;
        const char *Text;
    } const cases[] = {
        {"", "", "", "00.00.0000", "(без имени)"},
        {"", "", "", "00.00.1950", "(без имени) 1950 год"},
        {"", "\"\"", "", "00.00.0000", "(без имени)"},
        {"Иванова,Петрова", "Анна", "", "00.03.1950", "Петрова (Иванова) Анна Март 1950 года"},
        {"Иванов", "Иван", "Иванович", "05.03.1950", "Иванов Иван Иванович 05.03.1950"},
        {"Иванов", "", "", "15.03.0000", "Иванов "},  // an empty date text still adds its blank
        {"Иванов", "", "", "", "Иванов "},
        {"", "Иван", "", "31.02.1950", "Иван 31.02.1950"},
        {"Windsor", "\"Albert Augustus Charles\"", "", "00.00.0000", "Windsor Albert Augustus Charles"},
    };
    for (const auto &c : cases) {
        TPersonRecord r;
        r.Surname = c.Surname;
        r.Name = c.Name;
        r.Patronymic = c.Patronymic;
        r.Birthday = c.Birthday;
        EXPECT_EQ(PersonDisplayText(r), c.Text);
        // The appending form leaves what is there alone, even when it adds nothing.
        std::string text = "x";
        AppendPersonDisplayText(text, r);
        EXPECT_EQ(text, std::string("x") + c.Text);
    }
}

TEST(DisplayText, SexNames)
{
    EXPECT_EQ(SexName(0), "Неизвестно");
    EXPECT_EQ(SexName(1), "Мужской");
    EXPECT_EQ(SexName(2), "Женский");
    // Codes other than 0, 1 and 2, negative ones included, show as their number.
    EXPECT_EQ(SexName(5), "5");
    EXPECT_EQ(SexName(-1), "-1");
}

TEST(DisplayText, PersonDisplayNameReadsTheCard)
{
    TTestFolder folder;
    folder.MakeCard("a", "[Main]\r\nName=Ivan\r\n");
    folder.MakeCard("default_card", "[Main]\r\nName=Default\r\n");
    // An empty identifier gives a fixed word, and a blank one reads the default_card card. A
    // missing folder and ".." give empty text.
    EXPECT_EQ(PersonDisplayName(folder.Storage(), ""), "Не известно");
    EXPECT_EQ(PersonDisplayName(folder.Storage(), "a"), "Ivan");
    EXPECT_EQ(PersonDisplayName(folder.Storage(), " "), "Default");
    EXPECT_EQ(PersonDisplayName(folder.Storage(), "missing"), "");
    EXPECT_EQ(PersonDisplayName(folder.Storage(), ".."), "");
    folder.MakeCard("nameless", "[Main]\r\nSex=1\r\n");
    // A card that exists but has no name fields shows the placeholder.
    EXPECT_EQ(PersonDisplayName(folder.Storage(), "nameless"), "(без имени)");
}

// Each pair both ways: the letters at the ends of the Russian alphabet's two
// UTF-8 blocks, Ё outside them, and what has no case.
TEST(DisplayText, FirstLetterCase)
{
    // Each pair is checked in both directions, so every case also tests LowerFirst on the capital
    // form.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"крещение", "Крещение"}, {"а", "А"}, {"пя", "Пя"}, {"рождение", "Рождение"}, {"я", "Я"},
        {"ёлка", "Ёлка"},         {"xy", "Xy"}, {"", ""},     {"1-я", "1-я"},           {"ß", "ß"},
    };
    for (const auto &[lower, capital] : cases) {
        EXPECT_EQ(CapitalizedFirst(lower), capital) << lower;
        EXPECT_EQ(LowerFirst(capital), lower) << capital;
    }
}
