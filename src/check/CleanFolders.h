// What the last check of a storage folder learned by listing its card
// folders: which of them held nothing a sync tool or an interrupted save
// leaves. A folder whose change time, modification time and inode are what
// they were then still holds the same names (adding, removing or renaming a
// name changes the folder's change time, which no program can set back), so
// the next check reads its person.ini and spares the listing, the costliest
// part of checking a card.
//
// The file lives in the user's cache folder, never in the storage; a missing,
// damaged or foreign one is as good as none. A folder changed shortly before
// the check (inside the clock's resolution) is never remembered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

struct TFolderStamp {
    std::uint64_t Inode = 0;
    std::int64_t ChangeSeconds = 0;
    std::int64_t ModifySeconds = 0;
    std::uint32_t ChangeNanoseconds = 0;
    std::uint32_t ModifyNanoseconds = 0;

    bool operator==(const TFolderStamp &) const = default;
};

TFolderStamp FolderStampOf(const struct stat &info);

// Whether a folder with this stamp may be remembered by a check that began
// listing at `since` (seconds of the real-time clock): only when it last
// changed well before, so that a change during the check cannot go unseen.
bool IsSettled(const TFolderStamp &stamp, std::int64_t since);

class TCleanFolders {
public:
    // Nothing remembered.
    TCleanFolders() = default;
    // What the file for the storage folder (described by storageInfo) holds.
    static TCleanFolders Load(const std::string &storagePath, const struct stat &storageInfo);

    // Whether the folder named name, at position in the storage listing, was
    // clean and has this stamp still. Safe on several threads at once.
    bool IsClean(std::size_t position, std::string_view name, const TFolderStamp &stamp) const;
    // The folders remembered.
    std::size_t Size() const { return entries_.size(); }

    // Writes the folders given as clean (name and stamp, in listing order),
    // unless they are what was loaded. Quietly does nothing when the cache
    // folder cannot be written: a check without it is only slower.
    void Save(const std::string &storagePath, const struct stat &storageInfo,
              const std::vector<std::pair<std::string_view, TFolderStamp>> &clean) const;

    // The file that remembers the storage folder; empty when there is no cache folder.
    static std::string FilePath(const std::string &storagePath);

private:
    struct TEntry {
        std::string_view Name;  // views text_
        TFolderStamp Stamp;
    };
    static std::string Content(const struct stat &storageInfo,
                               const std::vector<std::pair<std::string_view, TFolderStamp>> &clean);
    bool Parse(const struct stat &storageInfo);
    const TEntry *Find(std::size_t position, std::string_view name) const;

    std::string text_;  // the file as read (never short: a move keeps its buffer)
    std::vector<TEntry> entries_;
    // By name, made on the first look that misses the listing position.
    mutable std::unique_ptr<std::once_flag> mapped_ = std::make_unique<std::once_flag>();
    mutable std::unordered_map<std::string_view, std::size_t> byName_;
};
