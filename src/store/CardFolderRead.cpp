#include "store/CardFolderRead.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "store/Ascii.h"
#include "store/StoreInternal.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"

using namespace store_detail;

TOwnedFd::~TOwnedFd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool IsLocalFileSystem(int fd)
{
    struct statfs info;
    if (fd < 0 || ::fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x9123683EUL:  // btrfs
    case 0x58465342UL:  // XFS
    case 0xF2F52010UL:  // F2FS
    case 0x01021994UL:  // tmpfs
        return true;
    default:
        return false;
    }
}

namespace {

// Reads the opened person.ini fd (-1: the file is missing) into record, and
// closes it; false when a read fails.
bool ReadPerson(int fd, std::string_view identifier, TPersonRecord &record, TPersonFields fields, bool local)
{
    thread_local std::string buffer;
    std::size_t used = 0;
    if (fd >= 0) {
        if (buffer.size() < 4096)
            buffer.resize(4096);
        for (;;) {
            if (used == buffer.size())
                buffer.resize(2 * buffer.size());
            const std::size_t room = buffer.size() - used;
            const ssize_t got = ::read(fd, buffer.data() + used, room);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                ::close(fd);
                return false;
            }
            used += std::size_t(got);
            if (got == 0 || (local && std::size_t(got) < room))
                break;
        }
        ::close(fd);
    }
    // A missing file: the defaults under the folder's name, as Load gives.
    record.Identifier.assign(identifier);
    ParsePersonText(std::string_view(buffer.data(), used), record, fields);
    return true;
}

// A name that maps to another folder (blank, "default_card") or to none.
bool PlainCardName(std::string_view identifier)
{
    return !Trim(identifier).empty() && IsCardIdentifier(identifier);
}

}  // namespace

bool LoadPersonInFolder(int folder, std::string_view identifier, TPersonRecord &record, TPersonFields fields,
                        bool local)
{
    // Links are followed only by Load, which knows where they may lead.
    if (folder < 0 || !PlainCardName(identifier))
        return false;
    const int fd = ::openat(folder, "person.ini", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT)
        return false;
    return ReadPerson(fd, identifier, record, fields, local);
}

bool LoadPersonBeneath(int storage, std::string_view identifier, TPersonRecord &record, TPersonFields fields,
                       bool local)
{
    if (storage < 0 || !PlainCardName(identifier))
        return false;
    thread_local std::string path;
    path.assign(identifier).append("/person.ini");
    const int fd = OpenBeneath(storage, path.c_str(), O_RDONLY | O_NOFOLLOW);
    // A missing file may be a missing folder too: Load tells them apart.
    return fd >= 0 && ReadPerson(fd, identifier, record, fields, local);
}

bool ListOpenFolder(int fd, bool local, void (*each)(void *context, std::string_view name, unsigned char type),
                    void *context)
{
    // Room for the largest entry: a listing that leaves this much unused
    // had nothing more to give.
    constexpr std::size_t LargestEntry = sizeof(dirent64) + 8;
    alignas(dirent64) char buffer[8192];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            at += entry->d_reclen;
            each(context, entry->d_name, entry->d_type);
        }
        if (local && std::size_t(got) + LargestEntry <= sizeof buffer)
            return true;
    }
}
