#include "store/CardStore.h"
#include "Cp1251.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, EveryByteConvertsAsTheCLibraryDoesAndRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = Cp1251ToUtf8(all);
    // 0x98 is unassigned in the code page; the store keeps it as U+0098.
    const std::size_t unassigned = 0x98;
    EXPECT_EQ(utf8, Iconv("UTF-8", "CP1251", all.substr(0, unassigned)) + "\xC2\x98" +
                        Iconv("UTF-8", "CP1251", all.substr(unassigned + 1)));
    EXPECT_EQ(Utf8ToCp1251(utf8), all);
    // Appending keeps what the text held before.
    EXPECT_EQ(Cp1251ToUtf8("\xC0\xE1 x"), "Аб x");
    EXPECT_EQ(Cp1251ToUtf8(""), "");
}

} // namespace
