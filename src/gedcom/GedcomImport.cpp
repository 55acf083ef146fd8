// Writing imported cards as a new storage folder.
#include "gedcom/GedcomImport.h"

#include "gedcom/GedcomMapping.h"
#include "gedcom/Letters.h"
#include "gedcom/Zip.h"
#include "store/FolderTemplate.h"
#include "store/Leftovers.h"
#include "store/CardDetails.h"
#include "store/CardStore.h"
#include "store/FileIO.h"
#include "store/ListText.h"
#include "store/StoreError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace gedcom {

namespace {

// A folder name made safe: no separators, no control characters, none of the
// characters Windows refuses in names, only letters Windows-1251 holds (a
// link in person.ini must name the folder exactly), at most 100 bytes.
constexpr std::size_t MaxFolderNameBytes = 100;

std::string SafeFolderName(std::string_view text)
{
    std::string name = NearestCp1251(text);
    // Quotes come from names with blanks in comma text; they are no part of a name.
    std::erase(name, '"');
    for (char &c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || std::strchr("/\\:*?\"<>|", c) != nullptr)
            c = '_';
    }
    if (name.size() > MaxFolderNameBytes) {
        // At the last blank that leaves half the room filled, so that no word
        // ends in the middle ("…Март 1855 го"); else at a character's end.
        std::size_t cut = MaxFolderNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        const std::size_t blank = name.rfind(' ', cut);
        if (blank != std::string::npos && blank >= MaxFolderNameBytes / 2)
            cut = blank;
        name.resize(cut);
    }
    // Windows drops blanks and full stops at the end of a name.
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    while (!name.empty() && name.front() == ' ')
        name.erase(0, 1);
    return name;
}

// A document's file name: its own letters, but no separators or control
// characters, and never "." or "..".
std::string SafeDocumentName(std::string_view text)
{
    std::string name = ValidUtf8(text);
    for (char &c : name)
        if (static_cast<unsigned char>(c) < 32 || c == '/' || c == '\\')
            c = '_';
    if (name.empty() || name == "." || name == "..")
        name = "документ";
    return name;
}

// Names that the same folder would have on a file system that ignores case.
std::string FoldedName(std::string_view name)
{
    std::string folded;
    folded.reserve(name.size());
    std::size_t pos = 0;
    while (pos < name.size()) {
        char32_t cp = NextCodePoint(name, pos);
        if (cp >= 'a' && cp <= 'z')
            cp -= 32;
        else if (cp >= 0x430 && cp <= 0x44F)
            cp -= 32;
        else if (cp >= 0x450 && cp <= 0x45F)
            cp -= 80;
        AppendUtf8(folded, cp);
    }
    return folded;
}

std::string ErrorText(int error)
{
    return ErrorReason(error);
}

// Writes a whole file into a folder opened as dir; no flush (one flush of the
// file system at the end covers every file).
void WriteNewFile(int dir, const std::string &name, std::string_view content, const std::string &shownPath)
{
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw TImportError("Не удалось записать файл «" + shownPath + "»: " + ErrorText(errno) + ".");
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t w = ::write(fd, content.data() + done, content.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            const int error = w < 0 ? errno : ENOSPC;
            ::close(fd);
            throw TImportError("Не удалось записать файл «" + shownPath + "»: " + ErrorText(error) + ".");
        }
        done += static_cast<std::size_t>(w);
    }
    if (::close(fd) != 0)
        throw TImportError("Не удалось записать файл «" + shownPath + "»: " + ErrorText(errno) + ".");
}

// Copies a regular file open as in (which it closes; only a regular file: a
// device or a pipe named by a file would block or never end) into the folder
// dir; false when it is no regular file.
bool CopyInto(int in, const std::string &source, int dir, const std::string &name, const std::string &shownPath)
{
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    const int out = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        throw TImportError("Не удалось записать файл «" + shownPath + "»: " + ErrorText(error) + ".");
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t r = ::read(in, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            const int error = errno;
            ::close(in);
            ::close(out);
            throw TImportError("Не удалось прочитать файл «" + source + "»: " + ErrorText(error) + ".");
        }
        if (r == 0)
            break;
        ssize_t done = 0;
        while (done < r) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(r - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                const int error = w < 0 ? errno : ENOSPC;
                ::close(in);
                ::close(out);
                throw TImportError("Не удалось записать файл «" + shownPath + "»: " + ErrorText(error) + ".");
            }
            done += w;
        }
    }
    ::close(in);
    if (::close(out) != 0)
        throw TImportError("Не удалось записать файл «" + shownPath + "»: " + ErrorText(errno) + ".");
    return true;
}

// A citation's scans by the names their files have in the documents folder.
void RenameScans(TCitation &citation, const std::unordered_map<std::string, std::string> &names)
{
    for (std::string &scan : citation.Scans)
        if (const auto it = names.find(scan); it != names.end())
            scan = it->second;
}

class TFolder {
public:
    explicit TFolder(int fd) : fd_(fd) {}
    ~TFolder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFolder(const TFolder &) = delete;
    TFolder &operator=(const TFolder &) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

// The path a FILE value names, relative to the GEDCOM file's folder; nothing
// when it leads out of that folder (an absolute path elsewhere, or up by "..").
std::optional<std::string> InsideFolder(const std::string &written, const fs::path &folder)
{
    std::string source = written;
    std::replace(source.begin(), source.end(), '\\', '/');
    if (source.rfind("file://", 0) == 0)
        source.erase(0, 7);
    fs::path path = fs::path(source).lexically_normal();
    if (path.is_absolute())
        path = path.lexically_relative(folder);
    if (path.empty() || path.is_absolute() || *path.begin() == "..")
        return std::nullopt;
    return path.string();
}

// The room the files of an import may take: what the disk had free when it
// began, less a reserve for the cards themselves and for everything else
// on the disk. A file named by many people is copied for each of them.
class TMediaRoom {
public:
    explicit TMediaRoom(const std::string &storagePath)
    {
        std::error_code ec;
        fs::path existing = fs::absolute(storagePath, ec);
        while (existing.has_relative_path() && !fs::exists(existing, ec))
            existing = existing.parent_path();
        struct statvfs st {};
        if (::statvfs(existing.c_str(), &st) != 0)
            return;  // unknown: no limit of ours, the disk's own stays
        const std::uint64_t free = std::uint64_t(st.f_bavail) * st.f_frsize;
        const std::uint64_t reserve = std::max<std::uint64_t>(std::uint64_t(64) << 20, std::uint64_t(st.f_blocks) * st.f_frsize / 50);
        left_ = free > reserve ? free - reserve : 0;
    }
    bool Take(std::uint64_t bytes)
    {
        if (bytes > left_)
            return false;
        left_ -= bytes;
        return true;
    }
    std::uint64_t Left() const { return left_; }

private:
    std::uint64_t left_ = UINT64_MAX;
};

}  // namespace

void NameCards(std::vector<TImportedCard> &cards, const TImportOptions &options)
{
    std::unordered_set<std::string> taken;
    for (TImportedCard &card : cards) {
        // Nothing of the file's own numbering when the template gives nothing:
        // a re-import of an export must give the same names.
        std::string base = SafeFolderName(options.XrefFolderNames ? card.Xref : ExpandTemplate(options.Template, card.Record));
        if (base.empty() || base == "." || base == "..")
            base = "Без имени";
        std::string name = base;
        for (unsigned n = 2; !taken.insert(FoldedName(name)).second; ++n)
            name = base + " (" + std::to_string(n) + ")";
        card.Record.Identifier = std::move(name);
    }
    for (TImportedCard &card : cards) {
        TPersonRecord &r = card.Record;
        r.Father = card.Father >= 0 ? cards[card.Father].Record.Identifier : std::string();
        r.Mother = card.Mother >= 0 ? cards[card.Mother].Record.Identifier : std::string();
        std::vector<std::string> ids;
        for (std::int32_t s : card.Spouses)
            ids.push_back(cards[s].Record.Identifier);
        r.Spouses = JoinList(ids);
        ids.clear();
        for (std::int32_t c : card.Children)
            ids.push_back(cards[c].Record.Identifier);
        r.Children = JoinList(ids);
        ForEachCardLink(card.Details, [&](std::string &link) {
            if (const std::int32_t linked = MarkedCard(link); linked >= 0)
                link = static_cast<std::size_t>(linked) < cards.size() ? cards[linked].Record.Identifier : std::string();
        });
    }
}

void CheckImportTarget(const std::string &storagePath)
{
    if (storagePath.empty())
        throw TImportError("Не указана папка хранения.");
    std::error_code ec;
    const fs::file_status status = fs::status(storagePath, ec);
    if (!fs::exists(status))
        return;
    if (!fs::is_directory(status))
        throw TImportError("«" + storagePath + "» не папка.");
    if (fs::directory_iterator(storagePath, ec) != fs::directory_iterator() || ec)
        throw TImportError("Папка «" + storagePath + "» не пуста: импорт делается только в новую или пустую папку.");
}

void WriteImportedStorage(const std::vector<TImportedCard> &cards, const std::string &storagePath,
                          const std::string &sourceFolder, const TImportOptions &options, TImportReport &report)
{
    std::error_code ec;
    const fs::path folderPath = fs::weakly_canonical(fs::absolute(sourceFolder, ec), ec);
    TFolder folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    TMediaRoom room(storagePath);
    WriteImportedStorage(cards, storagePath, options, report,
                         [&](const std::string &written, int dir, const std::string &name, const std::string &shown) {
                             const std::optional<std::string> relative = InsideFolder(written, folderPath);
                             if (!relative)
                                 return TMediaResult::Outside;
                             const int in = OpenInsideFolder(folder.Fd(), *relative, O_RDONLY | O_NONBLOCK);
                             if (in < 0)
                                 return errno == EXDEV || errno == ELOOP ? TMediaResult::Outside : TMediaResult::Missing;
                             struct stat st {};
                             if (::fstat(in, &st) == 0 && !room.Take(std::uint64_t(st.st_size))) {
                                 ::close(in);
                                 return TMediaResult::NoRoom;
                             }
                             return CopyInto(in, written, dir, name, shown) ? TMediaResult::Copied : TMediaResult::Missing;
                         });
}

void BuildStorageFolder(const std::string &storagePath, const std::string &kind,
                        const std::function<void(int folder, const std::string &temporary)> &fill)
{
    CheckImportTarget(storagePath);
    std::error_code ec;
    // A target that is a link to an empty folder: the folder takes the cards.
    fs::path target = fs::absolute(storagePath, ec);
    if (fs::exists(target, ec))
        target = fs::canonical(target, ec);
    target = target.lexically_normal();
    if (!target.has_filename())
        target = target.parent_path();
    const fs::path parent = target.parent_path();
    fs::create_directories(parent, ec);
    if (ec)
        throw TImportError("Не удалось создать папку «" + parent.string() + "»: " + ErrorText(ec.value()) + ".");

    // The new storage grows in a hidden folder beside the target and takes its
    // place only when it is complete. The builder holds a lock on it while it
    // writes; one whose lock nobody holds was left by one that died (killed,
    // or the machine went down) and is removed first.
    const std::string hiddenPrefix = "." + target.filename().string() + "." + kind + "-";
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(hiddenPrefix, 0) != 0 || name.size() != hiddenPrefix.size() + 6)
            continue;
        const TFolder left(::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (left.Fd() >= 0 && ::flock(left.Fd(), LOCK_EX | LOCK_NB) == 0)
            RemoveFolderTree(it->path().string());
    }
    std::string temporary = (parent / (hiddenPrefix + "XXXXXX")).string();
    if (!::mkdtemp(temporary.data()))
        throw TImportError("Не удалось создать папку в «" + parent.string() + "»: " + ErrorText(errno) + ".");
    // Found by the next run too, whatever folder it builds.
    const TLeftoverGuard leftover(TLeftoverKind::HiddenFolder, temporary);
    try {
        TFolder folder(::open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.Fd() < 0 || ::flock(folder.Fd(), LOCK_EX) != 0)
            throw TImportError("Не удалось открыть папку «" + temporary + "»: " + ErrorText(errno) + ".");
        fill(folder.Fd(), temporary);
        // One flush of the file system for every file, then the rename.
        if (::syncfs(folder.Fd()) != 0)
            throw TImportError("Не удалось записать папку «" + storagePath + "» на диск: " + ErrorText(errno) + ".");
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            const int error = errno;
            if (error == ENOTEMPTY || error == EEXIST)
                throw TImportError("Папка «" + storagePath + "» не пуста: импорт делается только в новую или пустую папку.");
            throw TImportError("Не удалось создать папку «" + storagePath + "»: " + ErrorText(error) + ".");
        }
        TFolder parentFolder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (parentFolder.Fd() >= 0)
            ::fsync(parentFolder.Fd());
    } catch (...) {
        RemoveFolderTree(temporary);
        throw;
    }
}

void WriteImportedStorage(const std::vector<TImportedCard> &cards, const std::string &storagePath,
                          const TImportOptions &options, TImportReport &report, const TMediaSource &media)
{
    BuildStorageFolder(storagePath, "import", [&](int folderFd, const std::string &temporary) {
        const std::string shown = storagePath;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            if (options.Progress && !options.Progress(i, cards.size()))
                throw TImportCancelled();
            const TImportedCard &card = cards[i];
            const std::string &id = card.Record.Identifier;
            const std::string shownCard = shown + "/" + id;
            if (::mkdirat(folderFd, id.c_str(), 0755) != 0)
                throw TImportError("Не удалось создать папку «" + shownCard + "»: " + ErrorText(errno) + ".");
            TFolder cardFolder(::openat(folderFd, id.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (cardFolder.Fd() < 0)
                throw TImportError("Не удалось открыть папку «" + shownCard + "»: " + ErrorText(errno) + ".");
            WriteNewFile(cardFolder.Fd(), "person.ini", NewPersonFileText(card.Record), shownCard + "/person.ini");
            std::unordered_set<std::string> names;
            // The scans of citations by the names their documents got.
            std::unordered_map<std::string, std::string> documentNames;
            // Files that are not there stay in the biography as lines, so that
            // the link is not lost and an export gives it back.
            std::vector<std::string> missing;
            for (const TMediaFile &file : card.Files) {
                std::string name = file.Target;
                int dir = cardFolder.Fd();
                std::unique_ptr<TFolder> documents;
                if (name.rfind("documents/", 0) == 0) {
                    name = SafeDocumentName(name.substr(10));
                    if (::mkdirat(cardFolder.Fd(), "documents", 0755) != 0 && errno != EEXIST)
                        throw TImportError("Не удалось создать папку «" + shownCard + "/documents»: " +
                                           ErrorText(errno) + ".");
                    documents = std::make_unique<TFolder>(
                        ::openat(cardFolder.Fd(), "documents", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                    dir = documents->Fd();
                    const std::string base = name;
                    const std::size_t dot = base.rfind('.');
                    for (unsigned n = 2; !names.insert(FoldedName(name)).second; ++n)
                        name = dot == std::string::npos || dot == 0
                                   ? base + " (" + std::to_string(n) + ")"
                                   : base.substr(0, dot) + " (" + std::to_string(n) + ")" + base.substr(dot);
                } else if (!names.insert(name).second) {
                    continue;  // a second photo: the first one stays
                }
                if (documents)
                    documentNames.emplace(file.Target.substr(10), name);
                const std::string diskPath =
                    temporary + "/" + id + "/" + (documents ? "documents/" : "") + name;
                switch (media(file.Source, dir, name, diskPath)) {
                case TMediaResult::Copied:
                    ++report.FilesCopied;
                    continue;
                case TMediaResult::Missing:
                    report.Issues.push_back({file.Line, "Файл «" + file.Source +
                                                            "» не найден; в биографии оставлена строка со ссылкой на него."});
                    break;
                case TMediaResult::Outside:
                    report.Issues.push_back({file.Line, "Файл «" + file.Source +
                                                            "» лежит вне папки файла GEDCOM; не скопирован."});
                    break;
                case TMediaResult::NoRoom:
                    report.Issues.push_back({file.Line, "Файл «" + file.Source +
                                                            "» не скопирован: на диске не хватит места."});
                    break;
                }
                // Not copied: the reference stays in the biography, so that
                // nothing of the file is lost and the export writes it back.
                missing.push_back(std::string(MediaLinkLabel) + ": " + file.Source);
                names.erase(documents ? FoldedName(name) : name);
            }
            // A documents folder made for files that were all missing goes
            // again (it is only removed when empty).
            if (!missing.empty())
                ::unlinkat(cardFolder.Fd(), "documents", AT_REMOVEDIR);
            if (options.MakeThumbnail && names.count("photo.jpg") && !names.count("photo_small.jpg"))
                options.MakeThumbnail(temporary + "/" + id + "/photo.jpg", temporary + "/" + id + "/photo_small.jpg");
            const std::string biography = missing.empty() ? card.Biography : AddToBiography(card.Biography, missing);
            if (!missing.empty() && SplitBiography(card.Biography).Lines.empty())
                ++report.PeopleWithSection;
            if (!biography.empty())
                WriteNewFile(cardFolder.Fd(), "biography.txt", biography, shownCard + "/biography.txt");
            if (!card.Details.Empty()) {
                TCardDetails details = card.Details;
                ForEachCitation(details, [&](TCitation &c) { RenameScans(c, documentNames); });
                // Birth and death with nothing but the card's dates need no file.
                if (const std::string text = CardDetailsText(details); !text.empty())
                    WriteNewFile(cardFolder.Fd(), std::string(CardDetailsFileName), text,
                                 shownCard + "/" + std::string(CardDetailsFileName));
            }
        }
        if (options.Progress && !options.Progress(cards.size(), cards.size()))
            throw TImportCancelled();
    });
}

namespace {

bool IsZipFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    char magic[4] = {};
    const bool zip = ::read(fd, magic, 4) == 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0;
    ::close(fd);
    return zip;
}

}  // namespace

TImportReport ImportGedcom(const std::string &gedcomPath, const std::string &storagePath, const TImportOptions &options)
{
    CheckImportTarget(storagePath);
    TImportData data;
    if (IsZipFile(gedcomPath)) {
        // GEDZIP: gedcom.ged at the root of the archive, the files it names beside it.
        TZipReader zip(gedcomPath);
        std::optional<std::size_t> entry = zip.Find("gedcom.ged");
        if (!entry)
            throw TImportError("В архиве «" + gedcomPath + "» нет файла gedcom.ged: это не архив GEDZIP.");
        data = MapGedcom(ReadGedcomBytes(zip.Read(*entry, options.Read.MaxFileSize), options.Read));
        NameCards(data.Cards, options);
        // An entry many people name is taken out of the archive once and
        // copied from there for the others.
        TMediaRoom room(storagePath);
        std::unordered_map<std::size_t, std::string> extracted;
        WriteImportedStorage(data.Cards, storagePath, options, data.Report,
                             [&](const std::string &written, int dir, const std::string &name,
                                 const std::string &diskPath) {
                                 if (!IsSafeZipName(written))
                                     return TMediaResult::Outside;
                                 const std::optional<std::size_t> index = zip.Find(written);
                                 if (!index)
                                     return TMediaResult::Missing;
                                 if (const auto first = extracted.find(*index); first != extracted.end()) {
                                     const int in = ::open(first->second.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                                     struct stat st {};
                                     if (in < 0)
                                         return TMediaResult::Missing;
                                     if (::fstat(in, &st) != 0 || !room.Take(std::uint64_t(st.st_size))) {
                                         ::close(in);
                                         return TMediaResult::NoRoom;
                                     }
                                     return CopyInto(in, written, dir, name, diskPath) ? TMediaResult::Copied
                                                                                       : TMediaResult::Missing;
                                 }
                                 const std::uint64_t stated = zip.Entries()[*index].Size;
                                 if (!room.Take(stated))
                                     return TMediaResult::NoRoom;
                                 // An entry may hold more than it states: what it holds counts.
                                 zip.Extract(*index, diskPath, std::min(MaxMediaFileSize, stated + room.Left()));
                                 struct stat st {};
                                 if (::stat(diskPath.c_str(), &st) == 0 && std::uint64_t(st.st_size) > stated)
                                     room.Take(std::uint64_t(st.st_size) - stated);
                                 extracted.emplace(*index, diskPath);
                                 return TMediaResult::Copied;
                             });
    } else {
        data = MapGedcom(ReadGedcomFile(gedcomPath, options.Read));
        NameCards(data.Cards, options);
        std::error_code ec;
        const fs::path source = fs::absolute(gedcomPath, ec).parent_path();
        WriteImportedStorage(data.Cards, storagePath, source.string(), options, data.Report);
    }
    std::stable_sort(data.Report.Issues.begin(), data.Report.Issues.end(),
                     [](const TIssue &a, const TIssue &b) { return a.Line < b.Line; });
    return std::move(data.Report);
}

std::string ReportText(const TImportReport &report, std::size_t maxIssues)
{
    std::string text;
    auto line = [&](const std::string &s) { text += s + "\n"; };
    line("Людей: " + std::to_string(report.People));
    line("Семей: " + std::to_string(report.Families));
    if (report.Events > 0)
        line("Событий: " + std::to_string(report.Events));
    if (report.Citations > 0)
        line("Ссылок на источники: " + std::to_string(report.Citations));
    if (report.PeopleWithSection > 0)
        line("Сведения, которых нет в карточке, записаны в биографию: людей " + std::to_string(report.PeopleWithSection));
    if (report.InexactDates > 0)
        line("Дат, которые карточка хранит только как текст: " + std::to_string(report.InexactDates));
    if (report.Respelled > 0)
        line("Людей с буквами, которых нет в кодировке карточек (в карточке ближайшие буквы, исходное написание в биографии): " +
             std::to_string(report.Respelled));
    if (report.FilesCopied > 0)
        line("Файлов скопировано: " + std::to_string(report.FilesCopied));
    if (report.OtherRecords > 0)
        line("Записей, на которые никто не ссылается (не перенесены): " + std::to_string(report.OtherRecords));
    if (!report.SkippedLines.empty()) {
        std::string numbers;
        const std::size_t shown = std::min<std::size_t>(report.SkippedLines.size(), 20);
        for (std::size_t i = 0; i < shown; ++i)
            numbers += (i ? ", " : "") + std::to_string(report.SkippedLines[i]);
        if (shown < report.SkippedLines.size())
            numbers += " и ещё " + std::to_string(report.SkippedLines.size() - shown);
        line("Пропущено строк: " + std::to_string(report.SkippedLines.size()) + " (" + numbers + ")");
    }
    if (!report.Issues.empty()) {
        line("Замечания:");
        const std::size_t shown = std::min(report.Issues.size(), maxIssues);
        for (std::size_t i = 0; i < shown; ++i) {
            const TIssue &issue = report.Issues[i];
            line((issue.Line > 0 ? "  строка " + std::to_string(issue.Line) + ": " : std::string("  ")) + issue.Text);
        }
        if (shown < report.Issues.size())
            line("  и ещё замечаний: " + std::to_string(report.Issues.size() - shown));
    }
    return text;
}

}  // namespace gedcom
