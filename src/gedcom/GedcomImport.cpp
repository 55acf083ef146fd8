// Writing imported cards as a new storage folder.
#include "gedcom/GedcomImport.h"

#include "gedcom/Letters.h"
#include "gedcom/Zip.h"
#include "store/FolderTemplate.h"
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
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <unordered_set>

namespace fs = std::filesystem;

namespace gedcom {

namespace {

// A folder name made safe: no separators, no control characters, none of the
// characters Windows refuses in names, only letters Windows-1251 holds (a
// link in person.ini must name the folder exactly), at most 100 bytes.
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
    if (name.size() > 100) {
        std::size_t cut = 100;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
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

// Copies a regular file (only: a device or a pipe named by a file would block
// or never end) into the folder dir; false when the source is not there.
bool CopyInto(const std::string &source, int dir, const std::string &name, const std::string &shownPath)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;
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
    // Files named by the GEDCOM file: relative to its folder, or absolute.
    WriteImportedStorage(cards, storagePath, options, report,
                         [&](const std::string &written, int dir, const std::string &name, const std::string &shown) {
                             std::string source = written;
                             std::replace(source.begin(), source.end(), '\\', '/');
                             if (source.rfind("file://", 0) == 0)
                                 source.erase(0, 7);
                             if (!source.empty() && source.front() != '/')
                                 source = sourceFolder + "/" + source;
                             return CopyInto(source, dir, name, shown);
                         });
}

void WriteImportedStorage(const std::vector<TImportedCard> &cards, const std::string &storagePath,
                          const TImportOptions &options, TImportReport &report, const TMediaSource &media)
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
        throw TImportError("Не удалось создать папку «" + parent.string() + "»: " + ec.message() + ".");

    // The new storage grows in a hidden folder beside the target and takes its
    // place only when it is complete. One an import left behind when the
    // machine went down is removed first (an hour old: no import still writing).
    const std::string hiddenPrefix = "." + target.filename().string() + ".import-";
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code timeError;
        if (name.rfind(hiddenPrefix, 0) == 0 && name.size() == hiddenPrefix.size() + 6 &&
            it->is_directory(timeError) && !it->is_symlink(timeError) &&
            fs::last_write_time(it->path(), timeError) < fs::file_time_type::clock::now() - std::chrono::hours(1) &&
            !timeError)
            RemoveFolderTree(it->path().string());
    }
    std::string temporary = (parent / (hiddenPrefix + "XXXXXX")).string();
    if (!::mkdtemp(temporary.data()))
        throw TImportError("Не удалось создать папку в «" + parent.string() + "»: " + ErrorText(errno) + ".");
    try {
        TFolder folder(::open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.Fd() < 0)
            throw TImportError("Не удалось открыть папку «" + temporary + "»: " + ErrorText(errno) + ".");
        const std::string shown = storagePath;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            if (options.Progress && !options.Progress(i, cards.size()))
                throw TImportCancelled();
            const TImportedCard &card = cards[i];
            const std::string &id = card.Record.Identifier;
            const std::string shownCard = shown + "/" + id;
            if (::mkdirat(folder.Fd(), id.c_str(), 0755) != 0)
                throw TImportError("Не удалось создать папку «" + shownCard + "»: " + ErrorText(errno) + ".");
            TFolder cardFolder(::openat(folder.Fd(), id.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (cardFolder.Fd() < 0)
                throw TImportError("Не удалось открыть папку «" + shownCard + "»: " + ErrorText(errno) + ".");
            WriteNewFile(cardFolder.Fd(), "person.ini", NewPersonFileText(card.Record), shownCard + "/person.ini");
            if (!card.Biography.empty())
                WriteNewFile(cardFolder.Fd(), "biography.txt", card.Biography, shownCard + "/biography.txt");
            std::unordered_set<std::string> names;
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
                const std::string diskPath =
                    temporary + "/" + id + "/" + (documents ? "documents/" : "") + name;
                if (media(file.Source, dir, name, diskPath))
                    ++report.FilesCopied;
                else
                    report.Issues.push_back({file.Line, "Файл «" + file.Source + "» не найден; не скопирован."});
            }
        }
        if (options.Progress && !options.Progress(cards.size(), cards.size()))
            throw TImportCancelled();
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
        WriteImportedStorage(data.Cards, storagePath, options, data.Report,
                             [&](const std::string &written, int, const std::string &, const std::string &diskPath) {
                                 const std::optional<std::size_t> index =
                                     IsSafeZipName(written) ? zip.Find(written) : std::nullopt;
                                 if (!index)
                                     return false;
                                 zip.Extract(*index, diskPath, MaxMediaFileSize);
                                 return true;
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
