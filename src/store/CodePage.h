// The code page of person.ini values: Windows-1251.
#pragma once

#include <string>
#include <string_view>

// Windows-1251 bytes to UTF-8 (every byte maps to a character, so the round
// trip of any byte string through ToUtf8/FromUtf8 is exact).
std::string Cp1251ToUtf8(std::string_view bytes);
// UTF-8 to Windows-1251; an invalid UTF-8 sequence and a character the code
// page cannot hold both become "?".
std::string Utf8ToCp1251(std::string_view text);
// Whether the code page has a byte for the character (U+0098 too, which
// stands for the byte it leaves unassigned).
bool Cp1251Holds(char32_t codePoint);
