/*
 * Keeps, for each storage folder, a cache file of the card folders found clean, each tied to that
 * folder's inode and its change and modification times. FilePath names the file from a hash of the
 * storage path under the user's cache folder. Load reads the file, and Parse accepts it only when
 * it starts with the magic line and names the storage folder's own device and inode; otherwise
 * nothing is remembered. IsClean looks a name up, first at its listing position and then through a
 * name map built once, and accepts only an exact stamp match. Save serialises a new list through
 * Content and replaces the file by renaming a completed temporary.
 */
#include "check/CleanFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Parse rejects any text that does not begin with this line, so a foreign file loads as empty.
constexpr std::string_view Magic = "KINLORE-CLEAN-FOLDERS 1\n";
// A folder changed this recently before the check may change again within
// the same tick of the file system's clock, and is not remembered.
constexpr std::int64_t SettleSeconds = 2;
// Larger files are not ours (a million cards take some 50 MB).
constexpr std::size_t LargestFile = std::size_t(512) << 20;

// Names the file of a storage folder.
std::uint64_t Fnv1a(std::string_view bytes)
{
    // This is 64-bit FNV-1a over the path's bytes: each byte is xored in and then the hash is
    // multiplied. Equal paths always share one file name.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        // The cast to unsigned char keeps bytes above 0x7F in the range 128–255 instead of
        // sign-extending them into the 64-bit hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

template <typename T>
void Put(std::string &out, T value)
{
    // Copies the value's bytes in the host's order and size. Take reads them back the same way, so
    // a file matches only a reader with the same layout.
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

// Reads a T at text[at], moving at past it; false when the text ends first.
template <typename T>
bool Take(std::string_view text, std::size_t &at, T &value)
{
    // The test is made on the bytes left, which holds because callers never move at past the end
    // of the text.
    if (text.size() - at < sizeof value)
        return false;
    std::memcpy(&value, text.data() + at, sizeof value);
    at += sizeof value;
    return true;
}

const char *AbsoluteEnv(const char *name)
{
    const char *value = std::getenv(name);
    // Only an absolute value counts. An empty or relative variable is treated as unset, so
    // FilePath falls through to its next choice.
    return value && value[0] == '/' ? value : nullptr;
}

bool MakeFolders(const std::string &path)
{
    // Creates each prefix in turn, starting after the leading slash. For
    // "/h/u/.cache/kinlore/check" it makes "/h", then "/h/u", and so on, and last the whole path
    // once find returns npos, because substr(0, npos) is the entire string.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // An existing folder (EEXIST) is fine. New folders get mode 0700, so only the owner can
        // read them.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

}  // namespace

TFolderStamp FolderStampOf(const struct stat &info)
{
    // Seconds and nanoseconds are kept apart, so two stamps compare equal only when every field
    // matches exactly.
    return TFolderStamp{std::uint64_t(info.st_ino), std::int64_t(info.st_ctim.tv_sec), std::int64_t(info.st_mtim.tv_sec),
                        std::uint32_t(info.st_ctim.tv_nsec), std::uint32_t(info.st_mtim.tv_nsec)};
}

bool IsSettled(const TFolderStamp &stamp, std::int64_t since)
{
    // Both times must lie more than SettleSeconds before since. With since at 1000, a change at
    // 997 counts as settled and one at 998 does not.
    return stamp.ChangeSeconds < since - SettleSeconds && stamp.ModifySeconds < since - SettleSeconds;
}

std::string TCleanFolders::FilePath(const std::string &storagePath)
{
    std::string folder;
    // XDG_CACHE_HOME wins over HOME/.cache. Without either there is no file, and both Load and
    // Save then do nothing.
    if (const char *cache = AbsoluteEnv("XDG_CACHE_HOME"))
        folder = cache;
    else if (const char *home = AbsoluteEnv("HOME"))
        folder = std::string(home) + "/.cache";
    else
        return {};
    char name[40];
    // The name is sixteen zero-padded hex digits of the 64-bit hash, so one storage path always
    // maps to the same file.
    std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(Fnv1a(storagePath)));
    return folder + "/kinlore/check/" + name;
}

std::string TCleanFolders::Content(const struct stat &storageInfo,
                                   const std::vector<std::pair<std::string_view, TFolderStamp>> &clean)
{
    std::string entries;
    for (const auto &[name, stamp] : clean) {
        // The name length is stored in 16 bits, so a longer name is left out; that folder is
        // simply listed again by the next check.
        if (name.size() > 0xFFFF)
            continue;
        // Each entry is a 16-bit length, the name bytes, then the stamp's five fields in the order
        // Parse takes them.
        Put(entries, std::uint16_t(name.size()));
        entries += name;
        Put(entries, stamp.Inode);
        Put(entries, stamp.ChangeSeconds);
        Put(entries, stamp.ModifySeconds);
        Put(entries, stamp.ChangeNanoseconds);
        Put(entries, stamp.ModifyNanoseconds);
    }
    // The header carries the magic line and then the storage folder's device and inode, which
    // Parse compares against the folder being checked.
    std::string text(Magic);
    Put(text, std::uint64_t(storageInfo.st_dev));
    Put(text, std::uint64_t(storageInfo.st_ino));
    text += entries;
    return text;
}

bool TCleanFolders::Parse(const struct stat &storageInfo)
{
    const std::string_view text = text_;
    // Reading starts past the magic. The starts_with test runs before any Take, so a text shorter
    // than the magic fails there first.
    std::size_t at = Magic.size();
    // No checksum: an entry vouches for a folder only while the folder has
    // the very stamp it names, so a torn or stale file can make a check
    // slower, never blind.
    std::uint64_t device = 0, inode = 0;
    if (!text.starts_with(Magic) || !Take(text, at, device) || !Take(text, at, inode) ||
        device != std::uint64_t(storageInfo.st_dev) || inode != std::uint64_t(storageInfo.st_ino))
        return false;
    // A truncated entry fails the whole parse, and Load then drops every entry, including those
    // read before it.
    while (at < text.size()) {
        std::uint16_t size = 0;
        TEntry entry;
        if (!Take(text, at, size) || text.size() - at < size)
            return false;
        // The name is a view into text_, not a copy, so an entry stays valid only while text_
        // keeps its buffer.
        entry.Name = text.substr(at, size);
        at += size;
        if (!Take(text, at, entry.Stamp.Inode) || !Take(text, at, entry.Stamp.ChangeSeconds) ||
            !Take(text, at, entry.Stamp.ModifySeconds) || !Take(text, at, entry.Stamp.ChangeNanoseconds) ||
            !Take(text, at, entry.Stamp.ModifyNanoseconds))
            return false;
        entries_.push_back(entry);
    }
    return true;
}

TCleanFolders TCleanFolders::Load(const std::string &storagePath, const struct stat &storageInfo)
{
    TCleanFolders folders;
    const std::string path = FilePath(storagePath);
    // O_NOFOLLOW refuses a symbolic link at the file's own name. A missing file, like a missing
    // cache folder, leaves the result empty.
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return folders;
    struct stat info;
    // Only a regular file no larger than LargestFile is read. Otherwise text_ stays empty and
    // Parse fails on the magic.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && std::size_t(info.st_size) <= LargestFile) {
        folders.text_.resize(std::size_t(info.st_size));
        std::size_t used = 0;
        while (used < folders.text_.size()) {
            const ssize_t got = ::read(fd, folders.text_.data() + used, folders.text_.size() - used);
            // A read interrupted by a signal is retried. An error or an early end stops the loop,
            // and text_ is then cut to what was read.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            used += std::size_t(got);
        }
        folders.text_.resize(used);
    }
    ::close(fd);
    // A failed parse clears both the entries and the text, so a partly parsed file never vouches
    // for any folder.
    if (!folders.Parse(storageInfo)) {
        folders.entries_.clear();
        folders.text_.clear();
    }
    return folders;
}

const TCleanFolders::TEntry *TCleanFolders::Find(std::size_t position, std::string_view name) const
{
    // The listing of an unchanged storage folder comes in the same order as
    // last time: the entry at the card's own position is nearly always it.
    if (position < entries_.size() && entries_[position].Name == name)
        return &entries_[position];
    // After the fast check, an empty cache answers at once without building the map.
    if (entries_.empty())
        return nullptr;
    // call_once builds the map exactly once, even when several threads call IsClean together, and
    // makes the finished map visible to all of them. The flag is held through a pointer because
    // std::once_flag cannot be moved, and Load returns the object by value.
    std::call_once(*mapped_, [this] {
        byName_.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i)
            byName_.emplace(entries_[i].Name, i);
    });
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : &entries_[found->second];
}

bool TCleanFolders::IsClean(std::size_t position, std::string_view name, const TFolderStamp &stamp) const
{
    const TEntry *entry = Find(position, name);
    // A matching name is not enough. Any difference in the inode or in either time, down to the
    // nanosecond, makes the folder count as not clean.
    return entry && entry->Stamp == stamp;
}

void TCleanFolders::Save(const std::string &storagePath, const struct stat &storageInfo,
                         const std::vector<std::pair<std::string_view, TFolderStamp>> &clean) const
{
    const std::string path = FilePath(storagePath);
    if (path.empty())
        return;
    const std::string text = Content(storageInfo, clean);
    // Content gives the same text for the same input, so identical text means there is nothing to
    // write and the file is left untouched.
    if (text == text_)
        return;  // the file holds it already
    const std::string folder = path.substr(0, path.rfind('/'));
    // The cache folders are created on demand; if that fails, the old file stays as it was.
    if (!MakeFolders(folder))
        return;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld-%ld.tmp", long(::getpid()), long(std::time(nullptr)));
    // The process id and the time keep concurrent writers apart, and O_EXCL refuses any name that
    // already exists. The real file is replaced only by renaming a completed temporary.
    const std::string temporary = path + suffix;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    bool written = true;
    for (std::size_t done = 0; done < text.size() && written;) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, so the loop cannot spin forever.
        written = put > 0;
        if (written)
            done += std::size_t(put);
    }
    // No flush to disk: a file lost or torn by a crash only costs the next
    // check its speed.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0)
        ::unlink(temporary.c_str());
}
