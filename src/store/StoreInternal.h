// Helpers shared by the store's source files; not part of the store's API.
#pragma once

#include <cstddef>
#include <fcntl.h>

#include "store/CardStore.h"
#include <string>
#include <string_view>

namespace store_detail {

// Characters with codes up to 32 (blank and control characters).
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

inline std::string_view Trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Case-insensitive for the ASCII letters only; no allocation.
inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

inline bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Appends the Windows-1251 bytes as UTF-8 (no clearing: callers reuse buffers).
void AppendCp1251AsUtf8(std::string &out, std::string_view bytes);

enum class TReadResult { Read, NoFile, NoFolder };

// Reads a whole file with one open, reads until the end, and a close; text
// views its bytes inside buffer, which is scratch space that keeps its size
// between calls (only grown, never cleared). A missing file (ENOENT) and a
// path through something that is not a folder (ENOTDIR) are reported, not
// thrown; any other failure, or a folder where the file should be, throws
// TStoreError naming the file. With folder an open descriptor of a folder
// that path starts with, the file is opened from there, path.c_str() +
// relative being the rest of the path.
TReadResult ReadWholeFile(const std::string &path, std::string &buffer, std::string_view &text,
                          int folder = AT_FDCWD, std::size_t relative = 0);

bool IsDirectory(const std::string &path);

// Every field of the record from a person.ini's text, except the identifier.
void ParsePersonText(std::string_view text, TPersonRecord &record, TPersonFields fields);

// The path without its last component ("" for a bare name).
std::string_view ParentPath(std::string_view path);
std::string_view LastComponent(std::string_view path);

// Russian sentence for a failed read or write of a file, with the reason.
std::string ReadFailureText(const std::string &path, int error);
std::string WriteFailureText(const std::string &path, int error);

}  // namespace store_detail
