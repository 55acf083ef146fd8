// Helpers shared by the store's source files; not part of the store's API.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/types.h>
#include <string>
#include <string_view>

#include "store/Ascii.h"
#include "store/CardStore.h"

struct TStoreChange;

namespace store_detail {

// Appends the Windows-1251 bytes as UTF-8 (no clearing: callers reuse buffers).
void AppendCp1251AsUtf8(std::string &out, std::string_view bytes);

enum class TReadResult { Read, NoFile, NoFolder };

// Reads a whole file with one open, reads until the end, and a close; text
// views its bytes inside buffer, which is scratch space that keeps its size
// between calls (only grown, never cleared). A missing file (ENOENT) and a
// path through something that is not a folder (ENOTDIR) are reported, not
// thrown; any other failure, or a folder where the file should be, throws
// TStoreError naming the file. With folder an open descriptor of a folder
// that path starts with, the file is opened from there, path.c_str() +
// relative being the rest of the path.
TReadResult ReadWholeFile(const std::string &path, std::string &buffer, std::string_view &text,
                          int folder = AT_FDCWD, std::size_t relative = 0);

bool IsDirectory(const std::string &path);

// Every field of record but the identifier from a person.ini text.
void ParsePersonText(std::string_view text, TPersonRecord &record, TPersonFields fields);

// Removes temporary files of an atomic writer in the folder whose names
// start with "." + prefix and whose writer (by the process number in the
// name) no longer runs.
// With anyOwner, whatever process wrote them (the caller knows no writer is at work).
void RemoveLeftoverTemporaries(int folder, std::string_view prefix, bool anyOwner = false);

// openat relative to an open folder that never leaves it: a symbolic link or
// ".." leading outside fails with EXDEV (or, on kernels without openat2, any
// link fails with ELOOP). O_CLOEXEC is added. The card store reaches every
// card file this way from the opened storage folder, so a card folder that
// is a link to elsewhere is no card and nothing is read or written through it.
int OpenBeneath(int folder, const char *relative, int flags, mode_t mode = 0);
// The errors of OpenBeneath that mean "no card there" rather than a failure.
bool IsNoCardError(int error);
// An O_PATH descriptor of the storage folder, or -1.
int OpenStorageFolder(const std::string &storagePath);
// True when the name inside the storage folder is a folder reached without
// leaving the storage folder.
bool IsCardFolder(int storage, const char *folderName);

// The name of the folder the identifier names inside the storage folder:
// "default_card" for the empty identifier and for one made only of blanks
// when no folder of exactly that name exists (a link read from a file); the
// identifier itself otherwise. False when the identifier names no card.
bool CardFolderName(int storage, std::string_view identifier, std::string &name);

// Renames a card folder (names inside the storage folder) without ever
// replacing anything; false when from is no card folder or to is taken.
bool RenameCardFolderAt(int storage, const std::string &from, const std::string &to);

// Replaces a file inside a card folder (opened beneath the storage folder)
// atomically, as WriteFileAtomically does; displayPath names it in errors.
// False, with nothing written, when the card folder is not there. Leftover
// temporary files of that file from a killed program are removed after.
bool WriteCardFile(int storage, const std::string &folderName, std::string_view fileName,
                   std::string_view content, const std::string &displayPath);

// Renames a temporary file (TAtomicFileWriter::Keep) over its target in the
// same folder and makes the rename durable; on failure the temporary file is
// removed and TStoreError names displayPath.
void PublishTemporary(int folder, const std::string &temporary, const std::string &target,
                      const std::string &displayPath);
// Flushes a folder's entries to disk (folder AT_FDCWD: the folder of path).
void SyncFolder(int folder, std::string_view path);

// CommitChange with a step of the caller's between the journal and the first
// change (a removal takes the card's folder away there); false, with nothing
// changed, when the step says no. With failures, a card whose file cannot be
// written for a reason of its own (not a full or failing disk) is left out
// of the change and listed there (the write's index and the error's text).
bool CommitChange(const std::string &storagePath, const TStoreChange &change, const std::function<bool()> *step,
                  std::vector<std::pair<std::size_t, std::string>> *failures);

// The path without its last component ("" for a bare name).
std::string_view ParentPath(std::string_view path);
std::string_view LastComponent(std::string_view path);

// Russian words for an errno value ("нет доступа").
std::string FailureReason(int error);
// Russian sentence for a failed read or write of a file, with the reason.
std::string ReadFailureText(const std::string &path, int error);
std::string WriteFailureText(const std::string &path, int error);

// $variable (an XDG base folder) when set and absolute, else $HOME +
// "/" + underHome when HOME is; empty when neither is.
std::string XdgBaseFolder(const char *variable, const char *underHome);

}  // namespace store_detail
