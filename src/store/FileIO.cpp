// POSIX file access of the store: lean reads (start-up reads every card),
// atomic replacement of files, and removal of folders that never follows a
// symbolic link.
#include "store/FileIO.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <new>
#include <system_error>
#include <cstdint>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "store/CardFolderRead.h"
#include "store/StoreError.h"
#include "store/CardStore.h"
#include "store/FaultInjection.h"
#include "store/StoreInternal.h"

std::string ErrorReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "на диске нет места";
    case EFBIG:
        return "файл слишком велик";
    case EACCES:
    case EPERM:
        return "нет доступа";
    case EROFS:
        return "диск доступен только для чтения";
    case EISDIR:
        return "на этом месте находится папка";
    case ENOENT:
        return "нет такого файла или папки";
    case ENOTDIR:
        return "путь проходит через файл, а не через папку";
    case EIO:
        return "ошибка ввода-вывода";
    case ENAMETOOLONG:
        return "слишком длинное имя файла";
    case ELOOP:
        return "слишком много символических ссылок в пути";
    case EXDEV:
        return "путь ведёт за пределы папки хранилища";
    case EMFILE:
    case ENFILE:
        return "открыто слишком много файлов";
    case ENOMEM:
        return "не хватает памяти";
    case EBUSY:
    case ETXTBSY:
        return "файл занят другой программой";
    case EEXIST:
        return "файл с таким именем уже есть";
    case ENOTEMPTY:
        return "папка не пуста";
    case EMLINK:
        return "в папке слишком много элементов";
    default:
        // strerror is English and locale-bound; the code is all that is left.
        return "неизвестная ошибка системы (код " + std::to_string(error) + ")";
    }
}

std::string UserErrorText(const std::exception &error)
{
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return "Не хватает памяти: действие не выполнено.";
    if (const auto *file = dynamic_cast<const std::filesystem::filesystem_error *>(&error)) {
        std::string text = "Ошибка файловой системы";
        if (!file->path1().empty())
            text += " (\"" + file->path1().string() + "\")";
        return text + ": " + ErrorReason(file->code().value()) + ".";
    }
    if (const auto *system = dynamic_cast<const std::system_error *>(&error))
        return "Ошибка системы: " + ErrorReason(system->code().value()) + ".";
    // The program's own errors are Russian sentences; anything else came
    // from a library in English.
    const std::string_view text = error.what();
    const bool russian = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) == 0xD0 || static_cast<unsigned char>(c) == 0xD1;
    });
    return russian ? std::string(text) : "Внутренняя ошибка программы: " + std::string(text) + ".";
}

namespace store_detail {

namespace {

std::string Reason(int error)
{
    return ErrorReason(error);
}

}  // namespace

std::string FailureReason(int error)
{
    return Reason(error);
}

std::string ReadFailureText(const std::string &path, int error)
{
    return "Не удалось прочитать файл \"" + path + "\": " + Reason(error) + ".";
}

std::string WriteFailureText(const std::string &path, int error)
{
    return "Не удалось записать файл \"" + path + "\": " + Reason(error) + ".";
}

TReadResult ReadWholeFile(const std::string &path, std::string &buffer, std::string_view &text, int folder,
                          std::size_t relative)
{
    text = std::string_view();
    // From a storage folder nothing is read through a link that leads out of it.
    const int fd = folder == AT_FDCWD ? ::openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC)
                                      : OpenBeneath(folder, path.c_str() + relative, O_RDONLY);
    if (fd < 0) {
        // A file that is a link leading out counts as missing; the caller
        // tells by its folder whether the card is there.
        if (errno == ENOENT || (folder != AT_FDCWD && (errno == EXDEV || errno == ELOOP)))
            return TReadResult::NoFile;
        if (errno == ENOTDIR || (folder != AT_FDCWD && errno == ENAMETOOLONG))
            return TReadResult::NoFolder;
        throw TStoreError(ReadFailureText(path, errno), errno);
    }
    // No fstat: reading a folder fails with EISDIR, which is the error to
    // report anyway, and start-up does this for every card. The buffer keeps
    // its size from call to call: growing a string fills the new part with
    // zeros, which for every card would cost more than parsing it.
    if (buffer.size() < 4096)
        buffer.resize(4096);
    std::size_t used = 0;
    for (;;) {
        if (used == buffer.size())
            buffer.resize(2 * buffer.size());
        const ssize_t got = ::read(fd, buffer.data() + used, buffer.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            throw TStoreError(ReadFailureText(path, error), error);
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text = std::string_view(buffer.data(), used);
    return TReadResult::Read;
}

int OpenBeneath(int folder, const char *relative, int flags, mode_t mode)
{
    static std::atomic<bool> noOpenat2{false};
    if (!noOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) ? mode : 0;
        // Links inside the folder are followed; a link (or "..") that leads
        // out of it fails with EXDEV.
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, folder, relative, &how, sizeof how);
        if (fd >= 0 || errno != ENOSYS)
            return static_cast<int>(fd);
        noOpenat2.store(true, std::memory_order_relaxed);
    }
    // A kernel without openat2: no link is followed at all, which keeps the
    // same promise more strictly.
    std::string_view rest = relative;
    int at = folder;
    bool own = false;
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string part(rest.substr(0, slash));
        if (part == "..") {
            if (own)
                ::close(at);
            errno = EXDEV;
            return -1;
        }
        const bool last = slash == std::string_view::npos;
        const int next = ::openat(at, part.c_str(),
                                  last ? flags | O_NOFOLLOW | O_CLOEXEC : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC,
                                  mode);
        const int error = errno;
        if (own)
            ::close(at);
        if (next < 0) {
            errno = error;
            return -1;
        }
        if (last)
            return next;
        at = next;
        own = true;
        rest.remove_prefix(slash + 1);
    }
}

bool IsNoCardError(int error)
{
    return error == ENOENT || error == ENOTDIR || error == EXDEV || error == ELOOP || error == ENAMETOOLONG;
}

int OpenStorageFolder(const std::string &storagePath)
{
    return ::open(storagePath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool IsCardFolder(int storage, const char *folderName)
{
    const int fd = OpenBeneath(storage, folderName, O_PATH | O_DIRECTORY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool IsDirectory(const std::string &path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string_view ParentPath(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string_view();
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string_view LastComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace store_detail

using namespace store_detail;

namespace {

// The start of a file name that goes into its temporary files' names: a
// name near the file system's limit would otherwise make them too long.
std::string_view TemporaryStem(std::string_view name)
{
    if (name.size() > 64) {
        std::size_t cut = 64;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;  // not inside a UTF-8 character
        name = name.substr(0, cut);
    }
    return name;
}

}  // namespace

TAtomicFileWriter::TAtomicFileWriter(const std::string &path) : path_(path)
{
    std::string folder(ParentPath(path));
    if (folder.empty())
        folder = ".";
    Open(AT_FDCWD, path, folder + "/.");
}

TAtomicFileWriter::TAtomicFileWriter(int folder, const std::string &name, const std::string &displayPath)
    : path_(displayPath)
{
    Open(folder, name, ".");
}

void TAtomicFileWriter::Open(int folder, const std::string &target, const std::string &temporaryPrefix)
{
    folder_ = folder;
    target_ = target;
    // A hidden name in the same folder, so that the rename stays on one file
    // system; O_EXCL keeps two writers from sharing one temporary file. The
    // process number in it tells whether a leftover's writer is still alive.
    const std::string_view name = TemporaryStem(LastComponent(target));
    static std::atomic<unsigned> counter{0};
    const auto clock = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = temporaryPrefix + std::string(name) + "." + std::to_string(::getpid()) + "-" +
                     std::to_string(clock % 1000000007ULL) + "-" + std::to_string(counter++) + ".tmp";
        fd_ = FaultHere() ? -1
                          : ::openat(folder_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        throw TStoreError(WriteFailureText(path_, errno), errno);

    // The replacement keeps the permission bits of the file it replaces.
    struct stat old;
    if (::fstatat(folder_, target_.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(fd_, old.st_mode & 07777) != 0)
        Fail(errno);
}

TAtomicFileWriter::~TAtomicFileWriter()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlinkat(folder_, temporary_.c_str(), 0);
    }
}

void TAtomicFileWriter::Fail(int error)
{
    ::close(fd_);
    fd_ = -1;
    ::unlinkat(folder_, temporary_.c_str(), 0);
    throw TStoreError(WriteFailureText(path_, error), error);
}

namespace {

// Writes of this size or more go past the page cache where they can.
constexpr std::size_t DirectWriteSize = std::size_t(8) << 20;
// Direct writes start and end on this boundary, in memory and in the file
// (the largest block size a disk asks for).
constexpr std::size_t DirectAlign = 4096;
constexpr std::size_t DirectChunk = std::size_t(4) << 20;

struct TAlignedFree {
    void operator()(char *p) const { std::free(p); }
};

}  // namespace

// A large file (an export, a report) is written past the page cache, by
// whole blocks copied through an aligned buffer; the last part block and
// anything the file system refuses to write so go the usual way. The cache
// would only keep pages nobody reads soon, and filling fresh cache pages can
// cost many times the write itself: on a virtual machine whose host lends
// memory back only when it is first touched, a 30 MB export spent 400 ms
// copying into the cache and 10 ms writing to the disk. Only local disk file
// systems are written so: what a network or user-space one makes of it is
// theirs to decide.
std::size_t TAtomicFileWriter::WriteDirect(std::string_view bytes)
{
    if (!IsLocalFileSystem(fd_))
        return 0;
    const off_t offset = ::lseek(fd_, 0, SEEK_CUR);
    const int flags = ::fcntl(fd_, F_GETFL);
    if (offset < 0 || std::size_t(offset) % DirectAlign != 0 || flags < 0 ||
        ::fcntl(fd_, F_SETFL, flags | O_DIRECT) != 0)
        return 0;
    const std::unique_ptr<char, TAlignedFree> buffer(static_cast<char *>(std::aligned_alloc(DirectAlign, DirectChunk)));
    std::size_t done = 0;
    int error = 0;
    while (buffer && bytes.size() - done >= DirectAlign) {
        const std::size_t size = std::min(DirectChunk, (bytes.size() - done) / DirectAlign * DirectAlign);
        std::memcpy(buffer.get(), bytes.data() + done, size);
        const ssize_t put = ::write(fd_, buffer.get(), size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            // Alignment the file system will not take: the rest goes cached.
            if (errno != EINVAL)
                error = errno;
            break;
        }
        done += std::size_t(put);
        if (put == 0 || std::size_t(put) % DirectAlign != 0)
            break;  // a short write: the rest goes cached
    }
    if ((::fcntl(fd_, F_SETFL, flags) != 0 || FaultHere()) && error == 0)
        error = errno;
    if (error != 0)
        Fail(error);
    return done;
}

void TAtomicFileWriter::Write(std::string_view bytes)
{
    if (fd_ < 0)
        throw TStoreError(WriteFailureText(path_, EBADF));
    if (bytes.size() >= DirectWriteSize)
        bytes.remove_prefix(WriteDirect(bytes));
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t put = FaultHere() ? -1 : ::write(fd_, data, left);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        data += put;
        left -= static_cast<std::size_t>(put);
    }
}

std::string TAtomicFileWriter::Keep()
{
    if (fd_ < 0)
        throw TStoreError(WriteFailureText(path_, EBADF));
    if (FaultHere() || ::fsync(fd_) != 0)
        Fail(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        const int error = errno;
        ::unlinkat(folder_, temporary_.c_str(), 0);
        throw TStoreError(WriteFailureText(path_, error), error);
    }
    return temporary_;
}

void TAtomicFileWriter::Commit()
{
    PublishTemporary(folder_, Keep(), target_, path_);
}

namespace store_detail {

void SyncFolder(int folder, std::string_view path)
{
    if (FaultHere())
        return;  // a failed flush of a folder loses nothing already written
    if (folder != AT_FDCWD) {
        ::fsync(folder);
        return;
    }
    const std::string_view parent = ParentPath(path);
    const std::string name = parent.empty() ? std::string(".") : std::string(parent);
    const int dir = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void PublishTemporary(int folder, const std::string &temporary, const std::string &target,
                      const std::string &displayPath)
{
    if (FaultHere() || ::renameat(folder, temporary.c_str(), folder, target.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        throw TStoreError(WriteFailureText(displayPath, error), error);
    }
    // Make the rename itself durable.
    SyncFolder(folder, displayPath);
}

}  // namespace store_detail

namespace store_detail {

void RemoveLeftoverTemporaries(int folder, std::string_view prefix, bool anyOwner)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    const std::string start = "." + std::string(prefix);
    while (dirent *entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(start) || !name.ends_with(".tmp"))
            continue;
        // The name ends in ".<process>-<clock>-<counter>.tmp".
        name.remove_suffix(4);
        const std::string_view tail = name.substr(name.rfind('.') + 1);
        const std::size_t dash = tail.find('-');
        if (dash == std::string_view::npos || dash == 0 || dash > 9)
            continue;
        long pid = 0;
        bool digits = true;
        for (char c : tail.substr(0, dash)) {
            digits = digits && c >= '0' && c <= '9';
            pid = pid * 10 + (c - '0');
        }
        if (!digits || (!anyOwner && (pid == ::getpid() ||
                                      (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)))))
            continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

bool WriteCardFile(int storage, const std::string &folderName, std::string_view fileName, std::string_view content,
                   const std::string &displayPath)
{
    const int folder = OpenBeneath(storage, folderName.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0) {
        if (IsNoCardError(errno))
            return false;
        throw TStoreError(WriteFailureText(displayPath, errno), errno);
    }
    struct TCloser {
        int fd;
        ~TCloser() { ::close(fd); }
    } closer{folder};
    TAtomicFileWriter file(folder, std::string(fileName), displayPath);
    file.Write(content);
    file.Commit();
    // Temporary files of this file left by a killed program are no data.
    RemoveLeftoverTemporaries(folder, std::string(TemporaryStem(fileName)) + ".");
    return true;
}

}  // namespace store_detail

void WriteFileAtomically(const std::string &path, std::string_view content)
{
    TAtomicFileWriter file(path);
    file.Write(content);
    file.Commit();
}

namespace {

// Empties the folder open as fd (which it closes) and everything below it.
// Entries are reached relative to their folder's descriptor and folders are
// opened with O_NOFOLLOW, so a symbolic link, even one swapped in meanwhile,
// is removed as a link and never followed.
void EmptyFolder(int fd)
{
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            isFolder = ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder) {
            const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                EmptyFolder(child);
            ::unlinkat(::dirfd(dir), name, AT_REMOVEDIR);
        } else {
            ::unlinkat(::dirfd(dir), name, 0);
        }
    }
    ::closedir(dir);
}

}  // namespace

bool RemoveFolderTree(const std::string &folderPath)
{
    std::string path = folderPath;
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty())
        return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    if (S_ISLNK(st.st_mode)) {
        ::unlink(path.c_str());
    } else if (S_ISDIR(st.st_mode)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            EmptyFolder(fd);
        ::rmdir(path.c_str());
    }
    return ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

int OpenInsideFolder(int folder, const std::string &relative, int flags)
{
    return store_detail::OpenBeneath(folder, relative.c_str(), flags);
}
