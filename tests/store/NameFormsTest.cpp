/*
 * Tests the Russian name helpers. PatronymicOf builds a son's patronymic (sex 1) or a daughter's
 * (sex 2) from a father's first name. SurnameForSex gives the feminine form of a surname for sex 2
 * and returns it unchanged for sex 1. IsPatronymicForm tells whether a text has the shape of a
 * patronymic.
 */
#include "store/NameForms.h"

#include <gtest/gtest.h>

namespace {

TEST(NameForms, PatronymicFromTheFathersName)
{
    struct TCase {
        const char *Father, *Son, *Daughter;
    };
    // The cases cover the plain -ович/-евич endings, stems in -ий and a soft sign, and the
    // irregular Илья and Никита. They also cover a dropped vowel (Павел to Павлович, Лев to
    // Львович) and Михаил taking й. The last case shows that only the first comma-separated
    // variant is used, trimmed.
    const TCase cases[] = {
        {"Иван", "Иванович", "Ивановна"},     {"Пётр", "Петрович", "Петровна"},
        {"Андрей", "Андреевич", "Андреевна"}, {"Дмитрий", "Дмитриевич", "Дмитриевна"},
        {"Игорь", "Игоревич", "Игоревна"},    {"Илья", "Ильич", "Ильинична"},
        {"Никита", "Никитич", "Никитична"},   {"Павел", "Павлович", "Павловна"},
        {"Лев", "Львович", "Львовна"},        {"Михаил", "Михайлович", "Михайловна"},
        {" Иван,Иоанн", "Иванович", "Ивановна"},  // the first variant of the names field
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(PatronymicOf(c.Father, 1), c.Son) << c.Father;
        EXPECT_EQ(PatronymicOf(c.Father, 2), c.Daughter) << c.Father;
    }
    // Sex 0 and an empty father's name both give an empty result.
    EXPECT_EQ(PatronymicOf("Иван", 0), "");  // no sex, no proposal
    EXPECT_EQ(PatronymicOf("", 1), "");
}

TEST(NameForms, SurnameTakesTheFormOfTheSex)
{
    struct TCase {
        const char *Father, *Daughter;
    };
    // Surnames in -ов/-ев/-ин take -а, adjectival ones in -ский/-ой/-ый become -ая, and those in
    // -ых, -ко and -ово stay as they are. "Ов" stays unchanged because it has no stem before the
    // ending.
    const TCase cases[] = {
        {"Иванов", "Иванова"},         {"Соловьёв", "Соловьёва"},   {"Андреев", "Андреева"},
        {"Пушкин", "Пушкина"},         {"Чайковский", "Чайковская"}, {"Трубецкой", "Трубецкая"},
        {"Толстой", "Толстая"},        {"Белый", "Белая"},           {"Черных", "Черных"},
        {"Шевченко", "Шевченко"},      {"Дурново", "Дурново"},       {"Ов", "Ов"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(SurnameForSex(c.Father, 2), c.Daughter) << c.Father;
        EXPECT_EQ(SurnameForSex(c.Father, 1), c.Father) << c.Father;
    }
}

TEST(NameForms, PatronymicsByTheirForm)
{
    for (const char *yes : {"Петрович", "Андреевич", "Ильич", "Кузьмич", "Петровна", "Андреевна", "Ильинична",
                            "Никитична", " Петрович ", "Петров сын", "Петрова дочь"})
        EXPECT_TRUE(IsPatronymicForm(yes)) << yes;
    // A bare ending with no stem is rejected, and so is a first name followed by a patronymic or a
    // word other than сын/дочь after a surname.
    for (const char *no : {"Иванов", "Пётр", "Мария", "ич", "овна", "Петров", "Иван Петрович", "Петров брат", ""})
        EXPECT_FALSE(IsPatronymicForm(no)) << no;
}

}  // namespace
