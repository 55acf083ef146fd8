// What a listing of a card folder told, remembered between runs: which card
// folders held nothing a sync tool or an interrupted save leaves, and which
// of the card's own files they held. A folder whose change time,
// modification time and inode are what they were then still holds the same
// names (adding, removing or renaming a name changes the folder's change
// time, which no program can set back), so the tree check and the export
// open its person.ini straight away and spare the listing, the costliest
// part of reading a card after the file itself.
//
// The file lives in the user's cache folder, never in the storage; a missing,
// damaged or foreign one is as good as none, and a stale entry never matches.
// A folder changed shortly before the run (inside the clock's resolution) is
// never remembered.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <vector>

// The names file-sync and backup tools give the copies they leave beside a
// file when two machines changed it ("*" any text, "#" a number; ASCII
// letters in either case). A card folder or file named so is such a copy.
inline constexpr std::string_view SyncConflictPatterns[] = {
    "*.sync-conflict-*",                     // Syncthing
    "*(conflicted copy*",                    // Dropbox
    "*'s conflicted copy*",
    "*\u2019s conflicted copy*",
    "*(conflict copy*",                      // "person (conflict copy).ini"
    "*(Конфликтующая копия*",                // Dropbox, Yandex Disk in Russian
    "person (#).ini",                        // a copy numbered by a file manager or a sync tool
    "biography (#).txt",
    "photo (#).jpg",
    "photo_small (#).jpg",
    "person.ini~",                           // a backup left by an editor or a sync tool
    "biography.txt~",
};

// A file name a sync tool gives to a conflicting copy, and the name of the
// temporary file an atomic write leaves when it is interrupted.
bool IsSyncConflictName(std::string_view name);
bool IsInterruptedSaveName(std::string_view name);

// What one listing of a card folder says.
struct TFolderListing {
    // The card's files, each a regular file (a link could lead out of the
    // storage folder), and the documents folder.
    bool Biography = false, Photo = false, Thumbnail = false, Documents = false, Details = false;
    std::vector<std::string> Conflicts;    // copies left by sync tools
    std::vector<std::string> Temporaries;  // temporary files of interrupted saves

    bool Clean() const { return Conflicts.empty() && Temporaries.empty(); }
    // The files as the memo keeps them, and back.
    std::uint8_t Flags() const;
    void SetFlags(std::uint8_t flags);
};

// Lists the open card folder fd into listing; false when it cannot be listed.
// local: as IsLocalFileSystem says of the folder.
bool ListCardFolder(int fd, bool local, TFolderListing &listing);

struct TFolderStamp {
    std::uint64_t Inode = 0;
    std::int64_t ChangeSeconds = 0;
    std::int64_t ModifySeconds = 0;
    std::uint32_t ChangeNanoseconds = 0;
    std::uint32_t ModifyNanoseconds = 0;

    bool operator==(const TFolderStamp &) const = default;
};

TFolderStamp FolderStampOf(const struct stat &info);

// Whether a folder with this stamp may be remembered by a run that began
// at `since` (seconds of the real-time clock): only when it last changed well
// before, so that a change during the run cannot go unseen.
bool IsSettled(const TFolderStamp &stamp, std::int64_t since);

// A clean folder to remember: its name, its stamp taken before it was
// listed, and its files as TFolderListing::Flags gives them.
struct TFolderMemoEntry {
    std::string_view Name;
    TFolderStamp Stamp;
    std::uint8_t Flags = 0;
};

class TFolderMemo {
public:
    // Nothing remembered.
    TFolderMemo() = default;
    // What the file for the storage folder (described by storageInfo) holds.
    static TFolderMemo Load(const std::string &storagePath, const struct stat &storageInfo);
    // The same from the file memoFile (FilePath's answer).
    static TFolderMemo LoadFile(const std::string &memoFile, const struct stat &storageInfo);

    // Whether the folder named name, at position in the storage listing, was
    // remembered clean and has this stamp still; then *flags are its files.
    // Safe on several threads at once.
    bool Find(std::size_t position, std::string_view name, const TFolderStamp &stamp, std::uint8_t *flags) const;
    // The entry for the folder named name, at position in the storage
    // listing; null for none. Safe on several threads at once.
    const TFolderMemoEntry *Entry(std::size_t position, std::string_view name) const;
    // The folders remembered.
    std::size_t Size() const { return entries_.size(); }

    // Writes the folders given (in listing order), unless they are what was
    // loaded. Quietly does nothing when the cache folder cannot be written:
    // a run without it is only slower.
    void Save(const std::string &storagePath, const struct stat &storageInfo,
              const std::vector<TFolderMemoEntry> &entries) const;
    void SaveFile(const std::string &memoFile, const struct stat &storageInfo,
                  const std::vector<TFolderMemoEntry> &entries) const;

    // The file that remembers the storage folder; empty when there is no cache folder.
    static std::string FilePath(const std::string &storagePath);

private:
    static std::string Content(const struct stat &storageInfo, const std::vector<TFolderMemoEntry> &entries);
    bool Parse(const struct stat &storageInfo);

    std::string text_;  // the file as read (never short: a move keeps its buffer)
    std::vector<TFolderMemoEntry> entries_;  // names viewing text_
    // By name, made on the first look that misses the listing position.
    mutable std::unique_ptr<std::once_flag> mapped_ = std::make_unique<std::once_flag>();
    mutable std::unordered_map<std::string_view, std::size_t> byName_;
};

// One run over the card folders of a storage folder (a tree check, an
// export) on several threads, each reading the cards of its own slice:
// before a card is read, Visit says whether the memo vouches for its folder;
// after a folder was listed, Learn keeps what the listing says; Finish writes
// what the run learned. Only a local file system keeps a folder's times as
// it changes for every program: elsewhere the memo is not used at all.
class TFolderMemoRun {
public:
    // memoFile: the storage folder's memo, as TFolderMemo::FilePath names it
    // (looked up by the caller: a thread may not read the environment while
    // another may change it); storage: an open descriptor of the storage
    // folder (-1: none).
    TFolderMemoRun(std::string memoFile, int storage, bool local, unsigned slices);

    // Whether the memo is used at all (a local file system, a storage folder open).
    bool Used() const { return use_; }

    struct TVisit {
        bool Stamped = false;     // the stamp was taken (the folder is a folder, not a link)
        bool Remembered = false;  // the memo vouches for it: no listing needed
        std::uint8_t Flags = 0;   // then its files, as TFolderListing::Flags
        TFolderStamp Stamp;
    };
    TVisit Visit(unsigned slice, std::size_t position, const std::string &name);
    // A folder the memo does not vouch for has been opened, without following
    // a link, to be listed: the stamp is taken from it, before the listing,
    // unless the visit took it already.
    void Stamp(TVisit &visit, int folder) const;
    // The folder of the visit was listed (opened without following a link).
    void Learn(unsigned slice, std::size_t position, const TVisit &visit, const TFolderListing &listing);
    // names: the folder names by position. Nothing is written when the run
    // learned nothing new.
    void Finish(const std::vector<std::string> &names) const;
    // Whether some folder listed clean had changed too lately to be remembered.
    bool LeftTooFresh() const;

private:
    std::string memoFile_;
    int storage_;
    bool use_ = false;
    struct stat storageInfo_ {};
    TFolderMemo memo_;
    std::int64_t since_ = 0;
    struct TSlice {
        std::vector<std::pair<std::size_t, TFolderMemoEntry>> Settled;  // by position; names filled at the end
        std::size_t Hits = 0;
        std::size_t TooFresh = 0;  // clean folders changed too lately to be remembered
    };
    std::vector<TSlice> slices_;
};

// Lists every card folder of the storage folder that the memo does not vouch
// for, and writes what it learned to memoFile (TFolderMemo::FilePath's
// answer): what a program does in the background once it has opened a
// storage, so that its first tree check or export finds the folders
// remembered. Stops as soon as *stop is set, writing nothing.
enum class TPriming {
    Skipped,   // stopped, or the memo is not used for this storage
    Done,      // every folder listed clean is remembered
    TooFresh,  // some folders changed too lately to be remembered: worth a run later
};
TPriming PrimeFolderMemo(const std::string &storagePath, const std::string &memoFile, const std::atomic<bool> &stop);

// PrimeFolderMemo on a thread of its own, at the lowest processor and disk
// priority, run again a few seconds later while folders were too fresh to be
// remembered (a storage just imported or synced); Start stops the one
// before, and so does the end of the primer.
class TFolderMemoPrimer {
public:
    TFolderMemoPrimer() = default;
    TFolderMemoPrimer(const TFolderMemoPrimer &) = delete;
    TFolderMemoPrimer &operator=(const TFolderMemoPrimer &) = delete;
    ~TFolderMemoPrimer() { Stop(); }

    void Start(const std::string &storagePath);
    void Stop();

private:
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::condition_variable wake_;  // told when stop_ is set
    std::thread thread_;
};
