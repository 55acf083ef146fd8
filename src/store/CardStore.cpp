#include "store/CardStore.h"

#include "store/CardDate.h"
#include "store/Ascii.h"
#include "store/CardFolders.h"
#include "store/Clock.h"
#include "store/FileIO.h"
#include "store/ListText.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <thread>
#include <tuple>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/IniDocument.h"
#include "store/CardFolderRead.h"
#include "store/DateValue.h"
#include "store/FaultInjection.h"
#include "store/StoreInternal.h"

using namespace store_detail;

void NewPersonRecord(TPersonRecord &record)
{
    record = TPersonRecord{};
    record.Identifier = NewCardIdentifier();
}

std::string NewCardIdentifier()
{
    return CardIdentifierAt(ClockSeconds());
}

std::string CardIdentifierAt(std::int64_t seconds)
{
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%y%m%d-%H%M%S", &local);
    return std::string(text, n);
}

bool IsCardIdentifier(std::string_view identifier)
{
    // NAME_MAX: a longer name can be no folder (a hostile link of 300 bytes
    // would otherwise fail every read with "name too long").
    return identifier != "." && identifier != ".." && identifier.find('/') == std::string_view::npos &&
           identifier.find('\0') == std::string_view::npos && (identifier.size() <= 255 || Trim(identifier).empty());
}

namespace {

// A name made only of blanks names its own folder when one exists (a row of
// the card list is such a folder, and must never act on another card); the
// mapping to "default_card" is for links read from files.
bool OwnBlankFolder(int storage, std::string_view identifier)
{
    if (identifier.empty() || identifier.size() > 255)
        return false;
    struct stat st;
    return ::fstatat(storage, std::string(identifier).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Appends the card folder's path; false (nothing appended) when the
// identifier names no card.
bool AppendCardFolder(std::string &path, const std::string &storagePath, const std::string &identifier)
{
    if (!IsCardIdentifier(identifier))
        return false;
    path += storagePath;
    path += '/';
    if (Trim(identifier).empty()) {
        const int storage = OpenStorageFolder(storagePath);
        const bool own = storage >= 0 && OwnBlankFolder(storage, identifier);
        if (storage >= 0)
            ::close(storage);
        path += own ? std::string_view(identifier) : std::string_view("default_card");
    } else {
        path += identifier;
    }
    return true;
}

}  // namespace

namespace store_detail {

bool CardFolderName(int storage, std::string_view identifier, std::string &name)
{
    if (!IsCardIdentifier(identifier))
        return false;
    if (Trim(identifier).empty() && !OwnBlankFolder(storage, identifier))
        name = "default_card";
    else
        name.assign(identifier);
    return true;
}

}  // namespace store_detail

namespace {

}  // namespace

std::string CardFolderPath(const std::string &storagePath, const std::string &identifier)
{
    std::string path;
    path.reserve(storagePath.size() + identifier.size() + 24);
    AppendCardFolder(path, storagePath, identifier);
    return path;
}

std::string PersonFilePath(const std::string &storagePath, const std::string &identifier)
{
    std::string path = CardFolderPath(storagePath, identifier);
    if (!path.empty())
        path += "/person.ini";
    return path;
}

std::string DocumentsFolderPath(const std::string &storagePath, const std::string &identifier)
{
    std::string path = CardFolderPath(storagePath, identifier);
    if (!path.empty())
        path += "/documents";
    return path;
}

// ---------------------------------------------------------------------------
// Reading a card
// ---------------------------------------------------------------------------

namespace {

enum TMainKey { kName, kSurname, kPatronymic, kUseBirthday, kBirthday, kUseObit, kObit, kSex, kComment,
                kMother, kFather, kBirthdayDate, kObitDate, kMainKeyCount };

constexpr std::string_view MainKeys[kMainKeyCount] = {"Name", "Surname", "Patronymic", "UseBirthday",
                                                      "Birthday", "UseObit", "Obit", "Sex",
                                                      "Comment", "Mother", "Father", "BirthdayDate",
                                                      "ObitDate"};

struct TListEntry {
    std::uint32_t Index;
    std::uint32_t Order;  // position in the file: the first of equal keys wins
    std::string_view Value;
};

// "Child12" with prefix "Child" gives 12; keys with a sign, leading zeros or
// too many digits are no list keys (the writer never makes them).
bool ListIndex(std::string_view key, std::string_view prefix, std::uint32_t &index)
{
    if (!StartsWithNoCase(key, prefix))
        return false;
    const std::string_view digits = key.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == '0'))
        return false;
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    index = value;
    return true;
}

// A value as UTF-8: converted from Windows-1251, or taken as it is from a
// file that declares itself UTF-8 by its byte order mark.
void AppendValue(std::string &field, std::string_view value, bool utf8)
{
    if (utf8)
        field += value;
    else
        AppendCp1251AsUtf8(field, value);
}

// The list entries the last read on this thread left out, and whether reads
// on it take every entry (RenumberLists).
thread_local std::size_t leftOut = 0;
thread_local bool wholeLists = false;

void AssignList(std::string &field, std::vector<TListEntry> &entries, bool utf8)
{
    field.clear();
    std::sort(entries.begin(), entries.end(), [](const TListEntry &a, const TListEntry &b) {
        return a.Index != b.Index ? a.Index < b.Index : a.Order < b.Order;
    });
    std::uint32_t expected = 0;
    bool ended = false;
    for (const TListEntry &e : entries) {
        if (!wholeLists) {
            // A later duplicate of a key already taken; the list ends at its
            // first missing or empty key.
            if (!ended && e.Index >= expected && (e.Index > expected || e.Value.empty()))
                ended = true;
            if (ended || e.Index < expected) {
                leftOut += !e.Value.empty();
                continue;
            }
        } else if (e.Value.empty()) {
            continue;
        }
        AppendValue(field, e.Value, utf8);
        field += "\r\n";
        ++expected;
    }
}

void AssignText(std::string &field, std::string_view value, bool utf8)
{
    field.clear();
    AppendValue(field, value, utf8);
}

// A date's text form: mostly absent, and made of ASCII but for its wording.
// One whose first date is not the card date was left by a program that changed
// the date without knowing it: it says nothing any more, and a save drops it.
void AssignDateText(std::string &field, std::string_view cardDate, std::string_view value, bool utf8)
{
    field.clear();
    if (!value.empty())
        if (std::string text = DateTextFromIni(value, utf8); KeepsCardDate(cardDate, text))
            field = std::move(text);
}

bool Flag(bool found, std::string_view value)
{
    return !found || value.empty() || value.front() == '1';
}

std::int32_t ParseSex(std::string_view value)
{
    if (value.size() > 1 && value.front() == '+' && value[1] != '-')
        value.remove_prefix(1);
    std::int32_t sex = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), sex);
    if (error != std::errc() || end != value.data() + value.size())
        return 0;
    return sex;
}

// Reads the card file at path (opened as ReadWholeFile does with storage and
// relative) into every field of record; folderName (the card folder's name)
// becomes the identifier.
void ReadPerson(const std::string &path, int storage, std::size_t relative, std::string_view folderName,
                TPersonRecord &record, TPersonFields fields)
{
    // Reused between calls: start-up reads every card, and fresh buffers per
    // card would cost allocations each time.
    thread_local std::string buffer;

    std::string_view text;
    TReadResult result = TReadResult::NoFolder;
    if (!path.empty())
        result = ReadWholeFile(path, buffer, text, storage, relative);
    if (result == TReadResult::NoFile) {
        const std::string folder(ParentPath(path));
        if (storage == AT_FDCWD ? !IsDirectory(folder) : !IsCardFolder(storage, folder.c_str() + relative))
            result = TReadResult::NoFolder;
    }
    if (result == TReadResult::NoFolder) {
        NewPersonRecord(record);
        return;
    }
    // A missing file leaves text empty: the defaults under the folder's name.
    record.Identifier.assign(folderName);
    ParsePersonText(text, record, fields);
}

}  // namespace

void store_detail::ParsePersonText(std::string_view text, TPersonRecord &record, TPersonFields fields)
{
    thread_local std::vector<TListEntry> spouses, children;
    leftOut = 0;
    const bool all = fields != TPersonFields::Shown;
    const bool utf8 = text.starts_with(Utf8ByteOrderMark);
    std::string_view values[kMainKeyCount];
    bool found[kMainKeyCount] = {};
    spouses.clear();
    children.clear();
    enum { kOther, kMain, kSpouses, kChildren } current = kOther;
    bool seenMain = false, seenSpouses = false, seenChildren = false;
    std::uint32_t order = 0;

    // Only the first section of each name counts, and in it the first key of
    // each name, the same as the document's lookups.
    ScanIniText(text, [&](TIniLineKind kind, std::string_view key, std::string_view value) {
        if (kind == TIniLineKind::Section) {
            // Past the first [Main] nothing can change a shown field.
            if (current == kMain && !all)
                return false;
            current = kOther;
            if (!seenMain && EqualsNoCase(key, "Main")) {
                seenMain = true;
                current = kMain;
            } else if (all && !seenSpouses && EqualsNoCase(key, "Spouses")) {
                seenSpouses = true;
                current = kSpouses;
            } else if (all && !seenChildren && EqualsNoCase(key, "Children")) {
                seenChildren = true;
                current = kChildren;
            }
            return true;
        }
        if (kind != TIniLineKind::Value || current == kOther)
            return true;
        std::uint32_t index;
        if (current == kMain) {
            for (int k = 0; k < kMainKeyCount; ++k)
                if (!found[k] && EqualsNoCase(key, MainKeys[k])) {
                    found[k] = true;
                    values[k] = value;
                    break;
                }
        } else if (current == kSpouses) {
            if (ListIndex(key, "Spouse", index))
                spouses.push_back(TListEntry{index, order++, value});
        } else if (ListIndex(key, "Child", index)) {
            children.push_back(TListEntry{index, order++, value});
        }
        return true;
    });

    AssignText(record.Name, values[kName], utf8);
    AssignText(record.Surname, values[kSurname], utf8);
    AssignText(record.Patronymic, values[kPatronymic], utf8);
    // Cut to ten characters and then stripped, as the file would strip a
    // blank the cut leaves at the end: read, write and read give one date.
    record.Birthday.assign(Flag(found[kUseBirthday], values[kUseBirthday]) && found[kBirthday]
                               ? Trim(values[kBirthday].substr(0, 10))
                               : UnknownCardDate);
    record.Obit.assign(Flag(found[kUseObit], values[kUseObit]) && found[kObit] ? Trim(values[kObit].substr(0, 10))
                                                                              : UnknownCardDate);
    record.Sex = ParseSex(values[kSex]);
    AssignDateText(record.BirthdayDate, record.Birthday, values[kBirthdayDate], utf8);
    AssignDateText(record.ObitDate, record.Obit, values[kObitDate], utf8);
    if (all) {
        if (fields == TPersonFields::All)
            AssignText(record.Comment, values[kComment], utf8);
        else
            record.Comment.clear();
        AssignText(record.Mother, values[kMother], utf8);
        AssignText(record.Father, values[kFather], utf8);
    } else {
        record.Comment.clear();
        record.Mother.clear();
        record.Father.clear();
    }
    // Without all fields the lists were not collected: both come out empty.
    AssignList(record.Spouses, spouses, utf8);
    AssignList(record.Children, children, utf8);
}

std::size_t ListEntriesLeftOut()
{
    return leftOut;
}

TPersonRecord LoadPersonWithWholeLists(const std::string &identifier, const std::string &storagePath)
{
    wholeLists = true;
    try {
        TPersonRecord record = LoadPerson(identifier, storagePath);
        wholeLists = false;
        return record;
    } catch (...) {
        wholeLists = false;
        throw;
    }
}

TPersonRecord ReadPersonFile(const std::string &personFilePath)
{
    TPersonRecord record;
    ReadPerson(personFilePath, AT_FDCWD, 0, LastComponent(ParentPath(personFilePath)), record, TPersonFields::All);
    return record;
}

void WritePersonFile(const std::string &personFilePath, const TPersonRecord &record)
{
    if (personFilePath.empty() || !IsDirectory(std::string(ParentPath(personFilePath))))
        return;
    std::string buffer;
    std::string_view text;
    ReadWholeFile(personFilePath, buffer, text);
    WriteFileAtomically(personFilePath, PersonFileText(text, record));
}

std::string NewPersonFileText(const TPersonRecord &record)
{
    return PersonFileText({}, record);
}

std::string PersonFileText(std::string_view oldText, const TPersonRecord &record)
{
    TIniDocument ini(oldText);
    WriteIniText(ini, "Main", "Name", record.Name);
    WriteIniText(ini, "Main", "Surname", record.Surname);
    WriteIniText(ini, "Main", "Patronymic", record.Patronymic);
    ini.DeleteKey("Main", "UseBirthday");
    ini.WriteString("Main", "Birthday", std::string_view(record.Birthday).substr(0, 10));
    ini.DeleteKey("Main", "UseObit");
    ini.WriteString("Main", "Obit", std::string_view(record.Obit).substr(0, 10));
    ini.WriteString("Main", "Sex", std::to_string(record.Sex));
    WriteIniText(ini, "Main", "Comment", record.Comment);
    WriteIniText(ini, "Main", "Mother", record.Mother);
    WriteIniText(ini, "Main", "Father", record.Father);
    for (const auto &[key, text] : {std::pair{"BirthdayDate", &record.BirthdayDate}, {"ObitDate", &record.ObitDate}})
        if (text->empty())
            ini.DeleteKey("Main", key);
        else
            ini.WriteString("Main", key, DateTextToIni(*text));
    WriteIniList(ini, "Spouses", "Spouse", record.Spouses);
    WriteIniList(ini, "Children", "Child", record.Children);
    return ini.Text();
}

std::string PersonLinksText(std::string_view oldText, const TPersonRecord &record)
{
    // A file another program wrote in UTF-8 stays UTF-8: its other values may
    // hold characters Windows-1251 lacks.
    const bool utf8 = oldText.starts_with(Utf8ByteOrderMark);
    TIniDocument ini(oldText);
    for (const auto &[key, value] : {std::pair{"Mother", &record.Mother}, std::pair{"Father", &record.Father}}) {
        if (value->empty() && !ini.Find("Main", key))
            continue;  // no key is added for no link
        if (utf8)
            ini.WriteString("Main", key, *value);
        else
            WriteIniText(ini, "Main", key, *value);
    }
    for (const auto &[section, prefix, list] : {std::tuple{"Spouses", "Spouse", &record.Spouses},
                                                 std::tuple{"Children", "Child", &record.Children}}) {
        if (!utf8) {
            WriteIniList(ini, section, prefix, *list);
            continue;
        }
        ini.EraseSection(section);
        unsigned index = 0;
        for (const std::string &entry : SplitList(*list))
            if (!Trim(entry).empty())
                ini.WriteString(section, prefix + std::to_string(index++), entry);
    }
    return utf8 ? std::string(Utf8ByteOrderMark) + ini.Text() : ini.Text();
}

TPersonRecord LoadPerson(const std::string &identifier, const std::string &storagePath)
{
    TPersonRecord record;
    LoadPerson(identifier, storagePath, record);
    return record;
}

namespace {

// LoadPerson, with the card file opened from storage (a descriptor of the
// storage folder, or AT_FDCWD for the whole path).
void LoadCard(const std::string &identifier, const std::string &storagePath, int storage, TPersonRecord &record,
              TPersonFields fields)
{
    // The path is built in a reused buffer: start-up loads every card. The
    // folder's name is taken from the path, not from identifier, which may be
    // the record's own field.
    constexpr std::string_view fileName = "/person.ini";
    thread_local std::string path;
    path.clear();
    std::string_view folderName;
    if (AppendCardFolder(path, storagePath, identifier)) {
        path += fileName;
        folderName = std::string_view(path).substr(storagePath.size() + 1,
                                                   path.size() - storagePath.size() - 1 - fileName.size());
    }
    ReadPerson(path, storage, storage == AT_FDCWD ? 0 : storagePath.size() + 1, folderName, record, fields);
}

}  // namespace

namespace {

// The storage folder opened as OpenStorageFolder opens it.
struct TStorageFolder : TOwnedFd {
    explicit TStorageFolder(const std::string &path) : TOwnedFd(OpenStorageFolder(path)) {}
};

}  // namespace

void LoadPerson(const std::string &identifier, const std::string &storagePath, TPersonRecord &record,
                TPersonFields fields)
{
    // From the opened storage folder, so that a card folder leading out of it
    // is read as a missing card.
    const TStorageFolder storage(storagePath);
    LoadCard(identifier, storagePath, storage.Fd() >= 0 ? storage.Fd() : AT_FDCWD, record, fields);
}

TCardReader::TCardReader(const std::string &storagePath)
    : storagePath_(storagePath),
      // O_PATH: finding files from a folder needs no right to list it.
      folder_(::open(storagePath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))
{
}

TCardReader::~TCardReader()
{
    if (folder_ >= 0)
        ::close(folder_);
}

void TCardReader::Load(const std::string &identifier, TPersonRecord &record, TPersonFields fields) const
{
    // A storage folder that cannot be opened: each card by its whole path, as
    // LoadPerson does, with the same outcome.
    LoadCard(identifier, storagePath_, folder_ >= 0 ? folder_ : AT_FDCWD, record, fields);
}

void SavePerson(const std::string &storagePath, const TPersonRecord &record)
{
    // The record is written whole; the plan is made again only when the file
    // changed between reading it and writing it.
    for (int attempt = 1;; ++attempt) {
        TStoreChange change;
        change.Writes.push_back(PlanPersonWrite(storagePath, record.Identifier, record));
        try {
            CommitChange(storagePath, change);
            return;
        } catch (const TCardChangedError &) {
            if (attempt == ChangedCardAttempts)
                throw;
        }
    }
}

// ---------------------------------------------------------------------------
// Card folders
// ---------------------------------------------------------------------------

bool IsTrashFolderName(std::string_view name)
{
    if (name == ".Trash")
        return true;
    if (!name.starts_with(".Trash-") || name.size() == 7)
        return false;
    name.remove_prefix(7);
    return name.find_first_not_of("0123456789") == std::string_view::npos;
}

std::vector<std::string> ListCardFolders(const std::string &storagePath)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(storagePath.c_str());
    if (!dir)
        return names;
    while (dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || IsTrashFolderName(name))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // A link to a folder shows in a file browser as a folder, so it is a
        // card too, unless it leads out of the storage folder: nothing there
        // is the program's to write.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
            isFolder = IsCardFolder(::dirfd(dir), entry->d_name);
        if (isFolder)
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

bool CreateCardFolder(const std::string &storagePath, const std::string &identifier)
{
    const TStorageFolder storage(storagePath);
    std::string name;
    return storage.Fd() >= 0 && CardFolderName(storage.Fd(), identifier, name) && !FaultHere() && ::mkdirat(storage.Fd(), name.c_str(), 0777) == 0;
}

namespace store_detail {

bool RenameCardFolderAt(int storage, const std::string &from, const std::string &to)
{
    if (!IsCardFolder(storage, from.c_str()) || FaultHere())
        return false;
    if (::renameat2(storage, from.c_str(), storage, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot refuse to replace: look first. (Another program
    // could still slip in between; nothing better exists without the flag.)
    struct stat st;
    if (::fstatat(storage, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return false;
    return ::renameat(storage, from.c_str(), storage, to.c_str()) == 0;
}

}  // namespace store_detail

bool RenameCardFolder(const std::string &storagePath, const std::string &oldId, const std::string &newId)
{
    const TStorageFolder storage(storagePath);
    std::string from, to;
    return storage.Fd() >= 0 && CardFolderName(storage.Fd(), oldId, from) && CardFolderName(storage.Fd(), newId, to) &&
           RenameCardFolderAt(storage.Fd(), from, to);
}
