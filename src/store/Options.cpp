#include "store/Options.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "store/IniDocument.h"

TOptions Options;

namespace {

// An environment folder counts only when it is set, not empty and absolute;
// a relative one would depend on where the program was started.
const char *AbsoluteEnv(const char *name)
{
    const char *value = std::getenv(name);
    return value && value[0] == '/' ? value : nullptr;
}

std::string OptionsFile() { return OptionsFolder() + "options.ini"; }

}  // namespace

std::string store_detail::XdgBaseFolder(const char *variable, const char *underHome)
{
    if (const char *folder = AbsoluteEnv(variable))
        return folder;
    if (const char *home = AbsoluteEnv("HOME"))
        return std::string(home) + "/" + underHome;
    return {};
}

std::string OptionsFolder()
{
    std::string folder = store_detail::XdgBaseFolder("XDG_DATA_HOME", ".local/share");
    if (folder.empty())
        return ExecutableFolder();
    if (folder.back() != '/')
        folder += '/';
    return folder + "kinlore/";
}

std::string StorageRoot(const TOptions &options)
{
    return options.Path.empty() ? OptionsFolder() + "MyFamily" : options.Path;
}

std::string ExecutableFolder()
{
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0)
        return "./";
    path.resize(static_cast<std::size_t>(n));
    path.erase(path.rfind('/') + 1);
    return path;
}

void LoadOptions(TOptions &options)
{
    const TIniDocument ini = LoadIniFile(OptionsFile());
    // Path and Template are kept as their bytes: paths are UTF-8 here, and so
    // is the template.
    options.Path = ini.ReadString("Storage", "Path", options.Path);
    options.AutoRename = ini.ReadFlag("Storage", "AutoRename", options.AutoRename);
    options.Template = ini.ReadString("Storage", "Template", options.Template);
    const std::string julian = ini.ReadString("Dates", "JulianBefore", std::to_string(options.JulianBeforeYear));
    int year = 0;
    const auto [end, error] = std::from_chars(julian.data(), julian.data() + julian.size(), year);
    if (error == std::errc() && end == julian.data() + julian.size() && year >= 0 && year <= 9999)
        options.JulianBeforeYear = year;
}

void SaveOptions(const TOptions &options)
{
    const std::string file = OptionsFile();
    std::error_code ignored;  // a folder that cannot be made shows as the write's own error
    std::filesystem::create_directories(OptionsFolder(), ignored);
    TIniDocument ini = LoadIniFile(file);
    ini.WriteString("Storage", "Path", options.Path);
    ini.WriteString("Storage", "AutoRename", options.AutoRename ? "1" : "0");
    ini.WriteString("Storage", "Template", options.Template);
    if (options.JulianBeforeYear > 0)
        ini.WriteString("Dates", "JulianBefore", std::to_string(options.JulianBeforeYear));
    else
        ini.DeleteKey("Dates", "JulianBefore");
    SaveIniFile(file, ini);
}
