// Windows-1251 <-> UTF-8 by table: exact, and far cheaper than iconv for the
// short values of a person.ini read at start-up for every card.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "store/CodePage.h"
#include "store/StoreInternal.h"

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

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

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
        char *f = forms[b].Bytes;
        if (cp < 0x80) {
            f[0] = static_cast<char>(cp);
            f[3] = 1;
        } else if (cp < 0x800) {
            f[0] = static_cast<char>(0xC0 | (cp >> 6));
            f[1] = static_cast<char>(0x80 | (cp & 0x3F));
            f[3] = 2;
        } else {
            f[0] = static_cast<char>(0xE0 | (cp >> 12));
            f[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            f[2] = static_cast<char>(0x80 | (cp & 0x3F));
            f[3] = 3;
        }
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
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Well-formed sequences only (no overlong forms, no surrogates, nothing
        // above U+10FFFF); each maximal ill-formed part becomes one "?".
        std::size_t length;
        char32_t cp;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            out += '?';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (std::size_t k = 1; k < length; ++k, ++j) {
            const unsigned char c = j < n ? static_cast<unsigned char>(text[j]) : 0;
            const bool inRange = j < n && (k == 1 ? (c >= lo && c <= hi) : IsContinuation(c));
            if (!inRange) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        out += ok ? ByteOf(cp) : '?';
        i = j;
    }
    return out;
}
