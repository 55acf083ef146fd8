/*
 * Records each piece of work in progress as a small file in a work folder under the options
 * folder, locked with flock by the process that wrote it, and removes what dead processes left
 * behind. A guard creates its record as ".new", locks it, writes a kind letter and the absolute
 * path, and then renames it to ".lock"; its destructor deletes the record. RemoveLeftovers reads
 * every record it can lock, removes the named path by its kind's rules, and deletes the record.
 */
#include "store/Leftovers.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/FileIO.h"
#include "store/Options.h"
#include "store/StoreInternal.h"

namespace {

std::string LeftoverFolder() { return OptionsFolder() + "work/"; }

// The letter that starts a record; RemoveLeftover switches on the same letters.
char KindLetter(TLeftoverKind kind)
{
    switch (kind) {
    case TLeftoverKind::HiddenFolder:
        return 'D';
    case TLeftoverKind::HiddenFile:
        return 'F';
    case TLeftoverKind::NewCard:
        return 'C';
    }
    return '?';
}

// True for a last component like ".x"; a lone "." or ".." does not count.
bool Hidden(const std::string &path)
{
    const std::string_view name = store_detail::LastComponent(path);
    return name.size() > 1 && name.front() == '.' && name != "..";
}

// Removes what one record names, by the rules of its kind.
bool RemoveLeftover(char kind, const std::string &path)
{
    // Only absolute paths are acted on, and the guard writes absolute ones.
    if (path.empty() || path.front() != '/')
        return false;
    struct stat st;
    // With lstat, a symbolic link at the path counts as a link and not as its target, so S_ISDIR
    // is false for it.
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    switch (kind) {
    case 'D':
        return Hidden(path) && S_ISDIR(st.st_mode) && RemoveFolderTree(path);
    case 'F': {
        if (!Hidden(path) || S_ISDIR(st.st_mode) || ::unlink(path.c_str()) != 0)
            return false;
        // A writer's own temporary file beside it (name + "." + something).
        const std::string parent(store_detail::ParentPath(path));
        const std::string start = std::string(store_detail::LastComponent(path)) + ".";
        if (DIR *dir = ::opendir(parent.c_str())) {
            while (const dirent *entry = ::readdir(dir))
                if (std::string_view(entry->d_name).starts_with(start))
                    ::unlinkat(::dirfd(dir), entry->d_name, 0);
            ::closedir(dir);
        }
        return true;
    }
    case 'C':
        // Saved meanwhile (from another window), it is a card, not a leftover.
        return S_ISDIR(st.st_mode) && ::access((path + "/person.ini").c_str(), F_OK) != 0 && errno == ENOENT &&
               RemoveFolderTree(path);
    default:
        return false;
    }
}

}  // namespace

TLeftoverGuard::TLeftoverGuard(TLeftoverKind kind, const std::string &path)
{
    const std::string folder = LeftoverFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The process number, steady clock ticks and this counter make the names differ, and O_EXCL
    // fails rather than reuse one.
    static std::atomic<unsigned> counter{0};
    const auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string name = folder + std::to_string(::getpid()) + "-" + std::to_string(clock) + "-" +
                             std::to_string(counter++);
    // Written under a name the cleaner skips, locked, then given its own:
    // a cleaner never sees a record that is not locked by a live owner.
    const std::string fresh = name + ".new";
    fd_ = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // With fd_ still -1, the destructor does nothing.
    if (fd_ < 0)
        return;
    const std::string text = std::string(1, KindLetter(kind)) + "\n" + std::filesystem::absolute(path, ec).string() + "\n";
    if (::flock(fd_, LOCK_EX) != 0 || ::write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::rename(fresh.c_str(), (name + ".lock").c_str()) != 0) {
        ::unlink(fresh.c_str());
        ::close(fd_);
        fd_ = -1;
        return;
    }
    record_ = name + ".lock";
}

TLeftoverGuard::~TLeftoverGuard()
{
    if (fd_ < 0)
        return;
    ::unlink(record_.c_str());
    ::close(fd_);
}

std::size_t RemoveLeftovers()
{
    const std::string folder = LeftoverFolder();
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    std::size_t removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // A ".new" record that can still be locked belongs to a program that died before renaming
        // it, so it is deleted without touching its path.
        const bool fresh = name.ends_with(".new");
        if (!name.ends_with(".lock") && !fresh)
            continue;
        const std::string record = folder + std::string(name);
        const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // A record locked by its owner: that program still runs.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        char text[8192];
        const ssize_t got = ::read(fd, text, sizeof text);
        ::close(fd);
        // A record is one letter, a line break, the path and a final line break, read whole within
        // the buffer; "F\n/x/.y\n" is 8 bytes and gives the 5-byte path "/x/.y" (8 - 3).
        if (!fresh && got > 2 && got < static_cast<ssize_t>(sizeof text) && text[1] == '\n' && text[got - 1] == '\n' && RemoveLeftover(text[0], std::string(text + 2, std::size_t(got) - 3)))
            ++removed;
        ::unlink(record.c_str());
    }
    ::closedir(dir);
    return removed;
}
