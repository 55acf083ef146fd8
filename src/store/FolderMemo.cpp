/*
 * Remembers, for each storage folder, every card folder's stamp (inode, change and modify times)
 * and which of the card's own files it held, so that a later scan can skip listing a folder whose
 * stamp has not changed. The memo is a binary file in the user's cache folder, named by a hash of
 * the storage path; LoadFile reads it and Parse accepts it only for the storage folder's own
 * device and inode. A TFolderMemoRun serves one scan: Visit looks a folder up, Stamp and Learn
 * record folders that had to be listed, and Finish writes the settled entries back in position
 * order. TFolderMemoPrimer repeats a listing-only scan on a low-priority thread while folders are
 * still too fresh to remember.
 */
#include "store/FolderMemo.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

#include "store/Ascii.h"
#include "store/CardDetails.h"
#include "store/CardFolderRead.h"
#include "store/StoreInternal.h"
#include "store/CardFolders.h"
#include "store/StorageScan.h"
#include "store/Clock.h"

namespace {

// 2: with details.txt.
constexpr std::string_view Magic = "KINLORE-FOLDER-MEMO 2\n";
// A folder changed this recently before the check may change again within
// the same tick of the file system's clock, and is not remembered.
constexpr std::int64_t SettleSeconds = 2;
// Larger files are not ours (a million cards take some 50 MB).
constexpr std::size_t LargestFile = std::size_t(512) << 20;

// Names the file of a storage folder.
std::uint64_t Fnv1a(std::string_view bytes)
{
    // Every byte of the path is mixed in, so one path always names one file; two paths that happen
    // to give the same name are still told apart by the device and inode that Parse checks.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

template <typename T>
void Put(std::string &out, T value)
{
    // Raw bytes in the machine's own order, with no tag or padding; Take reads them back the same
    // way, so Content and Parse must name the same types in the same order.
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

// Reads a T at text[at], moving at past it; false when the text ends first.
template <typename T>
bool Take(std::string_view text, std::size_t &at, T &value)
{
    // Written as a difference so that no sum can overflow; this holds because at never passes
    // text.size() in any caller.
    if (text.size() - at < sizeof value)
        return false;
    std::memcpy(&value, text.data() + at, sizeof value);
    at += sizeof value;
    return true;
}

bool MakeFolders(const std::string &path)
{
    // The search starts at 1 so that the leading slash of an absolute path gives no empty first
    // part: "/a/b" makes "/a", then "/a/b". A part that already exists is accepted.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        // With no further slash, substr took the whole path, so the last folder has just been
        // made.
        if (slash == std::string::npos)
            return true;
    }
}

bool AllDigits(std::string_view s)
{
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    // An empty run is not a number, so ".x.-1-2.tmp" is refused.
    return !s.empty();
}

// The bits of a memo entry's Flags byte, written to the file as they are; Flags and SetFlags
// translate them to and from TFolderListing's booleans.
enum : std::uint8_t { kBiography = 1, kPhoto = 2, kThumbnail = 4, kDocuments = 8, kDetails = 16 };

}  // namespace

namespace {

// Whether name matches pattern: "*" stands for any text, "#" for one or more
// digits; ASCII letters match in either case.
bool MatchesNamePattern(std::string_view name, std::string_view pattern)
{
    // Matched by recursion: "*" tries every split of the name, the empty one first; "#" takes the
    // longest run of digits first, then shorter ones down to one. Example: "a12b" against "a#b":
    // after "a" the run is 2 digits, and the rest "b" matches "b".
    if (pattern.empty())
        return name.empty();
    if (pattern.front() == '*') {
        for (std::size_t skip = 0; skip <= name.size(); ++skip)
            if (MatchesNamePattern(name.substr(skip), pattern.substr(1)))
                return true;
        return false;
    }
    if (pattern.front() == '#') {
        std::size_t digits = 0;
        while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
            ++digits;
        for (std::size_t n = digits; n > 0; --n)
            if (MatchesNamePattern(name.substr(n), pattern.substr(1)))
                return true;
        return false;
    }
    return !name.empty() && AsciiLower(name.front()) == AsciiLower(pattern.front()) &&
           MatchesNamePattern(name.substr(1), pattern.substr(1));
}

}  // namespace

// These names return false before any pattern is tried.
bool IsSyncConflictName(std::string_view name)
{
    // The card's own files, by far the most names met, are no copies.
    if (name == "person.ini" || name == "biography.txt" || name == "photo.jpg" || name == "photo_small.jpg" ||
        name == "documents")
        return false;
    for (const std::string_view pattern : SyncConflictPatterns)
        if (MatchesNamePattern(name, pattern))
            return true;
    return false;
}

// The target name must not be empty (dot at 0 is refused), and the tail must be three digit runs
// split by two dashes. Example: ".person.ini.1234-56789-0.tmp" gives the stem
// "person.ini.1234-56789-0" and the tail "1234-56789-0", whose dashes are at 4 and 10.
bool IsInterruptedSaveName(std::string_view name)
{
    // The atomic write's temporary file: "." + target name + "." + process
    // "-" + clock "-" + counter + ".tmp".
    constexpr std::string_view suffix = ".tmp";
    // The shortest name that can pass is six bytes: a dot, at least one more byte, and ".tmp".
    if (name.size() < 2 + suffix.size() || name[0] != '.' || name.substr(name.size() - suffix.size()) != suffix)
        return false;
    std::string_view stem = name.substr(1, name.size() - 1 - suffix.size());
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const std::string_view tail = stem.substr(dot + 1);
    const std::size_t dash1 = tail.find('-');
    const std::size_t dash2 = dash1 == std::string_view::npos ? dash1 : tail.find('-', dash1 + 1);
    return dash2 != std::string_view::npos && AllDigits(tail.substr(0, dash1)) &&
           AllDigits(tail.substr(dash1 + 1, dash2 - dash1 - 1)) && AllDigits(tail.substr(dash2 + 1));
}


// Packs the five booleans into the bits above; SetFlags undoes it and drops any other bit.
std::uint8_t TFolderListing::Flags() const
{
    return std::uint8_t((Biography ? kBiography : 0) | (Photo ? kPhoto : 0) | (Thumbnail ? kThumbnail : 0) |
                        (Documents ? kDocuments : 0) | (Details ? kDetails : 0));
}

void TFolderListing::SetFlags(std::uint8_t flags)
{
    Biography = flags & kBiography;
    Photo = flags & kPhoto;
    Thumbnail = flags & kThumbnail;
    Documents = flags & kDocuments;
    Details = flags & kDetails;
}

// The card's own files count only as regular files: for DT_UNKNOWN the entry is looked at without
// following links, so a link named photo.jpg counts as no photo. "documents" counts whatever it
// is. Other names go to Conflicts or Temporaries, and every remaining name is ignored.
bool ListCardFolder(int fd, bool local, TFolderListing &listing)
{
    const auto regular = [&](std::string_view name, unsigned char type) {
        if (type == DT_REG)
            return true;
        struct stat st;
        return type == DT_UNKNOWN && ::fstatat(fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(st.st_mode);
    };
    return ListOpenFolder(fd, local, [&](std::string_view name, unsigned char type) {
        if (name == "biography.txt")
            listing.Biography = regular(name, type);
        else if (name == "photo.jpg")
            listing.Photo = regular(name, type);
        else if (name == "photo_small.jpg")
            listing.Thumbnail = regular(name, type);
        else if (name == "documents")
            listing.Documents = true;
        else if (name == CardDetailsFileName)
            listing.Details = regular(name, type);
        else if (IsSyncConflictName(name))
            listing.Conflicts.emplace_back(name);
        else if (IsInterruptedSaveName(name))
            listing.Temporaries.emplace_back(name);
    });
}

// Seconds and nanoseconds are kept apart; nanoseconds stay below a billion, so 32 bits hold them.
TFolderStamp FolderStampOf(const struct stat &info)
{
    return TFolderStamp{std::uint64_t(info.st_ino), std::int64_t(info.st_ctim.tv_sec), std::int64_t(info.st_mtim.tv_sec),
                        std::uint32_t(info.st_ctim.tv_nsec), std::uint32_t(info.st_mtim.tv_nsec)};
}

// Both times must lie strictly more than SettleSeconds before since. With since 100, a time of 97
// settles and 98 does not, since 98 < 98 fails.
bool IsSettled(const TFolderStamp &stamp, std::int64_t since)
{
    return stamp.ChangeSeconds < since - SettleSeconds && stamp.ModifySeconds < since - SettleSeconds;
}

// Empty when there is no cache folder, which makes LoadFile and SaveFile do nothing. The name is
// 16 hex digits and ".bin", well within 40 bytes.
std::string TFolderMemo::FilePath(const std::string &storagePath)
{
    const std::string folder = store_detail::XdgBaseFolder("XDG_CACHE_HOME", ".cache");
    if (folder.empty())
        return {};
    char name[40];
    std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(Fnv1a(storagePath)));
    return folder + "/kinlore/folders/" + name;
}

// Layout: the header, the storage's device and inode, then per entry a 16-bit name length, the
// name, the inode, change and modify seconds, change and modify nanoseconds, and the flags byte. A
// name too long for 16 bits is left out, so that folder is simply listed next time.
std::string TFolderMemo::Content(const struct stat &storageInfo, const std::vector<TFolderMemoEntry> &entries)
{
    std::string text;
    text.reserve(Magic.size() + 16 + entries.size() * 64);
    text += Magic;
    Put(text, std::uint64_t(storageInfo.st_dev));
    Put(text, std::uint64_t(storageInfo.st_ino));
    for (const TFolderMemoEntry &entry : entries) {
        if (entry.Name.size() > 0xFFFF)
            continue;
        Put(text, std::uint16_t(entry.Name.size()));
        text += entry.Name;
        Put(text, entry.Stamp.Inode);
        Put(text, entry.Stamp.ChangeSeconds);
        Put(text, entry.Stamp.ModifySeconds);
        Put(text, entry.Stamp.ChangeNanoseconds);
        Put(text, entry.Stamp.ModifyNanoseconds);
        Put(text, entry.Flags);
    }
    return text;
}

// Appends to entries_; any entry cut short fails the whole file, and LoadFile then clears every
// entry already taken.
bool TFolderMemo::Parse(const struct stat &storageInfo)
{
    const std::string_view text = text_;
    std::size_t at = Magic.size();
    // No checksum: an entry vouches for a folder only while the folder has
    // the very stamp it names, so a torn or stale file can make a check
    // slower, never blind.
    std::uint64_t device = 0, inode = 0;
    if (!text.starts_with(Magic) || !Take(text, at, device) || !Take(text, at, inode) ||
        device != std::uint64_t(storageInfo.st_dev) || inode != std::uint64_t(storageInfo.st_ino))
        return false;
    // The entries must end exactly at the end of the text; a partial last entry is a failure, not
    // a shorter memo.
    while (at < text.size()) {
        std::uint16_t size = 0;
        TFolderMemoEntry entry;
        // The name's length is checked against what is left before substr takes it.
        if (!Take(text, at, size) || text.size() - at < size)
            return false;
        entry.Name = text.substr(at, size);
        at += size;
        if (!Take(text, at, entry.Stamp.Inode) || !Take(text, at, entry.Stamp.ChangeSeconds) ||
            !Take(text, at, entry.Stamp.ModifySeconds) || !Take(text, at, entry.Stamp.ChangeNanoseconds) ||
            !Take(text, at, entry.Stamp.ModifyNanoseconds) || !Take(text, at, entry.Flags))
            return false;
        entries_.push_back(entry);
    }
    return true;
}

TFolderMemo TFolderMemo::Load(const std::string &storagePath, const struct stat &storageInfo)
{
    return LoadFile(FilePath(storagePath), storageInfo);
}

// Returns an empty memo when there is no path, no such file, a link, a non-regular file or one
// over LargestFile: text_ then stays empty and Parse fails on the missing header.
TFolderMemo TFolderMemo::LoadFile(const std::string &path, const struct stat &storageInfo)
{
    TFolderMemo folders;
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return folders;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && std::size_t(info.st_size) <= LargestFile) {
        folders.text_.resize(std::size_t(info.st_size));
        std::size_t used = 0;
        while (used < folders.text_.size()) {
            const ssize_t got = ::read(fd, folders.text_.data() + used, folders.text_.size() - used);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            used += std::size_t(got);
        }
        // A read that ends early (a file that shrank, an error) keeps only the bytes read, leaving
        // Parse to judge them.
        folders.text_.resize(used);
    }
    ::close(fd);
    // Clearing text_ also makes SaveFile's comparison see a difference, so a rejected file is
    // rewritten.
    if (!folders.Parse(storageInfo)) {
        folders.entries_.clear();
        folders.text_.clear();
    }
    return folders;
}

// On a miss by position, a name map is built once under mapped_'s flag, so scan threads may call
// this at the same time.
const TFolderMemoEntry *TFolderMemo::Entry(std::size_t position, std::string_view name) const
{
    // The listing of an unchanged storage folder comes in the same order as
    // last time: the entry at the card's own position is nearly always it.
    if (position < entries_.size() && entries_[position].Name == name)
        return &entries_[position];
    // An empty memo returns here, before the map is ever built.
    if (entries_.empty())
        return nullptr;
    std::call_once(*mapped_, [this] {
        byName_.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i)
            byName_.emplace(entries_[i].Name, i);
    });
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : &entries_[found->second];
}

// A match needs every field of the stamp equal; flags is written only on a match.
bool TFolderMemo::Find(std::size_t position, std::string_view name, const TFolderStamp &stamp,
                       std::uint8_t *flags) const
{
    const TFolderMemoEntry *entry = Entry(position, name);
    if (!entry || entry->Stamp != stamp)
        return false;
    *flags = entry->Flags;
    return true;
}

void TFolderMemo::Save(const std::string &storagePath, const struct stat &storageInfo,
                       const std::vector<TFolderMemoEntry> &entries) const
{
    SaveFile(FilePath(storagePath), storageInfo, entries);
}

// Written beside the target and renamed over it, so a reader sees either the old file or the new
// one. Every failure is silent and removes the temporary file; O_EXCL makes a second save by the
// same process in the same second give up.
void TFolderMemo::SaveFile(const std::string &path, const struct stat &storageInfo,
                           const std::vector<TFolderMemoEntry> &entries) const
{
    if (path.empty())
        return;
    const std::string text = Content(storageInfo, entries);
    if (text == text_)
        return;  // the file holds it already
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!MakeFolders(folder))
        return;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld-%ld.tmp", long(::getpid()), long(std::time(nullptr)));
    const std::string temporary = path + suffix;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    bool written = true;
    for (std::size_t done = 0; done < text.size() && written;) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        written = put > 0;
        if (written)
            done += std::size_t(put);
    }
    // No flush to disk: a file lost or torn by a crash only costs the next
    // check its speed.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0)
        ::unlink(temporary.c_str());
}

// The memo is used only for a local storage folder that fstat can read; slices_ holds at least one
// slice. since_, taken once here, is the time every folder of this run is judged settled against.
TFolderMemoRun::TFolderMemoRun(std::string memoFile, int storage, bool local, unsigned slices)
    : memoFile_(std::move(memoFile)), storage_(storage), slices_(std::max(1u, slices))
{
    use_ = local && storage >= 0 && ::fstat(storage, &storageInfo_) == 0;
    if (use_)
        memo_ = TFolderMemo::LoadFile(memoFile_, storageInfo_);
    since_ = ClockSeconds();
}

// Visit and Learn touch only slices_[slice], with no lock, so each slice index must be used by one
// thread at a time.
TFolderMemoRun::TVisit TFolderMemoRun::Visit(unsigned slice, std::size_t position, const std::string &name)
{
    TVisit visit;
    // A folder the memo does not name is listed anyway: its stamp is taken
    // from the open folder (Stamp), which spares looking up its name.
    const TFolderMemoEntry *entry = use_ ? memo_.Entry(position, name) : nullptr;
    if (!entry)
        return visit;
    struct stat info;
    // Not following links, and only a folder on the storage's own device; anything else is left
    // unstamped.
    if (::fstatat(storage_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_dev != storageInfo_.st_dev)
        return visit;
    // A stamp that differs leaves Stamped set without Remembered: the caller lists the folder, and
    // Learn records it with this stamp.
    visit.Stamped = true;
    visit.Stamp = FolderStampOf(info);
    if (entry->Stamp == visit.Stamp) {
        visit.Remembered = true;
        visit.Flags = entry->Flags;
        // A remembered folder is kept with its stored flags without being listed; its name is left
        // empty for Finish to fill in from names.
        slices_[slice].Settled.emplace_back(position, TFolderMemoEntry{{}, visit.Stamp, visit.Flags});
        ++slices_[slice].Hits;
    }
    return visit;
}

// Only for a folder Visit did not stamp; the stamp comes from the open folder, with the same
// device check.
void TFolderMemoRun::Stamp(TVisit &visit, int folder) const
{
    struct stat info;
    if (use_ && !visit.Stamped && folder >= 0 && ::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_dev == storageInfo_.st_dev) {
        visit.Stamped = true;
        visit.Stamp = FolderStampOf(info);
    }
}

void TFolderMemoRun::Learn(unsigned slice, std::size_t position, const TVisit &visit, const TFolderListing &listing)
{
    // The stamp was taken before the listing: a change since gives the
    // folder another.
    if (!visit.Stamped || !listing.Clean())
        return;
    // A folder changed too recently is counted, not remembered, and makes LeftTooFresh true.
    if (IsSettled(visit.Stamp, since_))
        slices_[slice].Settled.emplace_back(position, TFolderMemoEntry{{}, visit.Stamp, listing.Flags()});
    else
        ++slices_[slice].TooFresh;
}

// The memo is rewritten unless every entry was found again unchanged and nothing new was learned:
// with 100 entries, 100 hits and 100 settled it is skipped; a vanished folder gives 99 and 99, and
// the rewrite drops it.
void TFolderMemoRun::Finish(const std::vector<std::string> &names) const
{
    if (!use_)
        return;
    // Nothing learned: every folder remembered was found again, unchanged.
    std::size_t hits = 0, settled = 0;
    for (const TSlice &slice : slices_) {
        hits += slice.Hits;
        settled += slice.Settled.size();
    }
    if (hits == settled && hits == memo_.Size())
        return;
    // In the order of the positions, however the slices shared them out.
    std::vector<std::pair<std::size_t, TFolderMemoEntry>> all;
    all.reserve(settled);
    for (const TSlice &slice : slices_)
        all.insert(all.end(), slice.Settled.begin(), slice.Settled.end());
    // Position order makes the next load's positional fast path in Entry hit; names must be
    // indexed by the same positions as the visits.
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<TFolderMemoEntry> entries;
    entries.reserve(settled);
    for (auto &[position, entry] : all) {
        entries.push_back(entry);
        entries.back().Name = names[position];
    }
    memo_.SaveFile(memoFile_, storageInfo_, entries);
}

bool TFolderMemoRun::LeftTooFresh() const
{
    return std::any_of(slices_.begin(), slices_.end(), [](const TSlice &slice) { return slice.TooFresh > 0; });
}

// A listing-only scan on one thread; the progress callback returns false once stop is set. Skipped
// when the scan does not remember or Run reports false; TooFresh asks the caller to try again
// later.
TPriming PrimeFolderMemo(const std::string &storagePath, const std::string &memoFile, const std::atomic<bool> &stop)
{
    const std::vector<std::string> names = ListCardFolders(storagePath);
    TScanOptions options;
    options.Person = false;
    options.Listing = true;
    options.MemoFile = memoFile;
    options.Threads = 1;
    options.Progress = [&stop](std::size_t, std::size_t) { return !stop.load(std::memory_order_relaxed); };
    TStorageScan scan(storagePath, names, std::move(options));
    if (!scan.Remembers() || !scan.Run([](TScannedCard &) {}))
        return TPriming::Skipped;
    scan.Remember();
    return scan.LeftTooFresh() ? TPriming::TooFresh : TPriming::Done;
}

// Stop joins any earlier thread before stop_ is reset, so two primers never run at once. The
// thread gets its own copies of the path and memo file; if it cannot be made, nothing is primed.
void TFolderMemoPrimer::Start(const std::string &storagePath)
{
    Stop();
    stop_ = false;
    // The cache folder is looked up here: the environment is no thread's to read
    // while another may change it.
    std::string memoFile = TFolderMemo::FilePath(storagePath);
    if (memoFile.empty())
        return;
    try {
        thread_ = std::thread([this, storagePath, memoFile = std::move(memoFile)] {
            // The user's work comes first: the lowest processor and disk priority.
            ::setpriority(PRIO_PROCESS, 0, 19);
            constexpr int IdleClass = 3, ClassShift = 13, WhoProcess = 1;
            ::syscall(SYS_ioprio_set, WhoProcess, 0, IdleClass << ClassShift);
            // Folders settle a few seconds after their last change.
            constexpr int Runs = 4;
            constexpr auto Pause = std::chrono::seconds(3);
            try {
                // At most Runs scans, Pause apart, and only while a run reports TooFresh; the wait
                // returns true as soon as stop_ is set, ending the loop.
                for (int run = 0; run < Runs; ++run) {
                    if (PrimeFolderMemo(storagePath, memoFile, stop_) != TPriming::TooFresh)
                        break;
                    // The wait holds lock_, under which Stop sets stop_, so a Stop between the
                    // check and the wait is not missed.
                    std::unique_lock lock(lock_);
                    if (wake_.wait_for(lock, Pause, [this] { return stop_.load(); }))
                        break;
                }
            } catch (...) {
                // A storage that cannot be listed is no one's concern here.
            }
        });
    } catch (const std::system_error &) {
    }
}

// stop_ is set under the lock before the notify, so a waiting thread sees it; join then returns
// only once the thread is done.
void TFolderMemoPrimer::Stop()
{
    {
        const std::lock_guard lock(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}
