// Saves that change several cards, made all or nothing through a journal in
// the options folder, and the planning of the card editor's save.
#include "store/Transaction.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <exception>
#include <functional>
#include <optional>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/CardDetails.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/CodePage.h"
#include "store/DisplayText.h"
#include "store/FileIO.h"
#include "store/Links.h"
#include "store/ListText.h"
#include "store/Options.h"
#include "store/RemoveCard.h"
#include "store/StorageScan.h"
#include "store/StoreError.h"
#include "store/Utf8.h"
#include "store/FaultInjection.h"
#include "store/IniDocument.h"
#include "store/StoreInternal.h"

using namespace store_detail;

namespace {

struct TFolder {
    explicit TFolder(int fd) : Fd(fd) {}
    ~TFolder()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    TFolder(const TFolder &) = delete;
    TFolder &operator=(const TFolder &) = delete;
    int Fd;
};

// ---------------------------------------------------------------------------
// The journal
// ---------------------------------------------------------------------------

constexpr std::string_view JournalHeader = "kinlore journal 1\n";

// The storage folder as one spelling, so that two ways of naming it share a journal.
std::string CanonicalStorage(const std::string &storagePath)
{
    char resolved[PATH_MAX];
    std::string path = ::realpath(storagePath.c_str(), resolved) ? std::string(resolved) : storagePath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The start of the journal names of this machine and storage folder. The
// machine's name is in it because the options folder may itself be synced.
std::string JournalPrefix(const std::string &canonicalStorage)
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        std::strcpy(host, "host");
    std::string name;
    for (const char *c = host; *c && name.size() < 20; ++c)
        name += (*c == '/' || *c == '.' || static_cast<unsigned char>(*c) <= 32) ? '_' : *c;
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (unsigned char c : canonicalStorage) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return name + "-" + hex + "-";
}

void PutField(std::string &out, std::string_view field)
{
    out += std::to_string(field.size());
    out += '\n';
    out += field;
    out += '\n';
}

bool GetField(std::string_view &in, std::string &field)
{
    const std::size_t newline = in.find('\n');
    if (newline == std::string_view::npos || newline == 0 || newline > 12)
        return false;
    std::size_t size = 0;
    for (char c : in.substr(0, newline)) {
        if (c < '0' || c > '9')
            return false;
        size = size * 10 + static_cast<std::size_t>(c - '0');
    }
    in.remove_prefix(newline + 1);
    if (in.size() < size + 1 || in[size] != '\n')
        return false;
    field.assign(in.substr(0, size));
    in.remove_prefix(size + 1);
    return true;
}

std::string EncodeJournal(const std::string &canonicalStorage, const TStoreChange &change)
{
    std::string out(JournalHeader);
    PutField(out, canonicalStorage);
    PutField(out, change.RenameFrom);
    PutField(out, change.RenameTo);
    PutField(out, change.GoneFolder);
    PutField(out, std::to_string(change.Writes.size()));
    for (const TFileWrite &w : change.Writes) {
        PutField(out, w.Folder);
        PutField(out, w.FileName);
        PutField(out, w.Content);
    }
    out += "end\n";
    return out;
}

// False for anything but a whole journal of this program.
bool DecodeJournal(std::string_view in, std::string &storage, TStoreChange &change)
{
    if (!in.starts_with(JournalHeader))
        return false;
    in.remove_prefix(JournalHeader.size());
    std::string count;
    if (!GetField(in, storage) || !GetField(in, change.RenameFrom) || !GetField(in, change.RenameTo) ||
        !GetField(in, change.GoneFolder) ||
        !GetField(in, count) || count.empty() || count.size() > 6 ||
        count.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::size_t n = std::stoul(count);
    for (std::size_t i = 0; i < n; ++i) {
        TFileWrite w;
        if (!GetField(in, w.Folder) || !GetField(in, w.FileName) || !GetField(in, w.Content))
            return false;
        change.Writes.push_back(std::move(w));
    }
    return in == "end\n";
}

// A file name a journal may write into a card folder: one name, no link games.
bool IsCardFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// A card folder, or the documents folder inside one (a merge brings the
// documents of the card that goes there).
bool IsWriteFolder(std::string_view folder)
{
    constexpr std::string_view documents = "/documents";
    if (folder.ends_with(documents))
        folder.remove_suffix(documents.size());
    return !folder.empty() && IsCardIdentifier(folder);
}

bool IsWritable(const TFileWrite &w)
{
    return IsWriteFolder(w.Folder) && IsCardFileName(w.FileName);
}

std::string RenameFailureText(const std::string &from, const std::string &to, int error)
{
    return "Не удалось переименовать папку \"" + from + "\" в \"" + to + "\": " + FailureReason(error) + ".";
}

// Makes a rename in the storage folder durable before later steps that rely
// on it; the storage is open as a path only, which cannot be synced itself.
void SyncStorage(int storage)
{
    const int fd = ::openat(storage, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        SyncFolder(fd, {});
        ::close(fd);
    }
}

bool Later(const timespec &a, const timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The journal folder, made when missing; throws TStoreError saying why not.
void MakeJournalFolder()
{
    const std::string folder = JournalFolder();
    if (IsDirectory(folder))
        return;
    const std::string options = OptionsFolder();
    std::error_code ec;
    std::filesystem::create_directories(options, ec);
    if ((FaultHere() || ::mkdir(folder.c_str(), 0700) != 0) && errno != EEXIST) {
        const int error = errno;
        throw TStoreError("Не удалось создать папку журнала сохранений \"" + folder + "\": " + FailureReason(error) +
                          ".", error);
    }
}

// One change at a time per storage folder on this machine: a lock file in
// the journal folder, held from the check of the cards to the removal of the
// journal. The system drops the lock with the process that held it, so a
// journal found by the holder of the lock belongs to no change under way,
// whatever process number wrote it, and the next program may finish it.
class TStorageLock {
public:
    // required: a failure to lock throws; otherwise the change goes on unlocked.
    TStorageLock(const std::string &prefix, bool required)
    {
        try {
            MakeJournalFolder();
        } catch (const TStoreError &) {
            if (required)
                throw;
            return;
        }
        const std::string path = JournalFolder() + prefix + "lock";
        fd_ = FaultHere() ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            if (required)
                throw TStoreError(WriteFailureText(path, errno));
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
        holder = true;
    }
    ~TStorageLock()
    {
        if (fd_ >= 0) {
            holder = false;
            ::close(fd_);
        }
    }
    TStorageLock(const TStorageLock &) = delete;
    TStorageLock &operator=(const TStorageLock &) = delete;

    // This thread holds a storage lock: its own change is under way (a step
    // of it may open a window, which must not take that journal for a leftover).
    static thread_local bool holder;

private:
    int fd_ = -1;
};

thread_local bool TStorageLock::holder = false;

void RemoveJournal(const std::string &path)
{
    if (FaultHere() || ::unlink(path.c_str()) != 0)
        return;  // a journal of a change already made finishes as a no-op
    const int dir = ::open(JournalFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        SyncFolder(dir, {});
        ::close(dir);
    }
}

// A journal that has been written: removed again when its owner goes,
// unless Keep was called.
struct TJournalFile {
    std::string Path;
    bool Kept = false;
    ~TJournalFile()
    {
        if (!Path.empty() && !Kept)
            RemoveJournal(Path);
    }
};

// Journal names sort in the order they were written.
std::string NewJournalName(const std::string &prefix)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    char stamp[24];
    std::snprintf(stamp, sizeof stamp, "%020lld",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    return JournalFolder() + prefix + stamp + "-" + std::to_string(::getpid()) + ".journal";
}

// The steps of a journal left behind. A rename found already made counts as
// made, and a file changed since the journal was written (a save on a later
// run, or one synced in) is kept unless it already holds the journal's
// content. What is kept so goes into notices; a failure to write throws.
void Replay(int storage, const std::string &storagePath, const TStoreChange &change, const timespec &journalTime,
            std::vector<std::string> &notices)
{
    // A save cut short before its rename changed nothing yet; when its card
    // was saved again since, the user went on from the older state.
    struct stat st;
    if (!change.RenameFrom.empty() && IsCardFolder(storage, change.RenameFrom.c_str()) &&
        ::fstatat(storage, (change.RenameFrom + "/person.ini").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        Later(st.st_mtim, journalTime)) {
        notices.push_back("Карточка \"" + storagePath + "/" + change.RenameFrom +
                          "\" изменена после прерванного сохранения; она оставлена как есть.");
        return;
    }
    if (!change.RenameFrom.empty() && !RenameCardFolderAt(storage, change.RenameFrom, change.RenameTo)) {
        const int error = errno;
        if (IsCardFolder(storage, change.RenameFrom.c_str()) || !IsCardFolder(storage, change.RenameTo.c_str()))
            throw TStoreError(RenameFailureText(change.RenameFrom, change.RenameTo, error), error);
    }
    if (!change.RenameFrom.empty() || !change.GoneFolder.empty())
        SyncStorage(storage);
    std::exception_ptr failure;
    for (const TFileWrite &w : change.Writes) {
        if (!IsWritable(w))
            continue;
        try {
            const std::string path = storagePath + "/" + w.Folder + "/" + w.FileName;
            if (::fstatat(storage, (w.Folder + "/" + w.FileName).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                Later(st.st_mtim, journalTime)) {
                std::string buffer;
                std::string_view text;
                if (ReadWholeFile(path, buffer, text, storage, storagePath.size() + 1) == TReadResult::Read &&
                    text != w.Content)
                    notices.push_back("Файл \"" + path + "\" изменён после прерванного сохранения; его новая версия "
                                      "оставлена как есть.");
                continue;  // already written by the save itself
            }
            WriteCardFile(storage, w.Folder, w.FileName, w.Content, path);
        } catch (const TStoreError &) {
            // The others are still written: each stands on its own.
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

std::string UnfinishedText(const std::string &storagePath, const std::string &reason)
{
    return "Прерванное сохранение в картотеке \"" + storagePath + "\" не удалось закончить: " + reason +
           " Оно будет закончено при следующем открытии картотеки или сохранении.";
}

// Finishes every journal of the storage folder left by a change not under
// way (the caller holds the storage lock). A journal that cannot be applied
// stays for the next time; one that can never be applied is set aside. The
// first problem met is thrown after all were tried.
void FinishJournals(const std::string &storagePath, const std::string &canonical, const std::string &prefix)
{
    const std::string folder = JournalFolder();
    const TFolder journals(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (journals.Fd < 0)
        return;
    RemoveLeftoverTemporaries(journals.Fd, prefix);
    std::vector<std::string> names;
    if (DIR *dir = ::fdopendir(::dup(journals.Fd))) {
        while (dirent *entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(prefix) && name.ends_with(".journal"))
                names.emplace_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());

    std::vector<std::string> problems;
    for (const std::string &name : names) {
        const std::string path = folder + name;
        std::string buffer, storage;
        std::string_view text;
        TStoreChange change;
        struct stat written;
        try {
            if (::stat(path.c_str(), &written) != 0 || ReadWholeFile(path, buffer, text) != TReadResult::Read)
                continue;
        } catch (const TStoreError &failure) {
            problems.push_back(UnfinishedText(storagePath, failure.what()));
            continue;
        }
        if (!DecodeJournal(text, storage, change)) {
            // Kept aside, not deleted: a person may still read it.
            const std::string aside = path + ".damaged";
            ::rename(path.c_str(), aside.c_str());
            problems.push_back("Журнал прерванного сохранения повреждён, он не применён; он сохранён как \"" + aside +
                               "\".");
            continue;
        }
        if (storage != canonical)
            continue;  // another storage folder's, whose name shares the prefix
        const TFolder storageFolder(OpenStorageFolder(storagePath));
        if (storageFolder.Fd < 0)
            continue;  // the storage folder is not there: the journal waits for it
        // A removal cut short before its card's folder went never happened.
        struct stat st;
        const bool removalUndone = !change.GoneFolder.empty() &&
                                   ::fstatat(storageFolder.Fd, change.GoneFolder.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        try {
            if (!removalUndone)
                Replay(storageFolder.Fd, storagePath, change, written.st_mtim, problems);
        } catch (const TStoreError &failure) {
            problems.push_back(UnfinishedText(storagePath, failure.what()));
            continue;  // the journal stays
        }
        // The new files the change had made beside the cards are leftovers
        // now (no change is under way while the lock is held).
        for (const TFileWrite &w : change.Writes)
            for (const std::string &cardFolder : {w.Folder, change.RenameFrom})
                if (IsWriteFolder(cardFolder) && IsCardFileName(w.FileName))
                    if (const TFolder card(OpenBeneath(storageFolder.Fd, cardFolder.c_str(), O_RDONLY | O_DIRECTORY));
                        card.Fd >= 0)
                        RemoveLeftoverTemporaries(card.Fd, w.FileName + ".", true);
        RemoveJournal(path);
    }
    if (!problems.empty())
        throw TStoreError(problems.front());
}

// An error that concerns the whole disk, not one card: a change meeting it
// is not made at all.
bool DiskWide(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EIO || error == EROFS || error == ENOMEM;
}

// The new content of one file, written beside it before anything changes.
struct TPrepared {
    std::size_t Index;      // in the change's writes
    std::string Temporary;  // its name in the card folder
};

// Removes the prepared files of a change given up; where names each one's folder.
template <class TWhere>
void RemoveTemporaries(int storage, const TStoreChange &change, const std::vector<TPrepared> &prepared,
                       const TWhere &where)
{
    for (const TPrepared &p : prepared) {
        const TFolder folder(OpenBeneath(storage, where(change.Writes[p.Index]).c_str(), O_RDONLY | O_DIRECTORY));
        if (folder.Fd >= 0)
            ::unlinkat(folder.Fd, p.Temporary.c_str(), 0);
    }
}

}  // namespace

std::string JournalFolder() { return OptionsFolder() + "journal/"; }

namespace {

// The text a file holds now (empty when it is missing).
std::string CurrentText(int storage, const std::string &storagePath, const std::string &folder, const std::string &file)
{
    std::string buffer;
    std::string_view text;
    ReadWholeFile(storagePath + "/" + folder + "/" + file, buffer, text, storage, storagePath.size() + 1);
    return std::string(text);
}

}  // namespace

namespace store_detail {

// Every new file is written beside its target before the first rename, so
// that a full disk stops the change before it starts; from the first rename
// on, the journal stays until every step is done, and a step that fails
// leaves it for the next open or save to finish.
bool CommitChange(const std::string &storagePath, const TStoreChange &change, const std::function<bool()> *step,
                  std::vector<std::pair<std::size_t, std::string>> *failures)
{
    if (change.Empty() && !step)
        return true;
    const TFolder storage(OpenStorageFolder(storagePath));
    if (storage.Fd < 0)
        throw TStoreError(WriteFailureText(storagePath, errno));
    // One file is replaced atomically by itself; only more steps need the journal.
    const bool journaled = !change.RenameFrom.empty() || change.Writes.size() > 1 ||
                           (!change.GoneFolder.empty() && !change.Writes.empty());
    const std::string canonical = CanonicalStorage(storagePath);
    const std::string prefix = JournalPrefix(canonical);
    const TStorageLock lock(prefix, journaled);

    // A change left half-done before is finished first; this one goes on
    // either way, and what could not be finished is told after it.
    std::exception_ptr unfinished;
    try {
        FinishJournals(storagePath, canonical, prefix);
    } catch (const TStoreError &) {
        unfinished = std::current_exception();
    }

    // The folder a write's file is in until the rename.
    const auto before = [&](const TFileWrite &w) {
        return !change.RenameFrom.empty() && w.Folder == change.RenameTo ? change.RenameFrom : w.Folder;
    };
    for (const TFileWrite &w : change.Writes)
        if (w.Expected && IsWritable(w) && CurrentText(storage.Fd, storagePath, before(w), w.FileName) != *w.Expected)
            throw TCardChangedError("Карточку \"" + storagePath + "/" + before(w) +
                                    "\" изменила другая программа, пока сохранение готовилось.");

    // The journal comes first, so that a program killed while it writes the
    // new files leaves a journal that tells the next one where they are.
    TJournalFile journal;
    if (journaled) {
        journal.Path = NewJournalName(prefix);
        WriteFileAtomically(journal.Path, EncodeJournal(canonical, change));
    }
    TStoreChange made;  // the writes whose files are ready
    made.RenameFrom = change.RenameFrom;
    made.RenameTo = change.RenameTo;
    made.GoneFolder = change.GoneFolder;
    std::vector<TPrepared> prepared;
    const auto dropTemporaries = [&] { RemoveTemporaries(storage.Fd, change, prepared, before); };
    try {
        for (std::size_t i = 0; i < change.Writes.size(); ++i) {
            const TFileWrite &w = change.Writes[i];
            if (!IsWritable(w))
                continue;
            const std::string path = storagePath + "/" + w.Folder + "/" + w.FileName;
            try {
                const TFolder folder(OpenBeneath(storage.Fd, before(w).c_str(), O_RDONLY | O_DIRECTORY));
                if (folder.Fd < 0) {
                    if (IsNoCardError(errno))
                        continue;  // the card folder is gone: nothing to write into
                    throw TStoreError(WriteFailureText(path, errno), errno);
                }
                TAtomicFileWriter file(folder.Fd, w.FileName, path);
                file.Write(w.Content);
                prepared.push_back({i, file.Keep()});
                made.Writes.push_back(TFileWrite{w.Folder, w.FileName, w.Content, {}});
            } catch (const TStoreError &failure) {
                // A card that cannot be written by itself is left out and
                // told; a full or failing disk stops the whole change.
                if (!failures || DiskWide(failure.Error()))
                    throw;
                failures->emplace_back(i, failure.what());
            }
        }
        // The journal must not hold what was left out: a replay would try it again.
        if (journaled && made.Writes.size() != change.Writes.size())
            WriteFileAtomically(journal.Path, EncodeJournal(canonical, made));
        if (step && !(*step)()) {
            dropTemporaries();
            return false;
        }
        if (!change.RenameFrom.empty() && !RenameCardFolderAt(storage.Fd, change.RenameFrom, change.RenameTo)) {
            const int error = errno;
            // A rename reported failed may still have been made.
            if (IsCardFolder(storage.Fd, change.RenameFrom.c_str()) || !IsCardFolder(storage.Fd, change.RenameTo.c_str()))
                throw TStoreError(RenameFailureText(change.RenameFrom, change.RenameTo, error), error);
        }
    } catch (...) {
        dropTemporaries();
        throw;
    }
    // From here on the storage is changing: the journal stays until the end.
    journal.Kept = journaled;
    if (!change.RenameFrom.empty() || !change.GoneFolder.empty())
        SyncStorage(storage.Fd);
    std::exception_ptr failure;
    for (std::size_t k = 0; k < prepared.size(); ++k) {
        const TFileWrite &w = change.Writes[prepared[k].Index];
        const std::string path = storagePath + "/" + w.Folder + "/" + w.FileName;
        try {
            const TFolder folder(OpenBeneath(storage.Fd, w.Folder.c_str(), O_RDONLY | O_DIRECTORY));
            if (folder.Fd < 0)
                throw TStoreError(WriteFailureText(path, errno));
            PublishTemporary(folder.Fd, prepared[k].Temporary, w.FileName, path);
            RemoveLeftoverTemporaries(folder.Fd, w.FileName + ".");
        } catch (const TStoreError &) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const TStoreError &error) {
            throw TStoreError(journaled ? UnfinishedText(storagePath, error.what()) : error.what(), error.Error());
        }
    }
    if (journaled)
        RemoveJournal(journal.Path);
    journal.Kept = true;
    if (unfinished)
        std::rethrow_exception(unfinished);
    return true;
}

}  // namespace store_detail

void CommitChange(const std::string &storagePath, const TStoreChange &change)
{
    store_detail::CommitChange(storagePath, change, nullptr, nullptr);
}

bool CommitChange(const std::string &storagePath, const TStoreChange &change, const std::function<bool()> &step)
{
    return store_detail::CommitChange(storagePath, change, &step, nullptr);
}

void ReplayJournal(const std::string &storagePath)
{
    // The change under way on this thread is its own to finish.
    if (TStorageLock::holder)
        return;
    const std::string canonical = CanonicalStorage(storagePath);
    const std::string prefix = JournalPrefix(canonical);
    // Nothing is made in the options folder by merely looking.
    bool any = false;
    if (DIR *dir = ::opendir(JournalFolder().c_str())) {
        while (dirent *entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            any = any || (name.starts_with(prefix) && name.ends_with(".journal"));
        }
        ::closedir(dir);
    }
    if (!any)
        return;
    std::optional<TStorageLock> lock;
    try {
        lock.emplace(prefix, true);
    } catch (const TStoreError &failure) {
        throw TStoreError(UnfinishedText(storagePath, failure.what()), failure.Error());
    }
    FinishJournals(storagePath, canonical, prefix);
}
// ---------------------------------------------------------------------------
// The cards of a save
// ---------------------------------------------------------------------------

TCardChanges::TCardChanges(std::string storagePath)
    : storagePath_(std::move(storagePath)), storage_(OpenStorageFolder(storagePath_))
{
}

TCardChanges::~TCardChanges()
{
    if (storage_ >= 0)
        ::close(storage_);
}

void TCardChanges::Skip(const std::string &folderName) { skipped_.push_back(folderName); }

void TCardChanges::Write(const TPersonRecord *card)
{
    for (TCard &c : cards_)
        if (&c.Record == card)
            c.Written = true;
}

TPersonRecord *TCardChanges::Find(const std::string &identifier)
{
    std::string folder;
    if (storage_ < 0 || !CardFolderName(storage_, identifier, folder))
        return nullptr;
    if (std::find(skipped_.begin(), skipped_.end(), folder) != skipped_.end())
        return nullptr;
    for (TCard &c : cards_)
        if (c.Folder == folder)
            return c.Exists ? &c.Record : nullptr;

    TCard &card = cards_.emplace_back();
    card.Folder = folder;
    card.Exists = IsCardFolder(storage_, folder.c_str());
    if (!card.Exists)
        return nullptr;
    const std::string path = storagePath_ + "/" + folder + "/person.ini";
    std::string buffer;
    std::string_view text;
    try {
        ReadWholeFile(path, buffer, text, storage_, storagePath_.size() + 1);
    } catch (const TStoreError &failure) {
        Failures.emplace_back(failure.what());
        card.Exists = false;
        return nullptr;
    }
    card.OldText.assign(text);
    card.Read.Identifier = folder;
    ParsePersonText(card.OldText, card.Read, TPersonFields::All);
    card.Record = card.Read;
    return &card.Record;
}

TStoreChange TCardChanges::Change() const
{
    TStoreChange change;
    for (const TCard &c : cards_)
        if (c.Exists && c.Written)
            change.Writes.push_back(TFileWrite{c.Folder, "person.ini", PersonLinksText(c.OldText, c.Record), c.OldText});
    return change;
}

void TCardChanges::AppendLostCharacters(std::string &out) const
{
    // Only the links of these cards are written, and a UTF-8 file stays UTF-8.
    for (const TCard &c : cards_)
        if (c.Exists && c.Written && !c.OldText.starts_with(Utf8ByteOrderMark)) {
            TPersonRecord links;
            links.Mother = c.Record.Mother;
            links.Father = c.Record.Father;
            links.Spouses = c.Record.Spouses;
            links.Children = c.Record.Children;
            ::AppendLostCharacters(out, links);
        }
}

TFileWrite PlanPersonWrite(const std::string &storagePath, const std::string &identifier, const TPersonRecord &record)
{
    TFileWrite write;
    write.FileName = "person.ini";
    const TFolder storage(OpenStorageFolder(storagePath));
    if (storage.Fd < 0 || !CardFolderName(storage.Fd, identifier, write.Folder))
        return write;  // no folder: written nowhere
    std::string buffer;
    std::string_view text;
    ReadWholeFile(storagePath + "/" + write.Folder + "/person.ini", buffer, text, storage.Fd, storagePath.size() + 1);
    write.Content = PersonFileText(text, record);
    write.Expected = std::string(text);
    return write;
}

// ---------------------------------------------------------------------------
// Characters the code page cannot hold
// ---------------------------------------------------------------------------

void AppendLostCharacters(std::string &out, const TPersonRecord &record)
{
    for (const std::string *field : {&record.Name, &record.Surname, &record.Patronymic, &record.Comment,
                                     &record.Mother, &record.Father, &record.Spouses, &record.Children}) {
        const std::string &text = *field;
        for (std::size_t i = 0; i < text.size();) {
            const TUtf8Char c = DecodeUtf8(text, i);
            // Not UTF-8 at all: shown as the replacement character.
            const std::string_view piece =
                c.Valid ? std::string_view(text).substr(i, c.Length) : std::string_view("\xEF\xBF\xBD");
            if ((!c.Valid || !Cp1251Holds(c.CodePoint)) && out.find(piece) == std::string::npos)
                out += piece;
            i += c.Valid ? c.Length : 1;
        }
    }
}

bool NoLinkCanHold(std::string_view identifier)
{
    return std::any_of(identifier.begin(), identifier.end(), [](char c) { return static_cast<unsigned char>(c) < 32; })
        || Cp1251ToUtf8(Utf8ToCp1251(identifier)) != identifier;
}

// ---------------------------------------------------------------------------
// The card editor's save
// ---------------------------------------------------------------------------

namespace {

// A list as the file has it, with the entries the editor added (old to
// edited) added and those it took out taken out.
std::string MergeList(const std::string &old, const std::string &edited, const std::string &current)
{
    if (!ListsDiffer(old, current))
        return edited;
    if (!ListsDiffer(old, edited))
        return current;
    const std::vector<std::string> before = SplitList(old), after = SplitList(edited);
    const auto in = [](const std::vector<std::string> &list, const std::string &entry) {
        return std::any_of(list.begin(), list.end(), [&](const std::string &e) { return SameIdentifier(e, entry); });
    };
    std::vector<std::string> merged;
    for (const std::string &entry : SplitList(current))
        if (!in(before, entry) || in(after, entry))
            merged.push_back(entry);
    for (const std::string &entry : after)
        if (!in(before, entry) && !in(merged, entry))
            merged.push_back(entry);
    return JoinList(merged);
}

// The card to write when its file changed after the editor opened it: what
// the editor changed (old to edited) over the file's present content.
TPersonRecord MergeCard(const TPersonRecord &old, const TPersonRecord &edited, const TPersonRecord &current)
{
    TPersonRecord merged = edited;
    const auto field = [](std::string &out, const std::string &o, const std::string &e, const std::string &c) {
        if (e == o)
            out = c;
    };
    field(merged.Name, old.Name, edited.Name, current.Name);
    field(merged.Surname, old.Surname, edited.Surname, current.Surname);
    field(merged.Patronymic, old.Patronymic, edited.Patronymic, current.Patronymic);
    // A date and what more it says go together.
    if (edited.Birthday == old.Birthday && edited.BirthdayDate == old.BirthdayDate) {
        merged.Birthday = current.Birthday;
        merged.BirthdayDate = current.BirthdayDate;
    }
    if (edited.Obit == old.Obit && edited.ObitDate == old.ObitDate) {
        merged.Obit = current.Obit;
        merged.ObitDate = current.ObitDate;
    }
    field(merged.Comment, old.Comment, edited.Comment, current.Comment);
    field(merged.Mother, old.Mother, edited.Mother, current.Mother);
    field(merged.Father, old.Father, edited.Father, current.Father);
    if (edited.Sex == old.Sex)
        merged.Sex = current.Sex;
    merged.Spouses = MergeList(old.Spouses, edited.Spouses, current.Spouses);
    merged.Children = MergeList(old.Children, edited.Children, current.Children);
    return merged;
}

bool IsBlankIdentifier(std::string_view identifier)
{
    return std::all_of(identifier.begin(), identifier.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// Links find cards without regard to the case of Latin letters, as on the
// file system the cards come from: a name another card's folder has in other
// letters would make the two cards one for every link.
bool TakenInOtherLetters(const std::string &storagePath, const std::string &oldFolder, const std::string &newFolder)
{
    const std::vector<std::string> names = ListCardFolders(storagePath);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string &name) { return name != oldFolder && SameIdentifier(name, newFolder); });
}

}  // namespace

namespace {

// The writes of a save's details: the card's own details.txt when it
// changes, and each spouse's whose copy of the couple's events differs.
void PlanDetailsWrites(TCardSavePlan &plan, const std::string &storagePath, int storage, const TPersonRecord &old,
                       const std::string &oldFolder, const std::string &newFolder, const TCardDetails *details)
{
    std::string buffer;
    std::string_view text;
    const bool exists = ReadWholeFile(storagePath + "/" + oldFolder + "/" + std::string(CardDetailsFileName), buffer,
                                      text, storage, storagePath.size() + 1) == TReadResult::Read;
    const TCardDetails before = exists ? ParseCardDetails(text) : TCardDetails();
    const TCardDetails &now = details ? *details : before;
    if (details) {
        std::string content = CardDetailsText(*details);
        if (exists ? content != text : !content.empty())
            plan.Change.Writes.push_back(
                TFileWrite{newFolder, std::string(CardDetailsFileName), std::move(content), std::string(text)});
    }

    std::vector<std::string> spouses = CoupleSpouses(now);
    for (const std::string &s : CoupleSpouses(before))
        if (std::none_of(spouses.begin(), spouses.end(), [&](const std::string &o) { return SameIdentifier(o, s); }))
            spouses.push_back(s);
    const std::string ownerIds[] = {old.Identifier, plan.Saved.Identifier, oldFolder, newFolder};
    for (const std::string &spouseId : spouses) {
        std::string folder;
        if (!CardFolderName(storage, spouseId, folder) || folder == oldFolder || folder == newFolder ||
            !IsCardFolder(storage, folder.c_str()))
            continue;
        try {
            const bool had = ReadWholeFile(storagePath + "/" + folder + "/" + std::string(CardDetailsFileName), buffer,
                                           text, storage, storagePath.size() + 1) == TReadResult::Read;
            TCardDetails theirs = had ? ParseCardDetails(text) : TCardDetails();
            if (MirrorCoupleDetails(now, plan.Saved.Identifier, ownerIds, spouseId, theirs))
                plan.Change.Writes.push_back(TFileWrite{folder, std::string(CardDetailsFileName), CardDetailsText(theirs),
                                                        had ? std::string(text) : std::string()});
        } catch (const TStoreError &failure) {
            plan.Failures.emplace_back(failure.what());
        }
    }
}

// Every other card whose details name the renamed card (a godparent, a
// witness, a relation's citations) names it by its new identifier. Only the
// cards with a details file are read, and only those that hold the old name
// in some letter case are parsed. A details file this save writes already
// (a spouse's copy of the couple's events) is changed in the plan.
void PlanDetailsLinkRenames(TCardSavePlan &plan, const std::string &storagePath, const std::string &oldId,
                            const std::string &newId, const std::string &oldFolder, const std::string &newFolder)
{
    const std::string needle = AsciiLower(oldId);
    const bool escaped = oldId.find('\\') != std::string::npos;  // the file may write it otherwise
    const auto rename = [&](TCardDetails &details) {
        bool changed = false;
        ForEachCardLink(details, [&](std::string &link) {
            if (!link.empty() && SameIdentifier(link, oldId)) {
                link = newId;
                changed = true;
            }
        });
        return changed;
    };
    for (TFileWrite &w : plan.Change.Writes)
        if (w.FileName == CardDetailsFileName && w.Folder != newFolder) {
            TCardDetails details = ParseCardDetails(w.Content);
            if (rename(details))
                w.Content = CardDetailsText(details);
        }

    const std::vector<std::string> names = ListCardFolders(storagePath);
    TScanOptions options;
    options.Person = false;
    options.Listing = true;
    TStorageScan scan(storagePath, names, std::move(options));
    std::vector<std::vector<TFileWrite>> found(scan.Threads());
    std::vector<std::vector<std::string>> failures(scan.Threads());
    scan.Run([&](TScannedCard &card) {
        const std::string &folder = card.Name();
        if (!card.Listed || !card.Listing.Details || folder == oldFolder || folder == newFolder)
            return;
        thread_local std::string text;
        try {
            if (!card.ReadFile(CardDetailsFileName.data(), text))  // a literal: ends in NUL
                return;
        } catch (const TStoreError &failure) {
            failures[card.Worker].emplace_back(failure.what());
            return;
        }
        if (!escaped && AsciiLower(text).find(needle) == std::string::npos)
            return;
        TCardDetails details = ParseCardDetails(text);
        if (rename(details))
            found[card.Worker].push_back(TFileWrite{folder, std::string(CardDetailsFileName), CardDetailsText(details), text});
    });
    for (auto &some : found)
        for (TFileWrite &w : some)
            if (std::none_of(plan.Change.Writes.begin(), plan.Change.Writes.end(), [&](const TFileWrite &planned) {
                    return planned.Folder == w.Folder && planned.FileName == w.FileName;
                }))
                plan.Change.Writes.push_back(std::move(w));
    for (auto &some : failures)
        std::move(some.begin(), some.end(), std::back_inserter(plan.Failures));
}

}  // namespace

TCardSavePlan PlanCardSave(const std::string &storagePath, const TPersonRecord &old, const TPersonRecord &edited,
                           const std::string *biography, const TCardDetails *details)
{
    TCardSavePlan plan;
    plan.Saved = edited;
    if (details)
        ApplyCardDates(*details, plan.Saved);
    const TFolder storage(OpenStorageFolder(storagePath));
    std::string oldFolder, newFolder;
    if (storage.Fd < 0 || !CardFolderName(storage.Fd, old.Identifier, oldFolder))
        throw TStoreError(WriteFailureText(storagePath + "/" + old.Identifier, storage.Fd < 0 ? errno : ENOENT));

    // An empty or blank name would become the folder "default_card" and an
    // empty link in every related card: the card keeps its present folder.
    // A name that differs only in the case of Latin letters renames nothing;
    // this file system tells case apart, so the card stays under its name.
    bool renamed = !IsBlankIdentifier(edited.Identifier) && !SameIdentifier(old.Identifier, edited.Identifier);
    if (renamed) {
        struct stat st;
        renamed = !NoLinkCanHold(edited.Identifier) && CardFolderName(storage.Fd, edited.Identifier, newFolder) &&
                  IsCardFolder(storage.Fd, oldFolder.c_str()) &&
                  ::fstatat(storage.Fd, newFolder.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
                  !TakenInOtherLetters(storagePath, oldFolder, newFolder);
        plan.RenameRefused = !renamed;
    }
    if (renamed) {
        plan.Change.RenameFrom = oldFolder;
        plan.Change.RenameTo = newFolder;
    } else {
        plan.Saved.Identifier = old.Identifier;
        newFolder = oldFolder;
    }

    // The card as its file holds it now. When someone else changed it since
    // it was opened (another program linking a relative to it), their
    // changes stay wherever this save changes nothing.
    std::string buffer;
    std::string_view text;
    TPersonRecord current = old;
    if (ReadWholeFile(storagePath + "/" + oldFolder + "/person.ini", buffer, text, storage.Fd, storagePath.size() + 1) ==
        TReadResult::Read) {
        ParsePersonText(text, current, TPersonFields::All);
        plan.Saved = MergeCard(old, plan.Saved, current);
    }
    const std::string ownText(text);

    // The card itself is written last, over whatever the links would do to it.
    TCardChanges cards(storagePath);
    cards.Skip(oldFolder);
    cards.Skip(newFolder);
    UpdateRelatedCards(cards, current, plan.Saved, renamed);
    for (TFileWrite &w : cards.Change().Writes)
        plan.Change.Writes.push_back(std::move(w));
    plan.Failures = std::move(cards.Failures);

    plan.Change.Writes.push_back(TFileWrite{newFolder, "person.ini", PersonFileText(ownText, plan.Saved), ownText});
    if (biography) {
        std::string read;
        if (ReadWholeFile(storagePath + "/" + oldFolder + "/biography.txt", buffer, text, storage.Fd,
                          storagePath.size() + 1) == TReadResult::Read)
            read.assign(text);
        plan.Change.Writes.push_back(TFileWrite{newFolder, "biography.txt", *biography, read});
    }
    if (details || renamed)
        PlanDetailsWrites(plan, storagePath, storage.Fd, old, oldFolder, newFolder, details);
    if (renamed)
        PlanDetailsLinkRenames(plan, storagePath, old.Identifier, plan.Saved.Identifier, oldFolder, newFolder);

    AppendLostCharacters(plan.LostCharacters, plan.Saved);
    cards.AppendLostCharacters(plan.LostCharacters);
    return plan;
}
