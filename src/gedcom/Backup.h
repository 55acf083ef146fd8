// Backup copies of a storage folder: zip archives of its card folders in the
// options folder, made when the program closes on a storage that changed
// since its last copy, a chosen number kept; and the restoring of one into a
// new folder.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace gedcom {

struct TBackupOptions {
    int Keep = 5;       // the newest copies kept of each storage folder; 0: no copies
    bool Media = true;  // photos and documents too
};

inline constexpr int MaxBackupsKept = 99;

// [Backup] Keep and Media of options.ini; missing or wrong values, or a file
// that cannot be read, keep the defaults.
TBackupOptions LoadBackupOptions();
void SaveBackupOptions(const TBackupOptions &options);

// OptionsFolder() + "backups/".
std::string BackupFolder();

// The copies of the storage folder, newest first (whole paths).
std::vector<std::string> StorageBackups(const std::string &storagePath);

// True when a card of the storage folder was made, removed, renamed or
// written since its newest copy was made, or it has none yet (and holds
// something). Looks at the folders only: every write of the program
// replaces a file, which touches its folder.
bool ChangedSinceBackup(const std::string &storagePath);

// Makes a copy of the storage folder when it changed since its newest one,
// then removes the oldest beyond options.Keep. Returns the new copy's path,
// "" when none was needed. progress gets the share done (0 to 1) and returns
// false to cancel. Throws a Russian sentence (TZipError) on failure; an
// earlier copy is never touched by a failed one.
std::string BackUpStorage(const std::string &storagePath, const TBackupOptions &options,
                          const std::function<bool(double)> &progress = {});

struct TRestoreReport {
    std::size_t Files = 0;
    std::vector<std::string> Refused;  // names that would lead out of the folder
};

// Puts a copy's card folders into a new or empty folder, built beside it in a
// hidden folder and put in place whole. Refused when the disk lacks the room.
TRestoreReport RestoreBackup(const std::string &backupPath, const std::string &storagePath,
                             const std::function<bool(std::size_t done, std::size_t total)> &progress = {});

}  // namespace gedcom
