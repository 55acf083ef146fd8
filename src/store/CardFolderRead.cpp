#include "store/CardFolderRead.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "store/StoreInternal.h"

using namespace store_detail;

bool LoadPersonInFolder(int folder, std::string_view identifier, TPersonRecord &record, TPersonFields fields)
{
    // A blank name maps to another folder; links are followed only by Load,
    // which knows where they may lead.
    if (folder < 0 || Trim(identifier).empty() || !IsCardIdentifier(identifier))
        return false;
    thread_local std::string buffer;
    std::size_t used = 0;
    const int fd = ::openat(folder, "person.ini", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            return false;
    } else {
        if (buffer.size() < 4096)
            buffer.resize(4096);
        for (;;) {
            if (used == buffer.size())
                buffer.resize(2 * buffer.size());
            const ssize_t got = ::read(fd, buffer.data() + used, buffer.size() - used);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                ::close(fd);
                return false;
            }
            if (got == 0)
                break;
            used += std::size_t(got);
        }
        ::close(fd);
    }
    // A missing file: the defaults under the folder's name, as Load gives.
    record.Identifier.assign(identifier);
    ParsePersonText(std::string_view(buffer.data(), used), record, fields);
    return true;
}
