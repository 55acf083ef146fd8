/*
 * Checks ExpandTemplate, which replaces percent codes in a template with a card's fields and trims
 * blanks and control characters left by empty parts. A table of cases starts each case from the
 * same baseline card, lets a function alter it, and compares the expansion with the expected text.
 * A second test maps sex codes through the %SX code.
 */
#include "store/FolderTemplate.h"
#include "store/CardStore.h"

#include <gtest/gtest.h>

namespace {

// Baseline: the birth date has only its year, the death date is wholly unknown, and the sex code
// is 1.
TPersonRecord Ivanov()
{
    TPersonRecord card;
    card.Surname = "Иванов";
    card.Name = "Иван";
    card.Patronymic = "Иванович";
    card.Birthday = "00.00.1950";
    card.Obit = "00.00.0000";
    card.Sex = 1;
    return card;
}

// A label shown on failure, the template, a function that alters the baseline card, and the
// expected expansion.
struct TTemplateCase {
    const char *what;
    std::string templateText;
    void (*change)(TPersonRecord &);
    std::string expected;
};

void NoChange(TPersonRecord &) {}

// Codes: %SN surname, %N name, %P patronymic, %B birth date, %O death date, %SX sex word. Letter
// case in a code does not matter.
const TTemplateCase TemplateCases[] = {
    {"default template; the blank before the empty death date is trimmed", "%SN %N %P %B %O", NoChange,
     "Иванов Иван Иванович 1950 год"},
    // An empty part leaves no double blank where it stood, nor one at an end.
    {"empty patronymic", "%SN %N %P %B %O", [](TPersonRecord &c) { c.Patronymic.clear(); },
     "Иванов Иван 1950 год"},
    {"empty name and patronymic", "%SN %N %P %B %O",
     [](TPersonRecord &c) {
         c.Name.clear();
         c.Patronymic.clear();
     },
     "Иванов 1950 год"},
    {"empty surname and birth date, death date known", "%SN %N %P %B %O",
     [](TPersonRecord &c) {
         c.Surname.clear();
         // With no birth year, only the death year shows, in the same year-only form as a birth
         // date.
         c.Birthday = "00.00.0000";
         c.Obit = "00.00.2001";
     },
     "Иван Иванович 2001 год"},
    {"empty death date before a tab", "%N %O\t%SX", NoChange, "Иван Мужской"},
    {"parts in lower case", "%sn-%n", NoChange, "Иванов-Иван"},
    {"parts in mixed case", "%Sn %sX", NoChange, "Иванов Мужской"},
    {"a percent sign that starts no part is dropped", "%X %N", NoChange, "X Иван"},
    {"a final percent sign is dropped", "100%", NoChange, "100"},
    {"name variants show latest and earliest", "%N", [](TPersonRecord &c) { c.Name = "Иван,Johann"; },
     "Johann (Иван)"},
    {"a template without parts gives itself", "  Семья%  ", NoChange, "Семья"},
    {"control characters are trimmed at both ends", "\t%N\r\n", NoChange, "Иван"},
    {"full and month dates", "%B|%O",
     [](TPersonRecord &c) {
         // A full date stays as digits. An unknown day gives the month name with the year in the
         // genitive, as in "Декабрь 1999 года".
         c.Birthday = "05.03.1950";
         c.Obit = "00.12.1999";
     },
     "05.03.1950|Декабрь 1999 года"},
    {"an unknown year hides day and month", "%N %B", [](TPersonRecord &c) { c.Birthday = "15.03.0000"; },
     "Иван"},
    // Later steps scan what earlier ones inserted: a "%B" that came with the
    // name becomes the date, a "%" inside a name is dropped.
    {"a part inside a name is replaced by a later step", "%N", [](TPersonRecord &c) { c.Name = "%B"; },
     "1950 год"},
    {"a percent sign inside a name is dropped", "%N", [](TPersonRecord &c) { c.Name = "50%"; }, "50"},
    // A step does not scan its own insertions again.
    {"an inserted part of the same step stays", "%N", [](TPersonRecord &c) { c.Name = "%N"; }, "N"},
    {"%N does not take the N of %SN", "%SN", NoChange, "Иванов"},
    {"everything empty gives the empty text", "%SN %N %P %B %O",
     [](TPersonRecord &c) { c = TPersonRecord{}; }, ""},
};

TEST(ExpandTemplate, Cases)
{
    for (const TTemplateCase &c : TemplateCases) {
        // Each case starts from a fresh baseline, so one case's change never reaches the next.
        TPersonRecord card = Ivanov();
        c.change(card);
        EXPECT_EQ(ExpandTemplate(c.templateText, card), c.expected) << c.what;
    }
}

TEST(ExpandTemplate, SexWords)
{
    // Codes 0 to 2 have words; any other code, negative ones included, expands to its number.
    const std::pair<int, std::string> cases[] = {
        {0, "Неизвестно"}, {1, "Мужской"}, {2, "Женский"},
        // A code from a hand-edited card has no word: it shows as itself.
        {7, "7"}, {-1, "-1"},
    };
    for (const auto &[sex, word] : cases) {
        TPersonRecord card = Ivanov();
        card.Sex = sex;
        EXPECT_EQ(ExpandTemplate("%SX", card), word) << sex;
    }
}

} // namespace
