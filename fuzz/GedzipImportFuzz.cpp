// A GEDZIP file of any bytes, imported into a new storage folder: the import
// either refuses it or writes the storage, and either way nothing is written
// beside the target folder, nothing is left behind (no hidden work folder, no
// temporary file) and the storage holds no symbolic link, whatever names and
// FILE values the archive holds.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include "Check.h"
#include "gedcom/GedcomImport.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path &folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A sandbox per input: the archive, a file beside it that a FILE value
    // may try to reach, and the target; the current folder is the sandbox too.
    std::string pattern = (fs::temp_directory_path() / "kinlore-gedzip-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr);
    const fs::path sandbox = pattern;
    const fs::path archive = sandbox / "in.gdz";
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
        std::ofstream secret(sandbox / "secret.txt");
        secret << "private";
    }
    const fs::path here = fs::current_path();
    fs::current_path(sandbox);
    const std::set<std::string> before = Names(sandbox);

    gedcom::TImportOptions options;
    options.Read.MaxLines = 100'000;
    bool imported = false;
    try {
        gedcom::ImportGedcom(archive.string(), (sandbox / "out").string(), options);
        imported = true;
    } catch (const std::runtime_error &) {
        // refused, with its message
    }

    std::set<std::string> after = Names(sandbox);
    Check(after.erase("out") == (imported ? 1 : 0));
    Check(after == before);
    if (imported) {
        for (auto it = fs::recursive_directory_iterator(sandbox / "out"); it != fs::recursive_directory_iterator(); ++it) {
            Check(!it->is_symlink());
            Check(it->is_directory() || it->is_regular_file());
            // Nothing of the user's files beside the archive comes in.
            if (it->is_regular_file() && it->file_size() == 7) {
                std::ifstream in(it->path());
                std::string text;
                std::getline(in, text);
                Check(text != "private");
            }
        }
    }
    fs::current_path(here);
    fs::remove_all(sandbox);
    return 0;
}
