// Windows-1251 <-> UTF-8 by table: exact, and far cheaper than iconv for the
// short values of a person.ini read at start-up for every card.
#include "store/CodePage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "store/StoreInternal.h"
#include "store/Utf8.h"

namespace {

// Code points of the bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F.
// 0x98 is unassigned in the code page: it maps to U+0098 so that every byte
// survives a round trip.
constexpr std::array<std::uint16_t, 64> HighHalf{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

struct TReverse {
    std::uint16_t CodePoint;
    unsigned char Byte;
};

constexpr std::array<TReverse, 64> MakeReverse()
{
    std::array<TReverse, 64> r{};
    for (unsigned i = 0; i < 64; ++i)
        r[i] = TReverse{HighHalf[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(r.begin(), r.end(), [](const TReverse &a, const TReverse &b) { return a.CodePoint < b.CodePoint; });
    return r;
}

constexpr std::array<TReverse, 64> Reverse = MakeReverse();

char ByteOf(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<char>(cp);
    if (cp >= 0x0410 && cp <= 0x044F)
        return static_cast<char>(0xC0 + (cp - 0x0410));
    auto it = std::lower_bound(Reverse.begin(), Reverse.end(), cp,
                               [](const TReverse &r, char32_t c) { return r.CodePoint < c; });
    if (it != Reverse.end() && it->CodePoint == cp)
        return static_cast<char>(it->Byte);
    return '?';
}

// The UTF-8 form of every byte, one to three bytes, with its length in the
// fourth place: converting copies the whole entry and moves on by the length.
struct TUtf8Form {
    char Bytes[4];
};

constexpr std::array<TUtf8Form, 256> MakeUtf8Forms()
{
    std::array<TUtf8Form, 256> forms{};
    for (unsigned b = 0; b < 0x100; ++b) {
        const char32_t cp = b < 0x80    ? char32_t(b)
                            : b >= 0xC0 ? char32_t(0x0410 + (b - 0xC0))
                                        : char32_t(HighHalf[b - 0x80]);
        forms[b].Bytes[3] = static_cast<char>(EncodeUtf8(cp, forms[b].Bytes));
    }
    return forms;
}

constexpr std::array<TUtf8Form, 256> Utf8Forms = MakeUtf8Forms();

}  // namespace

void store_detail::AppendCp1251AsUtf8(std::string &out, std::string_view bytes)
{
    // One pass (this runs for every value of every card at start-up): room for
    // the longest forms plus the fourth byte of the last entry, cut back after.
    const std::size_t old = out.size();
    out.resize(old + 3 * bytes.size() + 1);
    char *const start = out.data() + old;
    char *p = start;
    for (char ch : bytes) {
        const TUtf8Form &f = Utf8Forms[static_cast<unsigned char>(ch)];
        std::memcpy(p, f.Bytes, 4);
        p += f.Bytes[3];
    }
    out.resize(old + static_cast<std::size_t>(p - start));
}

std::string Cp1251ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    store_detail::AppendCp1251AsUtf8(out, bytes);
    return out;
}

std::string Utf8ToCp1251(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // Each ill-formed part becomes one "?".
        const TUtf8Char c = DecodeUtf8(text, i);
        out += c.Valid ? ByteOf(c.CodePoint) : '?';
        i += c.Length;
    }
    return out;
}

bool Cp1251Holds(char32_t codePoint)
{
    return codePoint == '?' || ByteOf(codePoint) != '?';
}
