// Files written so that a failure leaves the old content whole, and folders
// removed with everything in them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Replaces a file's content atomically (temporary file in the same folder,
// flushed to disk, renamed over the old one). Throws TStoreError on failure,
// leaving the old file intact.
void WriteFileAtomically(const std::string &path, std::string_view content);

// The same guarantee for a file written in pieces (a large tree file): Write
// appends to a temporary file in the target's folder; Commit flushes it to
// disk and renames it over the target. Destroyed without Commit, the writer
// removes the temporary file and the target stays as it was. Write and Commit
// throw TStoreError naming the target.
class TAtomicFileWriter {
public:
    explicit TAtomicFileWriter(const std::string &path);
    // The file name inside an open folder (which must stay open until the
    // writer is done); displayPath names it in errors.
    TAtomicFileWriter(int folder, const std::string &name, const std::string &displayPath);
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter &) = delete;
    TAtomicFileWriter &operator=(const TAtomicFileWriter &) = delete;

    void Write(std::string_view bytes);
    void Commit();
    // Flushes and closes the temporary file and hands it over: its name in
    // the target's folder, for a rename later (the writer no longer removes it).
    std::string Keep();
    // The temporary file's path (its name inside the folder for a writer
    // made with a folder).
    const std::string &Temporary() const { return temporary_; }

private:
    void Open(int folder, const std::string &target, const std::string &temporaryPrefix);
    // Writes what it can of bytes past the page cache; the bytes written.
    std::size_t WriteDirect(std::string_view bytes);
    [[noreturn]] void Fail(int error);

    std::string path_;       // for error texts
    int folder_ = -1;        // AT_FDCWD, or the folder target_ and temporary_ are in
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
};

// Deletes a folder with everything in it; true when nothing exists at the path
// afterwards. Never follows a symbolic link out of the folder: a link is
// removed as a link.
bool RemoveFolderTree(const std::string &folderPath);

// Opens a file by a path relative to an open folder without ever leaving the
// folder: "..", an absolute path or a symbolic link that leads out fails with
// EXDEV (on older kernels, any link fails with ELOOP). For paths that come
// from files a user received.
int OpenInsideFolder(int folder, const std::string &relative, int flags);
