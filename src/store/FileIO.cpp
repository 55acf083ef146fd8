// POSIX file access of the store: lean reads (start-up reads every card),
// atomic replacement of files, and removal of folders that never follows a
// symbolic link.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/CardStore.h"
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
        return "папка не найдена";
    case ENOTDIR:
        return "путь проходит через файл, а не через папку";
    case EIO:
        return "ошибка ввода-вывода";
    default:
        return "код ошибки " + std::to_string(error);
    }
}

namespace store_detail {

namespace {

std::string Reason(int error)
{
    return ErrorReason(error);
}

}  // namespace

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
    const int fd = ::openat(folder, path.c_str() + relative, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return TReadResult::NoFile;
        if (errno == ENOTDIR)
            return TReadResult::NoFolder;
        throw TStoreError(ReadFailureText(path, errno));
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
            throw TStoreError(ReadFailureText(path, error));
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text = std::string_view(buffer.data(), used);
    return TReadResult::Read;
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

TAtomicFileWriter::TAtomicFileWriter(const std::string &path) : path_(path)
{
    std::string folder(ParentPath(path));
    if (folder.empty())
        folder = ".";
    // A hidden name in the same folder, so that the rename stays on one file
    // system; O_EXCL keeps two writers from sharing one temporary file.
    // Only the start of the target's name goes into it: a name near the
    // file system's limit would otherwise make the temporary name too long.
    std::string_view name = LastComponent(path);
    if (name.size() > 64) {
        std::size_t cut = 64;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;  // not inside a UTF-8 character
        name = name.substr(0, cut);
    }
    static std::atomic<unsigned> counter{0};
    const auto clock = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = folder + "/." + std::string(name) + "." + std::to_string(::getpid()) + "-" +
                     std::to_string(clock % 1000000007ULL) + "-" + std::to_string(counter++) + ".tmp";
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        throw TStoreError(WriteFailureText(path, errno));

    // The replacement keeps the permission bits of the file it replaces.
    struct stat old;
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd_, old.st_mode & 07777) != 0)
        Fail(errno);
}

TAtomicFileWriter::~TAtomicFileWriter()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
    }
}

void TAtomicFileWriter::Fail(int error)
{
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
    throw TStoreError(WriteFailureText(path_, error));
}

void TAtomicFileWriter::Write(std::string_view bytes)
{
    if (fd_ < 0)
        throw TStoreError(WriteFailureText(path_, EBADF));
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(fd_, data, left);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        data += put;
        left -= static_cast<std::size_t>(put);
    }
}

void TAtomicFileWriter::Commit()
{
    if (fd_ < 0)
        throw TStoreError(WriteFailureText(path_, EBADF));
    if (::fsync(fd_) != 0)
        Fail(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 || ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        throw TStoreError(WriteFailureText(path_, error));
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    const std::string_view parent = ParentPath(path_);
    const std::string folder = parent.empty() ? std::string(".") : std::string(parent);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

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
