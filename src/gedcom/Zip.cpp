/*
 * Writes and reads zip archives through libzip. TZipWriter builds the archive in a hidden
 * temporary file beside the target. The Add methods queue entries, and Commit writes, flushes and
 * renames it over the target, so the target is replaced only once it is complete. Fail and a
 * destructor without Commit discard the archive and unlink the temporary file. TZipReader caches
 * each entry's name, size and comment when opened, and Stream bounds every read so that Read and
 * Extract never take more than maxBytes.
 */
#include "gedcom/Zip.h"
#include "store/Leftovers.h"
#include "store/StoreError.h"

#include "store/Ascii.h"

#include <zip.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gedcom {

TZipCancelled::TZipCancelled() : TZipError("Запись архива прервана.") {}

namespace {

// "a.ged" gives ".", "/x" gives "/", and "d/a.ged" gives "d".
std::string ParentOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ArchiveText(const std::string &path) { return "архив \"" + path + "\""; }

// libzip's reason in Russian words: the system's error when there is one.
std::string ZipReason(const zip_error_t *error)
{
    const int system = zip_error_code_system(error);
    if (system != 0 && zip_error_system_type(error) == ZIP_ET_SYS)
        return ErrorReason(system);
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOENT:
        return "файл не найден";
    case ZIP_ER_EXISTS:
        return "файл уже есть";
    case ZIP_ER_MEMORY:
        return ErrorReason(ENOMEM);
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_MULTIDISK:
        return "это не zip-архив или он повреждён";
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_EOF:
        return "данные в архиве повреждены";
    case ZIP_ER_COMPNOTSUPP:
        return "файл сжат неизвестным способом";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return "файл в архиве зашифрован";
    case ZIP_ER_CANCELLED:
        return "запись прервана";
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
        return "ошибка чтения";
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
    case ZIP_ER_RENAME:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_OPEN:
    case ZIP_ER_REMOVE:
        return "ошибка записи";
    default:
        return "ошибка архива (код " + std::to_string(zip_error_code_zip(error)) + ")";
    }
}

// Builds a temporary libzip error from a code returned by zip_open, and frees it once the text is
// taken.
std::string ZipReason(int zipError)
{
    zip_error_t reason;
    zip_error_init_with_code(&reason, zipError);
    std::string text = ZipReason(&reason);
    zip_error_fini(&reason);
    return text;
}

std::string ZipReason(zip_t *archive) { return ZipReason(zip_get_error(archive)); }

std::string ZipReason(zip_file_t *file) { return ZipReason(zip_file_get_error(file)); }

// Files that are compressed already gain nothing from deflate.
bool StoredAsIs(const std::string &name)
{
    // An OpenDocument file names its type in a first entry that must not be compressed.
    if (name == "mimetype")
        return true;
    // Extensions compare case-blind, so "PHOTO.JPG" is stored too. A name with no dot is deflated.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = AsciiLower(std::string_view(name).substr(dot + 1));
    for (const char *known : {"jpg", "jpeg", "png", "gif", "zip", "gdz", "7z", "gz", "mp3", "mp4", "docx", "xlsx",
                              "odt", "ods", "webp", "heic"})
        if (ext == known)
            return true;
    return false;
}

}  // namespace

// Refuses empty and absolute names, empty, "." or ".." components, backslashes and NUL. The
// empty-component rule also refuses "a//b" and a folder name ending in "/", since the loop then
// reaches an empty last part.
bool IsSafeZipName(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

TZipWriter::TZipWriter(const std::string &path, int deflateLevel) : path_(path), deflateLevel_(deflateLevel)
{
    // The pid, clock and counter make the name differ between processes and between writers in one
    // process. The file sits in the target's directory, so the final rename stays within one file
    // system.
    static std::atomic<unsigned> counter{0};
    const auto clock = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string name = NameOf(path);
    if (name.size() > 64)
        name.resize(64);  // a byte cut inside a character is harmless in a file name
    temporary_ = ParentOf(path) + "/." + name + "." + std::to_string(::getpid()) + "-" +
                 std::to_string(clock % 1000000007ULL) + "-" + std::to_string(counter++) + ".tmp";
    leftover_ = std::make_unique<TLeftoverGuard>(TLeftoverKind::HiddenFile, temporary_);
    int error = 0;
    // ZIP_EXCL makes zip_open fail rather than reuse a file already at that name.
    archive_ = zip_open(temporary_.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive_) {
        throw TZipError("Не удалось записать " + ArchiveText(path_) + ": " + ZipReason(error) + ".");
    }
}

// Only a writer that never committed still holds temporary_. Commit clears it after the rename, so
// the renamed target is never unlinked.
TZipWriter::~TZipWriter()
{
    if (archive_)
        zip_discard(archive_);
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

// Leaves archive_ null, so every later Add or Commit throws instead of touching a discarded
// archive.
void TZipWriter::Fail(const std::string &reason)
{
    if (archive_)
        zip_discard(archive_);
    archive_ = nullptr;
    ::unlink(temporary_.c_str());
    throw TZipError("Не удалось записать " + ArchiveText(path_) + ": " + reason + ".");
}

void TZipWriter::Add(const std::string &name, void *sourcePointer, int method, const std::string &comment)
{
    auto *source = static_cast<zip_source_t *>(sourcePointer);
    // A null source means creating it failed; the archive's error is reported.
    if (!source)
        Fail(ZipReason(archive_));
    const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // zip_file_add does not take the source when it fails, so it is freed here.
    if (index < 0) {
        zip_source_free(source);
        Fail(ZipReason(archive_));
    }
    // The deflate level applies only to ZIP_CM_DEFLATE; other methods are given 0.
    if (zip_set_file_compression(archive_, zip_uint64_t(index), method,
                                 method == ZIP_CM_DEFLATE ? zip_uint32_t(deflateLevel_) : 0) != 0 ||
        (!comment.empty() &&
         zip_file_set_comment(archive_, zip_uint64_t(index), comment.data(), zip_uint16_t(comment.size()), 0) != 0))
        Fail(ZipReason(archive_));
}

void TZipWriter::AddBytes(const std::string &name, std::string_view bytes)
{
    if (!archive_)
        throw TZipError("Не удалось записать " + ArchiveText(path_) + ".");
    // libzip frees the copy when it is done with it.
    void *copy = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!copy)
        Fail("недостаточно памяти");
    std::memcpy(copy, bytes.data(), bytes.size());
    zip_source_t *source = zip_source_buffer(archive_, copy, bytes.size(), 1);
    // When the source cannot be made, the copy is still ours to free. Add then sees the null
    // source and fails.
    if (!source)
        std::free(copy);
    Add(name, source, StoredAsIs(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
}

void TZipWriter::AddFile(const std::string &name, const std::string &diskPath, const std::string &comment)
{
    if (!archive_)
        throw TZipError("Не удалось записать " + ArchiveText(path_) + ".");
    // Checked now so that the error names the file, not only the archive.
    struct stat st;
    if (::stat(diskPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        Fail("файл \"" + diskPath + "\" не найден");
    Add(name, zip_source_file(archive_, diskPath.c_str(), 0, -1), StoredAsIs(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
        comment);
}

void TZipWriter::AddCopy(const std::string &name, const TZipReader &from, std::size_t index, const std::string &comment)
{
    if (!archive_)
        throw TZipError("Не удалось записать " + ArchiveText(path_) + ".");
    zip_stat_t st;
    zip_stat_init(&st);
    // Fails when the entry's stat lacks its compression method, since Add needs that method to
    // keep the entry's compressed bytes.
    if (zip_stat_index(from.archive_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_METHOD))
        Fail(ZipReason(from.archive_));
    // A whole entry taken from another archive keeps its compressed bytes as
    // long as the method stays the same.
    Add(name, zip_source_zip(archive_, from.archive_, zip_uint64_t(index), 0, 0, -1), st.comp_method, comment);
}

namespace {

// Shared by the two callbacks for one zip_close; it lives on Commit's stack, and libzip calls them
// only inside that zip_close.
struct TProgressState {
    const std::function<bool(double)> *Progress = nullptr;
    bool Cancelled = false;
};

int CancelCallback(zip_t *, void *data)
{
    auto *state = static_cast<TProgressState *>(data);
    return state->Cancelled ? 1 : 0;
}

void ProgressCallback(zip_t *, double share, void *data)
{
    auto *state = static_cast<TProgressState *>(data);
    // Once the progress function returns false, Cancelled stays set and the function is not called
    // again. CancelCallback then returns 1, and libzip stops writing.
    if (!state->Cancelled && !(*state->Progress)(share))
        state->Cancelled = true;
}

}  // namespace

void TZipWriter::Commit(const std::function<bool(double)> &progress)
{
    if (!archive_)
        throw TZipError("Не удалось записать " + ArchiveText(path_) + ".");
    TProgressState state{&progress, false};
    if (progress) {
        zip_register_progress_callback_with_state(archive_, 0.01, ProgressCallback, nullptr, &state);
        zip_register_cancel_callback_with_state(archive_, CancelCallback, nullptr, &state);
    }
    if (zip_get_num_entries(archive_, 0) == 0)
        Fail("архив пуст");  // libzip writes no file for an empty archive
    if (zip_close(archive_) != 0) {
        // The reason is read before zip_discard, which frees the archive and its error.
        const std::string reason = state.Cancelled ? std::string() : ZipReason(archive_);
        zip_discard(archive_);
        archive_ = nullptr;
        ::unlink(temporary_.c_str());
        if (state.Cancelled)
            throw TZipCancelled();
        throw TZipError("Не удалось записать " + ArchiveText(path_) + ": " + reason + ".");
    }
    // zip_close has freed the archive on success, so the pointer must not be discarded again.
    archive_ = nullptr;
    // libzip replaces its file by a rename of its own; flushing the result
    // before it replaces the target is ours.
    const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    // Flushing the temporary file before the rename keeps the target from being replaced by a file
    // whose data is not yet on disk.
    if (fd < 0 || ::fsync(fd) != 0) {
        const std::string reason = ErrorReason(errno);
        if (fd >= 0)
            ::close(fd);
        Fail(reason);
    }
    ::close(fd);
    if (::rename(temporary_.c_str(), path_.c_str()) != 0)
        Fail(ErrorReason(errno));
    // After the rename, temporary_ names nothing, so clearing it keeps the destructor from
    // unlinking anything.
    temporary_.clear();
    // Flushes the directory so the rename itself persists; a failure here is ignored, because the
    // archive is already in place.
    const int dir = ::open(ParentOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

TZipReader::TZipReader(const std::string &path) : path_(path)
{
    int error = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive_) {
        std::string text;
        // A missing file and a non-zip or damaged file get their own wording; other codes go
        // through ZipReason.
        if (error == ZIP_ER_NOENT) {
            text = "файл не найден";
        } else if (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS) {
            text = "это не zip-архив или он повреждён";
        } else {
            text = ZipReason(error);
        }
        throw TZipError("Не удалось прочитать " + ArchiveText(path) + ": " + text + ".");
    }
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        TZipEntry entry;
        // An entry whose stat fails keeps an empty name and size 0, yet still takes its index, so
        // indices match libzip's.
        if (zip_stat_index(archive_, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) == 0) {
            if (st.valid & ZIP_STAT_NAME)
                entry.Name = st.name;
            if (st.valid & ZIP_STAT_SIZE)
                entry.Size = st.size;
        }
        // Folders are told apart only by a trailing "/" in the name.
        entry.Folder = !entry.Name.empty() && entry.Name.back() == '/';
        zip_uint32_t length = 0;
        if (const char *comment = zip_file_get_comment(archive_, zip_uint64_t(i), &length, ZIP_FL_ENC_RAW))
            entry.Comment.assign(comment, length);
        entries_.push_back(std::move(entry));
    }
}

TZipReader::~TZipReader()
{
    if (archive_)
        zip_discard(archive_);
}

// Linear search by exact name; with duplicate names the first index wins.
std::optional<std::size_t> TZipReader::Find(std::string_view name) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Name == name)
            return i;
    return std::nullopt;
}

template <typename Sink>
void TZipReader::Stream(std::size_t index, std::uint64_t maxBytes, Sink &&sink) const
{
    const std::string what = index < entries_.size() ? entries_[index].Name : std::string();
    auto fail = [&](const std::string &reason) {
        throw TZipError("Не удалось прочитать \"" + what + "\" из " + ArchiveText(path_) + ": " + reason + ".");
    };
    if (index >= entries_.size())
        fail("нет такого файла");
    // The stated size is checked first, so an oversized entry is refused before anything is read.
    if (entries_[index].Size > maxBytes)
        fail("файл слишком велик");
    zip_file_t *file = zip_fopen_index(archive_, index, 0);
    if (!file)
        fail(ZipReason(archive_));
    std::uint64_t total = 0;
    char buffer[65536];
    // Reads 64 KiB at a time and passes each chunk to sink. zip_fread returning 0 ends the entry.
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
        if (got < 0) {
            const std::string reason = ZipReason(file);
            zip_fclose(file);
            fail(reason);
        }
        if (got == 0)
            break;
        total += std::uint64_t(got);
        // The stated size may lie; what comes out is what counts.
        if (total > maxBytes) {
            zip_fclose(file);
            fail("файл слишком велик");
        }
        sink(buffer, std::size_t(got));
    }
    // A nonzero result from zip_fclose after the whole entry was read is reported as a damaged
    // file.
    if (zip_fclose(file) != 0)
        fail("файл повреждён");
}

std::string TZipReader::Read(std::size_t index, std::uint64_t maxBytes) const
{
    std::string bytes;
    Stream(index, maxBytes, [&](const char *data, std::size_t size) { bytes.append(data, size); });
    return bytes;
}

void TZipReader::Extract(std::size_t index, const std::string &diskPath, std::uint64_t maxBytes) const
{
    // O_EXCL and O_NOFOLLOW make the open fail if anything, a symbolic link included, already
    // exists at diskPath, so no existing file is overwritten.
    const int fd = ::open(diskPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        throw TZipError("Не удалось записать файл \"" + diskPath + "\": " + ErrorReason(errno) + ".");
    try {
        Stream(index, maxBytes, [&](const char *data, std::size_t size) {
            // Loops over short writes and retries after EINTR until the whole chunk is written.
            while (size > 0) {
                const ssize_t put = ::write(fd, data, size);
                if (put < 0) {
                    if (errno == EINTR)
                        continue;
                    throw TZipError("Не удалось записать файл \"" + diskPath + "\": " + ErrorReason(errno) + ".");
                }
                data += put;
                size -= std::size_t(put);
            }
        });
    } catch (...) {
        ::close(fd);
        ::unlink(diskPath.c_str());
        // Any failure, whether in reading, a size over maxBytes or writing, removes the partly
        // written file before the exception goes on.
        throw;
    }
    // An error reported by close also removes the file, since its data may not have been written.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(diskPath.c_str());
        throw TZipError("Не удалось записать файл \"" + diskPath + "\": " + ErrorReason(error) + ".");
    }
}

}  // namespace gedcom
