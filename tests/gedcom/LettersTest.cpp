#include "gedcom/Letters.h"

#include <gtest/gtest.h>

namespace {

// What a card's code page cannot hold becomes the nearest letters it can,
// never nothing: the spelling before 1918 as it is written today.
TEST(LettersTest, NearestLettersOfTheCodePage)
{
    struct TCase {
        const char *Text, *Card;
    };
    const TCase cases[] = {
        {"Алексѣй", "Алексей"},
        {"ѢЛЕНА", "ЕЛЕНА"},
        {"Ѳеодоръ", "Феодоръ"},
        {"Агаѳія", "Агафія"},  // і and ъ are in the code page: kept
        {"Ѵѵ", "Ии"},
        {"Łowenstėin", "Lowenstein"},
        {"Großmann", "Grossmann"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(gedcom::NearestCp1251(c.Text), c.Card) << c.Text;
}

}  // namespace
