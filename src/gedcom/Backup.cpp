#include "gedcom/Backup.h"

#include "gedcom/GedcomImport.h"
#include "gedcom/Zip.h"
#include "store/CardFolders.h"
#include "store/IniDocument.h"
#include "store/Options.h"
#include "store/StoreError.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>

namespace fs = std::filesystem;

namespace gedcom {

namespace {

// The storage folder's resolved path, hashed (FNV-1a): two spellings of one
// folder share their copies, two folders of one name do not.
std::string StorageKey(const std::string &storagePath)
{
    char resolved[PATH_MAX];
    std::string path = ::realpath(storagePath.c_str(), resolved) ? std::string(resolved) : storagePath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::uint32_t hash = 2166136261U;
    for (const unsigned char c : path) {
        hash ^= c;
        hash *= 16777619U;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
    return hex;
}

// "<storage folder's name>, <key of its path>, " : the copies of one
// storage folder share it, and a person can still tell whose they are.
std::string BackupPrefix(const std::string &storagePath)
{
    fs::path path = fs::path(storagePath).lexically_normal();
    if (!path.has_filename())
        path = path.parent_path();
    std::string name = path.filename().string();
    if (name.empty() || name.front() == '.')
        name = "древо" + name;
    if (name.size() > 100)
        name.resize(100);  // a byte cut inside a character is harmless in a file name
    return name + ", " + StorageKey(storagePath) + ", ";
}

// Whether the folder (relative to dir) changed at or after the moment: the
// clock of file times ticks coarsely, and a copy too many is harmless.
bool ChangedSince(int dir, const char *name, const timespec &moment)
{
    struct stat st;
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_mtim.tv_sec != moment.tv_sec ? st.st_mtim.tv_sec > moment.tv_sec
                                              : st.st_mtim.tv_nsec >= moment.tv_nsec;
}

// A writer's temporary file (".name.<process>-<number>.tmp") is no part of a card.
bool IsTemporary(const std::string &name)
{
    return name.size() > 1 && name.front() == '.' && name.ends_with(".tmp");
}

// A card's photo, its thumbnail, or a file in its documents folder
// (relative: from the storage folder).
bool IsMedia(const fs::path &relative)
{
    const std::string name = relative.filename().string();
    if (name == "photo.jpg" || name == "photo_small.jpg")
        return true;
    auto part = relative.begin();
    return part != relative.end() && ++part != relative.end() && *part == "documents";
}

// The local time to the millisecond, in an order that sorts as the time does.
std::string Stamp()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
    std::snprintf(text + length, sizeof text - length, ",%03ld", now.tv_nsec / 1000000);
    return text;
}

// What a copy keeps of a file to tell later whether it changed since: size,
// modification and status-change time. "" for a file written in the last
// seconds: the file clock ticks coarsely, and a write in the same tick would
// leave the time as it was.
std::string FileStamp(const struct stat &st, const timespec &now)
{
    if (st.st_mtim.tv_sec + 2 >= now.tv_sec)
        return {};
    return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
}

std::string MegaBytes(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " МБ"; }

}  // namespace

std::string BackupFolder() { return OptionsFolder() + "backups/"; }

TBackupOptions LoadBackupOptions()
{
    TBackupOptions options;
    TIniDocument ini;
    try {
        ini = LoadIniFile(OptionsFolder() + "options.ini");
    } catch (const TStoreError &) {
        return options;  // the options' own reading says what is wrong with the file
    }
    const std::string keep = ini.ReadString("Backup", "Keep", std::to_string(options.Keep));
    int number = 0;
    const auto [end, error] = std::from_chars(keep.data(), keep.data() + keep.size(), number);
    if (error == std::errc() && end == keep.data() + keep.size() && number >= 0 && number <= MaxBackupsKept)
        options.Keep = number;
    options.Media = ini.ReadFlag("Backup", "Media", options.Media);
    return options;
}

void SaveBackupOptions(const TBackupOptions &options)
{
    const std::string file = OptionsFolder() + "options.ini";
    std::error_code ignored;  // a folder that cannot be made shows as the write's own error
    fs::create_directories(OptionsFolder(), ignored);
    TIniDocument ini = LoadIniFile(file);
    ini.WriteString("Backup", "Keep", std::to_string(options.Keep));
    ini.WriteString("Backup", "Media", options.Media ? "1" : "0");
    SaveIniFile(file, ini);
}

std::vector<std::string> StorageBackups(const std::string &storagePath)
{
    const std::string prefix = BackupPrefix(storagePath);
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(BackupFolder().c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(prefix) && name.ends_with(".zip"))
                names.emplace_back(name);
        }
        ::closedir(dir);
    }
    // The stamp sorts as the time does.
    std::sort(names.begin(), names.end(), std::greater<>());
    for (std::string &name : names)
        name = BackupFolder() + name;
    return names;
}

bool ChangedSinceBackup(const std::string &storagePath)
{
    const std::vector<std::string> backups = StorageBackups(storagePath);
    const std::vector<std::string> cards = ListCardFolders(storagePath);
    if (backups.empty())
        return !cards.empty();
    struct stat newest;
    if (::stat(backups.front().c_str(), &newest) != 0)
        return true;
    const int storage = ::open(storagePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (storage < 0)
        return false;  // nothing to copy
    // A card made, removed or renamed touches the storage folder; a file of a
    // card replaced touches the card's folder, a document its documents folder.
    bool changed = ChangedSince(storage, ".", newest.st_mtim);
    for (std::size_t i = 0; i < cards.size() && !changed; ++i)
        changed = ChangedSince(storage, cards[i].c_str(), newest.st_mtim) ||
                  ChangedSince(storage, (cards[i] + "/documents").c_str(), newest.st_mtim);
    ::close(storage);
    return changed;
}

std::string BackUpStorage(const std::string &storagePath, const TBackupOptions &options,
                          const std::function<bool(double)> &progress)
{
    if (options.Keep <= 0 || !ChangedSinceBackup(storagePath))
        return {};
    std::error_code ec;
    fs::create_directories(BackupFolder(), ec);
    const std::string path = BackupFolder() + BackupPrefix(storagePath) + Stamp() + ".zip";
    // The newest earlier copy lends the entries of files unchanged since it
    // was made, so only what changed is read and compressed again.
    std::unique_ptr<TZipReader> earlier;
    std::unordered_map<std::string_view, std::size_t> earlierEntries;
    if (const std::vector<std::string> backups = StorageBackups(storagePath); !backups.empty()) {
        try {
            earlier = std::make_unique<TZipReader>(backups.front());
            for (std::size_t i = 0; i < earlier->Entries().size(); ++i)
                if (!earlier->Entries()[i].Comment.empty())
                    earlierEntries.emplace(earlier->Entries()[i].Name, i);
        } catch (const TZipError &) {
            // A damaged copy lends nothing; the new one is made whole.
        }
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    {
        TZipWriter zip(path, 1);  // the fastest deflate: a copy is made on every closing
        const fs::path root = fs::path(storagePath);
        bool any = false;
        for (const std::string &card : ListCardFolders(storagePath)) {
            // Links are never followed: what they point at is not the storage's.
            fs::recursive_directory_iterator it(root / card, fs::directory_options::skip_permission_denied, ec), end;
            for (; !ec && it != end; it.increment(ec)) {
                const fs::directory_entry &entry = *it;
                if (!entry.is_regular_file(ec) || entry.is_symlink(ec) || IsTemporary(entry.path().filename().string()))
                    continue;
                const fs::path relative = entry.path().lexically_relative(root);
                if (!options.Media && IsMedia(relative))
                    continue;
                struct stat st;
                if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                    continue;  // gone since it was listed
                const std::string name = relative.generic_string();
                const std::string stamp = FileStamp(st, now);
                const auto found = earlierEntries.find(name);
                if (!stamp.empty() && found != earlierEntries.end() &&
                    earlier->Entries()[found->second].Comment == stamp)
                    zip.AddCopy(name, *earlier, found->second, stamp);
                else
                    zip.AddFile(name, entry.path().string(), stamp);
                any = true;
            }
            if (ec)
                throw TZipError("Не удалось прочитать папку \"" + (root / card).string() + "\": " +
                                ErrorReason(ec.value()) + ".");
        }
        if (!any)
            return {};
        zip.Commit(progress);
    }
    // The oldest copies beyond the number kept go.
    const std::vector<std::string> backups = StorageBackups(storagePath);
    for (std::size_t i = std::size_t(options.Keep); i < backups.size(); ++i)
        ::unlink(backups[i].c_str());
    return path;
}

TRestoreReport RestoreBackup(const std::string &backupPath, const std::string &storagePath,
                             const std::function<bool(std::size_t done, std::size_t total)> &progress)
{
    std::error_code ec;
    if (fs::exists(storagePath, ec) &&
        (!fs::is_directory(storagePath, ec) || !fs::is_empty(storagePath, ec)))
        throw TImportError("Папка «" + storagePath + "» не пуста: копия восстанавливается только в новую или пустую папку.");
    const TZipReader zip(backupPath);
    const std::vector<TZipEntry> &entries = zip.Entries();
    // The room is checked by what the copy states, and each file is held to it.
    std::uint64_t needed = 0;
    for (const TZipEntry &entry : entries)
        needed += entry.Size;
    fs::path existing = fs::absolute(storagePath, ec);
    while (existing.has_relative_path() && !fs::exists(existing, ec))
        existing = existing.parent_path();
    struct statvfs disk {};
    if (::statvfs(existing.c_str(), &disk) == 0) {
        const std::uint64_t free = std::uint64_t(disk.f_bavail) * disk.f_frsize;
        if (needed > free)
            throw TImportError("Копия не восстановлена: ей нужно " + MegaBytes(needed) + ", а на диске свободно " +
                               MegaBytes(free) + ".");
    }
    TRestoreReport report;
    BuildStorageFolder(storagePath, "restore", [&](int, const std::string &temporary) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (progress && !progress(i, entries.size()))
                throw TImportCancelled();
            const TZipEntry &entry = entries[i];
            if (!IsSafeZipName(entry.Name)) {
                report.Refused.push_back(entry.Name);
                continue;
            }
            const fs::path target = fs::path(temporary) / entry.Name;
            fs::create_directories(entry.Folder ? target : target.parent_path(), ec);
            if (ec)
                throw TImportError("Не удалось создать папку \"" + target.parent_path().string() + "\": " +
                                   ErrorReason(ec.value()) + ".");
            if (entry.Folder)
                continue;
            zip.Extract(i, target.string(), entry.Size);
            ++report.Files;
        }
    });
    return report;
}

}  // namespace gedcom
