// Reading a card through an open descriptor of its folder, for a caller that
// opens each card folder anyway (the tree check and the export list every
// one): the file is found from the folder, with no path walked again.
#pragma once

#include "store/CardStore.h"

#include <string_view>

// A file descriptor, closed when its holder goes; -1 for none.
class TOwnedFd {
public:
    explicit TOwnedFd(int fd) : fd_(fd) {}
    ~TOwnedFd();
    TOwnedFd(const TOwnedFd &) = delete;
    TOwnedFd &operator=(const TOwnedFd &) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

// Whether fd lies on a local disk file system (ext4, btrfs, XFS, F2FS, tmpfs),
// whose reads of a file and listings of a folder stop short only at the end:
// there a short read, or a listing that leaves room in its buffer, is the
// whole, and the call that would only say so is spared. Network and
// user-space file systems may hand out less at a time, and get that call.
bool IsLocalFileSystem(int fd);

// Reads person.ini inside folder, a descriptor of the card folder named
// identifier (opened with O_NOFOLLOW, so it is that very folder), into record
// as TCardReader::Load would. False, with the record in no defined state, when
// this way cannot tell what Load gives (a blank identifier, a person.ini that
// is a link, a failed open or read): the caller then uses Load. local: as
// IsLocalFileSystem says of the folder.
bool LoadPersonInFolder(int folder, std::string_view identifier, TPersonRecord &record,
                        TPersonFields fields = TPersonFields::All, bool local = false);

// The same through the storage folder's descriptor: person.ini inside the
// card folder named identifier, opened beneath the storage folder in one
// call (for a caller that has no need to open the folder itself). False
// also when the file is missing: the caller then uses Load, which tells a
// missing file from a missing folder.
bool LoadPersonBeneath(int storage, std::string_view identifier, TPersonRecord &record,
                       TPersonFields fields = TPersonFields::All, bool local = false);

// Gives each name in the open folder fd (with "." and "..") to each(name,
// type), type as dirent's d_type; false when the folder cannot be listed.
// local: as IsLocalFileSystem says of the folder.
bool ListOpenFolder(int fd, bool local, void (*each)(void *context, std::string_view name, unsigned char type),
                    void *context);

template <typename TEach>
bool ListOpenFolder(int fd, bool local, TEach &&each)
{
    return ListOpenFolder(
        fd, local,
        [](void *context, std::string_view name, unsigned char type) { (*static_cast<TEach *>(context))(name, type); },
        &each);
}
