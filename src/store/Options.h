// The program's options (options.ini in the options folder) and the storage
// folder they name.
#pragma once

#include <string>
#include <string_view>

struct TOptions {
    std::string Path;  // the storage folder; empty for the default one
    bool AutoRename = false;
    std::string Template{"%SN %N %P %B %O"};
    // Typed dates before this year are old style (Julian) unless marked
    // otherwise; 0 for none. Kept in [Dates] JulianBefore, only when set.
    int JulianBeforeYear = 0;
};

inline constexpr std::string_view DefaultTemplate = "%SN %N %P %B %O";

// The process-wide options.
extern TOptions Options;

// $XDG_DATA_HOME (else $HOME/.local/share) + "/kinlore/", always ending in "/";
// each counts only when set and absolute, and without either the folder of the
// executable is used.
std::string OptionsFolder();
// Path when not empty, else OptionsFolder() + "MyFamily".
std::string StorageRoot(const TOptions &options);
// The folder holding the running executable (from /proc/self/exe), ending in "/".
std::string ExecutableFolder();
// Reads OptionsFolder() + "options.ini" over the record; missing keys keep values.
void LoadOptions(TOptions &options);
// Writes the record into options.ini (atomically), creating the folders it needs.
void SaveOptions(const TOptions &options);
