// An options.ini of any bytes: loading never fails, and load -> save -> load
// gives the same options; a second save writes the same bytes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "Check.h"
#include "store/Options.h"

namespace {

std::string OptionsFile() { return OptionsFolder() + "options.ini"; }

std::string Bytes()
{
    std::ifstream in(OptionsFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Same(const TOptions &a, const TOptions &b)
{
    return a.Path == b.Path && a.AutoRename == b.AutoRename && a.Template == b.Template;
}


}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Memory-backed when it can be: every input writes the file twice.
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::string home = base + "/kinlore-fuzz-" + std::to_string(::getpid());
    std::filesystem::create_directories(home + "/kinlore");
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    {
        std::ofstream out(OptionsFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    TOptions first;
    LoadOptions(first);
    SaveOptions(first);
    const std::string written = Bytes();
    TOptions second;
    LoadOptions(second);
    Check(Same(first, second));
    SaveOptions(second);
    Check(Bytes() == written);
    return 0;
}
