// What a program run through the shell prints on its standard output (the
// converters and the browser the report tests open their files with).
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

inline std::string ProgramOutput(const std::string &command)
{
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return text;
    std::array<char, 65536> buffer;
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        text.append(buffer.data(), n);
    return text;
}
