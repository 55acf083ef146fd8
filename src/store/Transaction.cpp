// Saves that change several cards, made all or nothing through a journal in
// the options folder, and the planning of the card editor's save.
#include "store/Transaction.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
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
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/CardDetails.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/CodePage.h"
#include "store/DisplayText.h"
#include "store/FileIO.h"
#include "store/Links.h"
#include "store/Options.h"
#include "store/RemoveCard.h"
#include "store/StoreError.h"
#include "store/Utf8.h"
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

std::string RenameFailureText(const std::string &from, const std::string &to)
{
    return "Не удалось переименовать папку \"" + from + "\" в \"" + to + "\".";
}

// Makes a rename in the storage folder durable before later steps that rely
// on it; the storage is open as a path only, which cannot be synced itself.
void SyncStorage(int storage)
{
    const int fd = ::openat(storage, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool Later(const timespec &a, const timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The steps of a change. On a replay, a rename found already made counts as
// made, and a file changed since the journal was written (a save on a later
// run, or one synced in) is kept unless it already holds the journal's
// content. Write failures go to failures when given (index and text), else
// the first one is thrown after all the writes.
void Apply(int storage, const std::string &storagePath, const TStoreChange &change, bool replay,
           std::vector<std::pair<std::size_t, std::string>> *failures = nullptr,
           const timespec *journalTime = nullptr)
{
    // A save cut short before its rename changed nothing yet; when its card
    // was saved again since, the user went on from the older state.
    struct stat st;
    if (journalTime && !change.RenameFrom.empty() && IsCardFolder(storage, change.RenameFrom.c_str()) &&
        ::fstatat(storage, (change.RenameFrom + "/person.ini").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        Later(st.st_mtim, *journalTime))
        throw TStoreError("Карточка \"" + storagePath + "/" + change.RenameFrom + "\" изменена после прерванного "
                          "сохранения; она оставлена как есть.");
    if (!change.RenameFrom.empty() && !RenameCardFolderAt(storage, change.RenameFrom, change.RenameTo)) {
        const bool made = replay && !IsCardFolder(storage, change.RenameFrom.c_str()) &&
                          IsCardFolder(storage, change.RenameTo.c_str());
        if (!made)
            throw TStoreError(RenameFailureText(change.RenameFrom, change.RenameTo));
    }
    if (!change.RenameFrom.empty() || !change.GoneFolder.empty())
        SyncStorage(storage);
    // A card that cannot be written does not stop the others: each write
    // stands on its own, and the first failure is reported at the end.
    std::exception_ptr failure;
    for (std::size_t i = 0; i < change.Writes.size(); ++i) {
        const TFileWrite &w = change.Writes[i];
        if (!IsCardIdentifier(w.Folder) || w.Folder.empty() || !IsCardFileName(w.FileName))
            continue;
        try {
            const std::string path = storagePath + "/" + w.Folder + "/" + w.FileName;
            struct stat written;
            if (journalTime &&
                ::fstatat(storage, (w.Folder + "/" + w.FileName).c_str(), &written, AT_SYMLINK_NOFOLLOW) == 0 &&
                Later(written.st_mtim, *journalTime)) {
                std::string buffer;
                std::string_view text;
                if (ReadWholeFile(path, buffer, text, storage, storagePath.size() + 1) == TReadResult::Read &&
                    text != w.Content)
                    throw TStoreError("Файл \"" + path + "\" изменён после прерванного сохранения; его новая версия "
                                      "оставлена как есть.");
                continue;  // already written by the save itself
            }
            WriteCardFile(storage, w.Folder, w.FileName, w.Content, path);
        } catch (const TStoreError &error) {
            if (failures)
                failures->emplace_back(i, error.what());
            else if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void RemoveJournal(const std::string &path)
{
    ::unlink(path.c_str());
    const int dir = ::open(JournalFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Changes of this process under way: their journals are not left behind.
std::atomic<int> commitsUnderWay{0};

bool ProcessRuns(long pid)
{
    return pid > 0 && pid <= INT_MAX && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH);
}

}  // namespace

std::string JournalFolder() { return OptionsFolder() + "journal/"; }

namespace {

// CommitChange with the caller's step between the journal and the first
// change; false (nothing changed) when the step says no.
bool Commit(const std::string &storagePath, const TStoreChange &change, const std::function<bool()> *step,
            std::vector<std::pair<std::size_t, std::string>> *failures)
{
    if (change.Empty() && !step)
        return true;
    const TFolder storage(OpenStorageFolder(storagePath));
    if (storage.Fd < 0)
        throw TStoreError(WriteFailureText(storagePath, errno));
    // The step may ask the user; a window opening meanwhile must not take
    // this change's journal for one left behind.
    struct TUnderWay {
        TUnderWay() { ++commitsUnderWay; }
        ~TUnderWay() { --commitsUnderWay; }
    } underWay;
    // One file is replaced atomically by itself; only more steps need the journal.
    const bool journaled = !change.RenameFrom.empty() || change.Writes.size() > 1 ||
                           (!change.GoneFolder.empty() && !change.Writes.empty());
    std::string journal;
    if (journaled) {
        const std::string canonical = CanonicalStorage(storagePath);
        std::error_code ignored;  // a folder that cannot be made shows as the write's own error
        std::filesystem::create_directories(JournalFolder(), ignored);
        journal = JournalFolder() + JournalPrefix(canonical) + std::to_string(::getpid()) + ".journal";
        WriteFileAtomically(journal, EncodeJournal(canonical, change));
    }
    try {
        if (step && !(*step)()) {
            if (journaled)
                RemoveJournal(journal);
            return false;
        }
        Apply(storage.Fd, storagePath, change, false, failures);
    } catch (...) {
        if (journaled)
            RemoveJournal(journal);
        throw;
    }
    if (journaled)
        RemoveJournal(journal);
    return true;
}

}  // namespace

void CommitChange(const std::string &storagePath, const TStoreChange &change)
{
    Commit(storagePath, change, nullptr, nullptr);
}

void ReplayJournal(const std::string &storagePath)
{
    const std::string canonical = CanonicalStorage(storagePath);
    const std::string prefix = JournalPrefix(canonical);
    const std::string folder = JournalFolder();
    const TFolder journals(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (journals.Fd < 0)
        return;
    RemoveLeftoverTemporaries(journals.Fd, prefix);

    std::vector<std::string> names;
    if (DIR *dir = ::fdopendir(::dup(journals.Fd))) {
        while (dirent *entry = ::readdir(dir)) {
            std::string_view name = entry->d_name;
            if (!name.starts_with(prefix) || !name.ends_with(".journal"))
                continue;
            const std::string_view pid = name.substr(prefix.size(), name.size() - prefix.size() - 8);
            if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string_view::npos)
                continue;
            // Another running copy of the program is in the middle of its save.
            const long number = std::stol(std::string(pid));
            if (number == ::getpid() ? commitsUnderWay > 0 : ProcessRuns(number))
                continue;
            names.emplace_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());

    std::exception_ptr failure;
    for (const std::string &name : names) {
        const std::string path = folder + name;
        try {
            std::string buffer, storage;
            std::string_view text;
            TStoreChange change;
            struct stat written;
            if (::stat(path.c_str(), &written) != 0 || ReadWholeFile(path, buffer, text) != TReadResult::Read)
                continue;
            if (!DecodeJournal(text, storage, change) || storage != canonical)
                throw TStoreError("Журнал прерванного сохранения \"" + path + "\" повреждён, он не применён.");
            const TFolder storageFolder(OpenStorageFolder(storagePath));
            if (storageFolder.Fd < 0)
                continue;  // the storage folder is not there: the journal waits for it
            // A removal killed before its card's folder went never happened.
            struct stat st;
            const bool removalUndone = !change.GoneFolder.empty() &&
                                       ::fstatat(storageFolder.Fd, change.GoneFolder.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (!removalUndone)
                Apply(storageFolder.Fd, storagePath, change, true, nullptr, &written.st_mtim);
        } catch (const TStoreError &) {
            if (!failure)
                failure = std::current_exception();
        }
        RemoveJournal(path);
    }
    if (failure)
        std::rethrow_exception(failure);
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
            change.Writes.push_back(TFileWrite{c.Folder, "person.ini", PersonFileText(c.OldText, c.Record)});
    return change;
}

void TCardChanges::AppendLostCharacters(std::string &out) const
{
    for (const TCard &c : cards_)
        if (c.Exists && c.Written)
            ::AppendLostCharacters(out, c.Record);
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
            plan.Change.Writes.push_back(TFileWrite{newFolder, std::string(CardDetailsFileName), std::move(content)});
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
                plan.Change.Writes.push_back(TFileWrite{folder, std::string(CardDetailsFileName), CardDetailsText(theirs)});
        } catch (const TStoreError &failure) {
            plan.Failures.emplace_back(failure.what());
        }
    }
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

    // The card itself is written last, over whatever the links would do to it.
    TCardChanges cards(storagePath);
    cards.Skip(oldFolder);
    cards.Skip(newFolder);
    UpdateRelatedCards(cards, old, plan.Saved, renamed);
    for (TFileWrite &w : cards.Change().Writes)
        plan.Change.Writes.push_back(std::move(w));
    plan.Failures = std::move(cards.Failures);

    std::string buffer;
    std::string_view text;
    ReadWholeFile(storagePath + "/" + oldFolder + "/person.ini", buffer, text, storage.Fd, storagePath.size() + 1);
    plan.Change.Writes.push_back(TFileWrite{newFolder, "person.ini", PersonFileText(text, plan.Saved)});
    if (biography)
        plan.Change.Writes.push_back(TFileWrite{newFolder, "biography.txt", *biography});
    if (details || renamed)
        PlanDetailsWrites(plan, storagePath, storage.Fd, old, oldFolder, newFolder, details);

    AppendLostCharacters(plan.LostCharacters, plan.Saved);
    cards.AppendLostCharacters(plan.LostCharacters);
    return plan;
}

// ---------------------------------------------------------------------------
// Removing a card
// ---------------------------------------------------------------------------

std::optional<std::vector<TRemovalFailure>> RemoveCard(const std::string &storagePath, const std::string &removedId,
                                                       const std::function<bool()> &takeAway)
{
    TCardRemovalChanges changes = CardRemovalChanges(storagePath, removedId);
    std::vector<TRemovalFailure> failures = std::move(changes.Unread);
    TStoreChange change;
    {
        const TFolder storage(OpenStorageFolder(storagePath));
        if (storage.Fd < 0 || !CardFolderName(storage.Fd, removedId, change.GoneFolder))
            change.GoneFolder = removedId;
    }
    std::vector<const TPersonRecord *> written;  // the relative of each write
    for (const TPersonRecord &relative : changes.Relatives) {
        try {
            change.Writes.push_back(PlanPersonWrite(storagePath, relative.Identifier, relative));
            written.push_back(&relative);
        } catch (const TStoreError &failure) {
            failures.push_back({relative.Identifier, PersonDisplayText(relative), failure.what()});
        }
    }
    std::vector<std::pair<std::size_t, std::string>> writeFailures;
    if (!Commit(storagePath, change, &takeAway, &writeFailures))
        return std::nullopt;
    for (const auto &[index, text] : writeFailures)
        failures.push_back({written[index]->Identifier, PersonDisplayText(*written[index]), text});
    return failures;
}
