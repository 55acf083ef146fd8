// Windows-1251 bytes for test fixtures, made by the C library's iconv so that
// the fixtures do not depend on the store's own conversion table.
#pragma once

#include <iconv.h>
#include <stdexcept>
#include <string>
#include <string_view>

inline std::string Iconv(const char *to, const char *from, std::string_view text)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv_open failed");
    std::string in(text), out(text.size() * 4 + 16, '\0');
    char *src = in.data(), *dst = out.data();
    size_t left = in.size(), room = out.size();
    const size_t rc = iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1))
        throw std::runtime_error("iconv failed");
    out.resize(out.size() - room);
    return out;
}

// UTF-8 source text as Windows-1251 bytes.
inline std::string Cp1251(std::string_view utf8) { return Iconv("CP1251", "UTF-8", utf8); }
