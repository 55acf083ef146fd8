#include "store/CodePage.h"

#include <gtest/gtest.h>

#include "store/Cp1251.h"

// Every byte against the C library's table (which leaves 0x98 unassigned).
TEST(CodePage, EveryByteMatchesTheCodePage)
{
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = Cp1251ToUtf8(byte);
        if (b == 0x98)
            EXPECT_EQ(utf8, "\xC2\x98");
        else
            EXPECT_EQ(utf8, Iconv("UTF-8", "CP1251", byte)) << "byte " << b;
        EXPECT_EQ(Utf8ToCp1251(utf8), byte) << "byte " << b;
    }
}

TEST(CodePage, AnyByteStringSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 255; b >= 0; --b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all + all)), all + all);
}

TEST(CodePage, WhatTheCodePageCannotHoldBecomesAQuestionMark)
{
    struct {
        std::string Utf8;
        std::string Expected;
    } const cases[] = {
        {"Ёжик №5 — «ёлка»", Cp1251("Ёжик №5 — «ёлка»")},
        {"Zoë", "Zo?"},            // not in the code page
        {"李 😀", "? ?"},          // three- and four-byte characters: one "?" each
        {"a\xFF" "b", "a?b"},      // a byte that starts nothing
        {"a\x80" "b", "a?b"},      // a lone continuation byte
        {"a\xD0", "a?"},           // cut short at the end
        {"\xD0" "a", "?a"},        // cut short before an ASCII character
        {"\xE2\x82" "x", "?x"},    // a three-byte sequence missing its last byte
        {"\xC0\xAF", "??"},        // overlong "/"
        {"\xED\xA0\x80", "???"},   // a surrogate
        {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utf8ToCp1251(c.Utf8), c.Expected) << c.Utf8;
}
