// The freedesktop.org trash, written here rather than taken from the GUI
// toolkit: Qt 6.4's moveToTrash, when it cannot make the trash folder, moves
// the item into "files" under the current folder and reports success, so a
// removed card would vanish into wherever the program was started.
#include "store/Trash.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "store/StoreError.h"
#include "store/CardStore.h"
#include "store/FaultInjection.h"
#include "store/StoreInternal.h"

namespace {

namespace fs = std::filesystem;

bool IsRealFolder(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when path is folder or lies inside it (both absolute, compared as
// written and as resolved); false for an empty folder.
bool Inside(const std::string &path, const std::string &folder)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    const auto within = [](const fs::path &p, const fs::path &f) {
        const fs::path rel = p.lexically_relative(f);
        return !rel.empty() && *rel.begin() != "..";
    };
    const fs::path p = fs::absolute(path, ec).lexically_normal(), f = fs::absolute(folder, ec).lexically_normal();
    const fs::path resolvedFolder = fs::weakly_canonical(f, ec);
    const fs::path resolvedPath = fs::weakly_canonical(p, ec);
    return within(p, f) || (!ec && within(resolvedPath, resolvedFolder));
}

// A folder of the trash: made (private to the user) when missing; an existing
// one must be a folder itself, not a link to one.
bool MakeTrashFolder(const std::string &path)
{
    if (IsRealFolder(path))
        return true;
    if (!store_detail::FaultHere() && ::mkdir(path.c_str(), 0700) == 0)
        return true;
    return errno == EEXIST && IsRealFolder(path);
}

// The trash folder with its "files" and "info"; false when it cannot be had.
bool PrepareTrash(const std::string &trash)
{
    return MakeTrashFolder(trash) && MakeTrashFolder(trash + "/files") && MakeTrashFolder(trash + "/info");
}

std::string HomeTrash()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return std::string(data) + "/Trash";
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share/Trash";
    return {};
}

// The device of the path or of its nearest existing folder above it.
bool DeviceOf(fs::path path, dev_t &device)
{
    for (;;) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        if (!path.has_relative_path())
            return false;
        path = path.parent_path();
    }
}

// The top folder of the file system the path is on: the highest folder above
// it on the same device.
fs::path TopFolder(const fs::path &path, dev_t device)
{
    fs::path top = path.parent_path();
    while (top.has_relative_path()) {
        struct stat st;
        if (::stat(top.parent_path().c_str(), &st) != 0 || st.st_dev != device)
            break;
        top = top.parent_path();
    }
    return top;
}

// $topdir/.Trash/$uid when the administrator made $topdir/.Trash (a real,
// sticky folder), else $topdir/.Trash-$uid.
std::string TopTrash(const fs::path &top)
{
    const std::string uid = std::to_string(::getuid());
    const std::string shared = (top / ".Trash").string();
    struct stat st;
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)
        && PrepareTrash(shared + "/" + uid))
        return shared + "/" + uid;
    const std::string own = (top / (".Trash-" + uid)).string();
    if (PrepareTrash(own) && ::lstat(own.c_str(), &st) == 0 && st.st_uid == ::getuid())
        return own;
    return {};
}

// The bytes of a path with everything but the unreserved characters of a URL
// and "/" written as %XX.
std::string EscapePath(std::string_view path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || std::string_view("-_.!~*'()/").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string DeletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local));
}

[[noreturn]] void Fail(const std::string &path, int error)
{
    throw TStoreError("Не удалось переместить \"" + path + "\" в корзину: " + store_detail::FailureReason(error) + ".", error);
}

// The longest name a folder entry may have; the info file adds ".trashinfo"
// and a number may be added too, so a long name is shortened in the trash
// (its whole original stays in the info file's Path).
constexpr std::size_t MaxNameBytes = 255;
constexpr std::string_view InfoSuffix = ".trashinfo";

std::string ShortenedName(const std::string &name, std::size_t room)
{
    if (name.size() <= room)
        return name;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;  // not inside a UTF-8 character
    return name.substr(0, cut);
}

// Claims a name in the trash by creating its info file; returns the name.
std::string ClaimName(const std::string &trash, const std::string &item, const std::string &infoText,
                      const std::string &path)
{
    // Room for the info file's suffix and a number of up to six digits.
    const std::string base = ShortenedName(item, MaxNameBytes - InfoSuffix.size() - 7);
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        struct stat st;
        if (::lstat((trash + "/files/" + name).c_str(), &st) == 0)
            continue;
        const std::string info = trash + "/info/" + name + std::string(InfoSuffix);
        const int fd = store_detail::FaultHere() ? -1 : ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            Fail(path, errno);
        }
        const ssize_t written = store_detail::FaultHere() ? -1 : ::write(fd, infoText.data(), infoText.size());
        int error = errno;
        if (written == static_cast<ssize_t>(infoText.size()) && (store_detail::FaultHere() || ::fsync(fd) != 0))
            error = errno;
        else if (written == static_cast<ssize_t>(infoText.size()))
            error = 0;
        else if (written >= 0)
            error = ENOSPC;
        if (error != 0) {
            ::close(fd);
            ::unlink(info.c_str());
            Fail(path, error);
        }
        ::close(fd);
        return name;
    }
}

// The trash an item on the device goes to (made when missing), and the
// path its info file records; empty when there is none. Never a trash inside
// keepOutOf: a storage folder at the top of a disk would list it as a card.
std::string TrashFor(const fs::path &item, dev_t device, const std::string &keepOutOf, std::string &origin)
{
    std::string trash;
    origin = item.string();
    const std::string home = HomeTrash();
    dev_t homeDevice;
    std::error_code ec;
    if (!home.empty() && DeviceOf(home, homeDevice) && homeDevice == device) {
        // Its parent folders may be missing on a fresh account.
        fs::create_directories(fs::path(home).parent_path(), ec);
        if (!Inside(home, keepOutOf) && PrepareTrash(home))
            trash = home;
    } else {
        const fs::path top = TopFolder(item, device);
        if (!Inside((top / ".Trash").string(), keepOutOf))
            trash = TopTrash(top);
        origin = item.lexically_relative(top).string();
    }
    return trash;
}

}  // namespace

bool TrashAvailable(const std::string &path, const std::string &keepOutOf)
{
    std::error_code ec;
    const fs::path item = fs::absolute(fs::path(path), ec).lexically_normal();
    struct stat st;
    std::string origin;
    return !ec && item.has_filename() && ::lstat(item.c_str(), &st) == 0 &&
           !TrashFor(item, st.st_dev, keepOutOf, origin).empty();
}

TTrashResult MoveToTrash(const std::string &path, std::string *trashedPath, const std::string &keepOutOf)
{
    std::error_code ec;
    const fs::path item = fs::absolute(fs::path(path), ec).lexically_normal();
    struct stat st;
    if (ec || !item.has_filename() || ::lstat(item.c_str(), &st) != 0)
        Fail(path, ec ? ec.value() : errno);

    // The home trash serves its own file system only: a move from elsewhere
    // would be a copy, and an item on a removable disk belongs in that disk's
    // trash. Where it came from is absolute for the home trash, from the top
    // of its file system for a disk's own trash (the disk may be mounted elsewhere).
    std::string origin;
    const std::string trash = TrashFor(item, st.st_dev, keepOutOf, origin);
    if (trash.empty())
        return TTrashResult::NoTrash;

    const std::string infoText = "[Trash Info]\nPath=" + EscapePath(origin) + "\nDeletionDate=" + DeletionDate() + "\n";
    const std::string name = ClaimName(trash, item.filename().string(), infoText, path);
    const std::string target = trash + "/files/" + name;
    if (store_detail::FaultHere() || ::rename(item.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink((trash + "/info/" + name + std::string(InfoSuffix)).c_str());
        Fail(path, error);
    }
    if (trashedPath)
        *trashedPath = target;
    return TTrashResult::Moved;
}
