/*
 * Checks the plain-text summary PersonSummaryText builds from a person record, one parameterized
 * case per card shape, and the line EventLineText builds for an event of a given kind and
 * description.
 */
#include "frames/logic/PersonSummary.h"
#include "store/CardDetails.h"
#include "store/CardStore.h"

#include <gtest/gtest.h>

namespace {

// One card shape: the six record fields the summary reads, the exact text expected with CR LF
// between lines, and a Title printed when the case fails.
struct TSummaryCase {
    const char *Title;
    const char *Surname;
    const char *Name;
    const char *Patronymic;
    const char *Birthday;
    const char *Obit;
    const char *Comment;
    const char *Expected;
};

class PersonSummaryTest : public testing::TestWithParam<TSummaryCase> {};

TEST_P(PersonSummaryTest, BuildsTheText)
{
    const TSummaryCase &c = GetParam();
    TPersonRecord record;
    record.Surname = c.Surname;
    record.Name = c.Name;
    record.Patronymic = c.Patronymic;
    record.Birthday = c.Birthday;
    record.Obit = c.Obit;
    record.Comment = c.Comment;
    // Traced from the cases: a comment follows the names and dates with no break added after it,
    // while an empty comment still leaves the break after the last line; "00.00.0000" drops its
    // date line, but an empty date text keeps an empty label.
    EXPECT_EQ(PersonSummaryText(record), c.Expected) << c.Title;
}

// Each case is named "case" plus its index because gtest parameter names may hold only letters,
// digits and underscores, and the titles hold blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, PersonSummaryTest,
    testing::Values(
        TSummaryCase{"full card", "Иванов", "Иван", "Петрович", "15.03.1950", "00.00.0000", "Учитель",
                     "Иванов Иван Петрович\r\nДата рождения: 15.03.1950\r\nУчитель"},
        TSummaryCase{"no names", "", "", "", "00.00.0000", "00.00.0000", "", "(без имени)\r\n"},
        TSummaryCase{"day unknown", "", "Анна", "", "00.03.1950", "00.00.0000", "",
                     "Анна\r\nДата рождения: Март 1950 года\r\n"},
        TSummaryCase{"year unknown: the label stays, no date follows", "", "", "", "15.03.0000", "00.00.0000",
                     "", "(без имени)\r\nДата рождения: \r\n"},
        TSummaryCase{"death date alone", "Петров", "", "", "00.00.0000", "00.00.1941", "",
                     "Петров\r\nДата смерти: 1941 год\r\n"},
        TSummaryCase{"comment right after the names", "Петров", "", "", "00.00.0000", "00.00.0000",
                     "строка 1\r\nстрока 2", "Петров\r\nстрока 1\r\nстрока 2"},
        TSummaryCase{"name variants: latest, then earliest", "Петрова,Сидорова,Иванова", "Анна", "",
                     "00.00.0000", "00.00.0000", "", "Иванова (Петрова) Анна\r\n"},
        TSummaryCase{"an empty date text is not the unknown date", "", "", "", "", "", "",
                     "(без имени)\r\nДата рождения: \r\nДата смерти: \r\n"}),
    [](const testing::TestParamInfo<TSummaryCase> &testCase) { return "case" + std::to_string(testCase.index); });

// An event's line: the "Y" and "N" of GEDCOM's event lines are not shown as
// texts, an attribute's value always is.
TEST(EventLineTextTest, SaysWhatTheEventLineMeans)
{
    struct TCase {
        TEventKind Kind;
        const char *Description;
        const char *Expected;
    };
    // Worked cases: Marriage with "Y" or with an empty description gives just "Брак", Divorce with
    // "N" gives "Развод: не было", and Occupation with "N" gives "Занятие: N".
    for (const TCase &c : {TCase{TEventKind::Divorce, "N", "Развод: не было"}, TCase{TEventKind::Marriage, "Y", "Брак"},
                           TCase{TEventKind::Marriage, "", "Брак"},
                           TCase{TEventKind::Occupation, "N", "Занятие: N"}}) {
        TEvent event;
        event.Kind = c.Kind;
        event.Description = c.Description;
        EXPECT_EQ(EventLineText(event), c.Expected) << c.Description;
    }
}

} // namespace
