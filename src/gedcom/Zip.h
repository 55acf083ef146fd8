// Zip archives for GEDZIP, through libzip (a maintained C library made for
// reading and writing zip files; no Qt, so the GEDCOM code stays Qt-free).
// Errors are one Russian sentence naming the archive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;

class TLeftoverGuard;

namespace gedcom {

class TZipReader;

class TZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The progress callback of TZipWriter::Commit asked to stop.
class TZipCancelled : public TZipError {
public:
    TZipCancelled();
};

// True for a name that may be used as a relative path: not empty, not
// absolute, no "." or ".." component, no empty component, no backslash and
// no NUL. Names from an archive anyone made go through this before they
// become paths.
bool IsSafeZipName(std::string_view name);

// Writes a new archive at a temporary name beside the target and renames it
// into place on Commit, after flushing it to disk: a failure, a cancel or a
// writer destroyed without Commit leaves the target as it was.
class TZipWriter {
public:
    // Texts are deflated at deflateLevel (1 fastest, 9 smallest).
    explicit TZipWriter(const std::string &path, int deflateLevel = 6);
    ~TZipWriter();
    TZipWriter(const TZipWriter &) = delete;
    TZipWriter &operator=(const TZipWriter &) = delete;

    // The bytes are copied. Names are "/" separated, UTF-8.
    void AddBytes(const std::string &name, std::string_view bytes);
    // The file is read during Commit. Pictures and archives are stored as
    // they are, everything else compressed. The comment is kept with the entry.
    void AddFile(const std::string &name, const std::string &diskPath, const std::string &comment = {});
    // The entry of another archive as its stored bytes, not compressed
    // again; from must stay open until Commit.
    void AddCopy(const std::string &name, const TZipReader &from, std::size_t index, const std::string &comment);
    // progress gets the share done (0 to 1) and returns false to cancel
    // (TZipCancelled). Throws TZipError on failure.
    void Commit(const std::function<bool(double)> &progress = {});

private:
    void Add(const std::string &name, void *source, int method, const std::string &comment = {});
    [[noreturn]] void Fail(const std::string &reason);

    std::string path_;
    std::string temporary_;
    // Tells the next run to remove the temporary file when this one is killed.
    std::unique_ptr<TLeftoverGuard> leftover_;
    zip *archive_ = nullptr;
    int deflateLevel_ = 6;
};

struct TZipEntry {
    std::string Name;
    std::uint64_t Size = 0;  // uncompressed, as the archive states it
    bool Folder = false;     // a name ending in "/"
    std::string Comment;
};

class TZipReader {
public:
    // Throws TZipError when the file is missing or not a zip archive.
    explicit TZipReader(const std::string &path);
    ~TZipReader();
    TZipReader(const TZipReader &) = delete;
    TZipReader &operator=(const TZipReader &) = delete;

    const std::vector<TZipEntry> &Entries() const { return entries_; }
    // The index of the entry with exactly this name.
    std::optional<std::size_t> Find(std::string_view name) const;
    // The entry's bytes; throws TZipError when it holds more than maxBytes
    // (whatever the archive states), is damaged or fails its checksum.
    std::string Read(std::size_t index, std::uint64_t maxBytes) const;
    // Writes the entry into a new file (never over an existing one, never
    // through a symbolic link); the file is removed again when the entry
    // turns out damaged or larger than maxBytes. Not flushed: the caller
    // flushes once for many files.
    void Extract(std::size_t index, const std::string &diskPath, std::uint64_t maxBytes) const;

private:
    friend class TZipWriter;

    template <typename Sink>
    void Stream(std::size_t index, std::uint64_t maxBytes, Sink &&sink) const;

    std::string path_;
    zip *archive_ = nullptr;
    std::vector<TZipEntry> entries_;
};

}  // namespace gedcom
