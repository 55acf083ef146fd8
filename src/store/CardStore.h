// The card store: every person is a folder inside one storage folder, holding
// person.ini (Windows-1251 values, CR LF), an optional biography, photo and
// documents. Plain value records and free functions; no Qt, no state kept
// between calls: every read parses the file afresh, every write replaces it
// atomically.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

// A file-system failure the user has to hear about (a card file that cannot be
// read or written, a full disk). what() is a complete Russian sentence naming
// the file; the application shows it in a message box and goes on.
class TStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why a file operation failed, in Russian words ("на диске нет места").
std::string ErrorReason(int error);

// ---------------------------------------------------------------------------
// Person record and card folder
// ---------------------------------------------------------------------------

// A card date: DD.MM.YYYY, zeros for unknown parts, at most 10 characters.
using TCardDate = std::string;

inline constexpr std::string_view UnknownCardDate = "00.00.0000";

struct TPersonRecord {
    std::string Identifier;  // the card folder's name inside the storage folder
    std::string Name;        // names values: variants as comma text, earliest first
    std::string Surname;
    std::string Patronymic;
    TCardDate Birthday{UnknownCardDate};
    TCardDate Obit{UnknownCardDate};
    std::int32_t Sex = 0;  // 0 not stated, 1 male, 2 female; other values are kept as read
    std::string Comment;
    std::string Mother;    // identifiers, empty for none
    std::string Father;
    std::string Spouses;   // one identifier per line, each line ended by CR LF
    std::string Children;

    bool operator==(const TPersonRecord &) const = default;
};

// Makes the record a blank card with a fresh identifier from the clock.
void NewPersonRecord(TPersonRecord &record);
// The local date and time as "yymmdd-hhmmss".
std::string NewCardIdentifier();

// True when the identifier can name a card folder: not "." or "..", and no "/"
// and no NUL byte in it. Identifiers come from card files written by anyone;
// one that is not a single folder name names no card, so nothing is ever read
// or written outside the storage folder because of what a card file says.
// (The empty and the all-blank identifier are valid: they map to "default_card".)
bool IsCardIdentifier(std::string_view identifier);

// storage + "/" + identifier; "default_card" for an identifier that is empty or
// made only of characters with codes up to 32. The empty string when the
// identifier is not a valid card identifier (see IsCardIdentifier): every file
// operation on the empty path fails, so such a link reads as a missing card.
std::string CardFolderPath(const std::string &storagePath, const std::string &identifier);
// CardFolderPath + "/person.ini" (empty when CardFolderPath is empty).
std::string PersonFilePath(const std::string &storagePath, const std::string &identifier);
// CardFolderPath + "/documents" (empty when CardFolderPath is empty).
std::string DocumentsFolderPath(const std::string &storagePath, const std::string &identifier);

// Reads a person.ini. A missing card folder gives a blank record with a fresh
// identifier; a missing file gives the defaults with the folder's name as the
// identifier. Throws TStoreError when the file exists but cannot be read.
TPersonRecord ReadPersonFile(const std::string &personFilePath);
// Writes the record into an existing card folder's person.ini, keeping every
// section, key and comment the program does not know. Does nothing when the
// folder does not exist. Atomic: a failed write leaves the old file whole and
// throws TStoreError.
void WritePersonFile(const std::string &personFilePath, const TPersonRecord &record);

// The text of a person.ini holding the record, made from the file's old
// text (every section, key and comment the program does not know is kept).
std::string PersonFileText(std::string_view oldText, const TPersonRecord &record);
// The text WritePersonFile writes into a card folder that has no person.ini
// yet (an import writes thousands of new cards this way, without a flush each).
std::string NewPersonFileText(const TPersonRecord &record);

// ReadPersonFile(PersonFilePath(storage, identifier)). Identifier first.
TPersonRecord LoadPerson(const std::string &identifier, const std::string &storagePath);

// WritePersonFile(PersonFilePath(storage, record.Identifier), record). Storage first.
void SavePerson(const std::string &storagePath, const TPersonRecord &record);

// Which fields a read fills in.
enum class TPersonFields {
    All,
    // What a list of cards shows: the identifier, the names, the dates and the
    // sex. The comment and the links are left empty, unread and unconverted.
    Shown,
    // Every field but the comment, which is left empty: what a reader of the
    // links needs, without converting the longest text of the card.
    AllButComment,
};

// LoadPerson into an existing record, setting every field. Its strings keep
// their capacity, so a loop that reads many cards into one record allocates
// nothing for it. The identifier may be the record's own.
void LoadPerson(const std::string &identifier, const std::string &storagePath, TPersonRecord &record,
                TPersonFields fields = TPersonFields::All);

// For reading many cards of one storage folder: the folder is opened once and
// every card file is found from it, which spares the system walking the
// storage folder's path again for each card. Load gives what LoadPerson gives
// (records, blank cards, errors and their texts). Several threads may load
// through one reader at once.
class TCardReader {
public:
    explicit TCardReader(const std::string &storagePath);
    ~TCardReader();
    TCardReader(const TCardReader &) = delete;
    TCardReader &operator=(const TCardReader &) = delete;

    void Load(const std::string &identifier, TPersonRecord &record, TPersonFields fields = TPersonFields::All) const;

private:
    std::string storagePath_;
    int folder_;  // -1 when the folder could not be opened
};

// The threads worth reading that many cards on at once (through one
// TCardReader): one per processor the program may run on, fewer for short
// lists, since starting a thread costs about as much as reading a few dozen cards.
unsigned CardReaderThreads(std::size_t cardCount);

// List texts (Spouses, Children): entries separated by CR LF, LF or CR; a final
// line break adds no entry. SplitLines keeps empty entries (as the editor's
// comparison of lists needs); SplitList drops them (a stored list has none).
std::vector<std::string> SplitLines(std::string_view text);
// Gives each entry of a list text to each(entry) as SplitList has them, as a
// view into text (for readers of many cards, which want no string of each).
template <typename TEach>
void ForEachListEntry(std::string_view text, TEach &&each)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        if (end > pos)
            each(text.substr(pos, end - pos));
        if (end < text.size())
            end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        pos = end;
    }
}
std::vector<std::string> SplitList(std::string_view text);
// Each entry followed by CR LF.
std::string JoinList(const std::vector<std::string> &entries);

// ---------------------------------------------------------------------------
// Code page of person.ini values
// ---------------------------------------------------------------------------

// Windows-1251 bytes to UTF-8 (every byte maps to a character, so the round
// trip of any byte string through ToUtf8/FromUtf8 is exact).
std::string Cp1251ToUtf8(std::string_view bytes);
// UTF-8 to Windows-1251; an invalid UTF-8 sequence and a character the code
// page cannot hold both become "?".
std::string Utf8ToCp1251(std::string_view text);

// ---------------------------------------------------------------------------
// Storage folder and options
// ---------------------------------------------------------------------------

struct TOptions {
    std::string Path;  // the storage folder; empty for the default one
    bool AutoRename = false;
    std::string Template{"%SN %N %P %B %O"};
};

inline constexpr std::string_view DefaultTemplate = "%SN %N %P %B %O";

// The process-wide options.
extern TOptions Options;

// $XDG_DATA_HOME (else $HOME/.local/share) + "/kinlore/", always ending in "/";
// each counts only when set and absolute, and without either the folder of the
// executable is used.
std::string OptionsFolder();
// Path when not empty, else OptionsFolder() + "MyFamily".
std::string StorageRoot(const TOptions &options);
// The folder holding the running executable (from /proc/self/exe), ending in "/".
std::string ExecutableFolder();
// Reads OptionsFolder() + "options.ini" over the record; missing keys keep values.
void LoadOptions(TOptions &options);
// Writes the record into options.ini (atomically), creating the folders it needs.
void SaveOptions(const TOptions &options);
// Deletes a folder with everything in it; true when nothing exists at the path
// afterwards. Never follows a symbolic link out of the folder: a link is
// removed as a link.
bool RemoveFolderTree(const std::string &folderPath);

// The names of the folders directly inside the storage folder (hidden ones
// included, "." and ".." not), in the order the file system lists them; files
// are not cards. Empty when the folder cannot be listed.
std::vector<std::string> ListCardFolders(const std::string &storagePath);
// Creates the card folder (one level: the storage folder must exist). False
// when it cannot be made or a folder of that name already exists.
bool CreateCardFolder(const std::string &storagePath, const std::string &identifier);
// Renames a card folder inside the storage folder. False (nothing changed) when
// either identifier is not a single folder name, the source is missing, or the
// new name is taken by anything at all (an existing folder is never replaced,
// not even an empty one).
bool RenameCardFolder(const std::string &storagePath, const std::string &oldId, const std::string &newId);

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

// ---------------------------------------------------------------------------
// Links between cards
// ---------------------------------------------------------------------------

class TCardChanges;

// Each changes one field of the other card; each does nothing when the other
// identifier is empty, invalid or names no folder. The forms with a storage
// path read the card and write it back at once.
void AddChildLink(TCardChanges &cards, const std::string &parentId, const std::string &childId);
void RemoveChildLink(TCardChanges &cards, const std::string &parentId, const std::string &childId);
void SetParentLink(TCardChanges &cards, const std::string &childId, const TPersonRecord &parent);
void ClearParentLink(TCardChanges &cards, const std::string &childId, const TPersonRecord &parent);
void SetSpouseLink(TCardChanges &cards, const std::string &spouseId, const std::string &ownId);
void ClearSpouseLink(TCardChanges &cards, const std::string &spouseId, const std::string &ownId);
void AddChildLink(const std::string &storagePath, const std::string &parentId, const std::string &childId);
void RemoveChildLink(const std::string &storagePath, const std::string &parentId, const std::string &childId);
void SetParentLink(const std::string &storagePath, const std::string &childId, const TPersonRecord &parent);
void ClearParentLink(const std::string &storagePath, const std::string &childId, const TPersonRecord &parent);
void SetSpouseLink(const std::string &storagePath, const std::string &spouseId, const std::string &ownId);
void ClearSpouseLink(const std::string &storagePath, const std::string &spouseId, const std::string &ownId);

// Identifiers equal when only the ASCII letters a to z are folded to A to Z.
bool SameIdentifier(std::string_view a, std::string_view b);
// True when two list texts differ in their entries (number, order or bytes);
// a final line break makes no difference.
bool ListsDiffer(std::string_view oldList, std::string_view newList);

// Brings the other side of every changed link up to date when the editor saves
// a card: old is the card as it was opened, edited the card as it will be
// saved (after any folder rename), folderRenamed whether the card folder now
// bears a new name. Writes only the related cards, in the fixed order father,
// mother, children, spouses; the caller then writes the edited card itself.
void UpdateRelatedCards(const std::string &storagePath, const TPersonRecord &old,
                        const TPersonRecord &edited, bool folderRenamed);
// The same changes made in cards (nothing written).
void UpdateRelatedCards(TCardChanges &cards, const TPersonRecord &old, const TPersonRecord &edited,
                        bool folderRenamed);

// ---------------------------------------------------------------------------
// Changes of several cards: all or nothing
// ---------------------------------------------------------------------------

// One file of a card folder replaced by new content.
struct TFileWrite {
    std::string Folder;    // the card folder's name inside the storage folder
    std::string FileName;  // "person.ini", "biography.txt"
    std::string Content;
};

// What one save does to the storage folder: at most one card folder renamed,
// then files replaced, in order. Folder names of the writes are the names
// after the rename.
struct TStoreChange {
    std::string RenameFrom, RenameTo;  // folder names; both empty for none
    std::vector<TFileWrite> Writes;
    // A removed card's folder: the writes (its relatives losing their links to
    // it) stand only once that folder is gone.
    std::string GoneFolder;

    bool Empty() const { return RenameFrom.empty() && Writes.empty(); }
};

// The write of a card's person.ini holding record, planned from the file as
// it is now in the folder the identifier names.
TFileWrite PlanPersonWrite(const std::string &storagePath, const std::string &identifier,
                           const TPersonRecord &record);

// Carries out a change. A change of more than one step is first written to a
// journal in the options folder (one per machine and storage folder, never
// inside the storage: a file-sync tool must not carry a half-done save to
// another machine), flushed to disk, and removed when every step is done; a
// program killed half-way leaves the journal, and ReplayJournal finishes the
// change. A file whose card folder is gone is skipped. Throws TStoreError
// when the rename fails (nothing is written then) or, after every other
// write was made, with the first write that failed.
void CommitChange(const std::string &storagePath, const TStoreChange &change);

// Finishes the changes a killed program left in the journal of this storage
// folder (call when the storage folder is opened, before anything is read).
// Throws TStoreError when one could not be finished; its journal is removed
// either way, so the text is shown once.
void ReplayJournal(const std::string &storagePath);

// The folder of the storage folder's journals: OptionsFolder() + "journal/".
std::string JournalFolder();

// The cards a save changes, each read once and changed in memory; Change()
// then gives the writes of the cards marked by Write.
// Identifiers that name no card folder (missing, invalid, leading outside
// the storage folder, or set aside by Skip) give nullptr, as do cards that
// cannot be read (their errors are kept in Failures).
class TCardChanges {
public:
    explicit TCardChanges(std::string storagePath);
    ~TCardChanges();
    TCardChanges(const TCardChanges &) = delete;
    TCardChanges &operator=(const TCardChanges &) = delete;

    const std::string &StoragePath() const { return storagePath_; }
    TPersonRecord *Find(const std::string &identifier);
    // The folder name is no card for Find (the card being saved, or a folder
    // the save renames away).
    void Skip(const std::string &folderName);
    // The card (a pointer Find gave) is to be written.
    void Write(const TPersonRecord *card);
    // The writes of the changed cards, in the order they were first found.
    TStoreChange Change() const;
    // AppendLostCharacters over the cards Change() writes.
    void AppendLostCharacters(std::string &out) const;

    std::vector<std::string> Failures;

private:
    struct TCard {
        std::string Folder;
        std::string OldText;
        TPersonRecord Read;
        TPersonRecord Record;
        bool Exists = false;
        bool Written = false;
    };
    std::string storagePath_;
    int storage_;
    std::deque<TCard> cards_;  // a deque: the records Find handed out stay where they are
    std::vector<std::string> skipped_;
};

// The characters of the record's texts that Windows-1251 cannot hold (each
// once, in the order met), appended to out; a save writes "?" for them.
void AppendLostCharacters(std::string &out, const TPersonRecord &record);

// The editor's save: old is the card as opened, edited the card as the
// window holds it (Identifier the wanted folder name), biography the new
// biography.txt text when it was edited.
struct TCardSavePlan {
    TStoreChange Change;
    TPersonRecord Saved;          // the card as it will be (Identifier: its folder)
    bool RenameRefused = false;   // the wanted folder name cannot be had: the card keeps its folder
    std::string LostCharacters;   // see AppendLostCharacters, over every card written
    std::vector<std::string> Failures;  // related cards that could not be read: not changed
};
TCardSavePlan PlanCardSave(const std::string &storagePath, const TPersonRecord &old, const TPersonRecord &edited,
                           const std::string *biography);
// A folder name that no link can hold: a control character would split the
// line a link is in, a character Windows-1251 lacks would be written as "?".
bool NoLinkCanHold(std::string_view identifier);

// ---------------------------------------------------------------------------
// Removing a card
// ---------------------------------------------------------------------------

// A relative's card that the removal of a card could not bring up to date.
struct TRemovalFailure {
    std::string Identifier;
    std::string Name;   // its display text, empty when it could not be read
    std::string Error;  // the store's message
};

// The links to a removed card, taken out of the cards that hold them.
struct TCardRemovalChanges {
    // Every other card of the storage whose Mother, Father, Spouses or Children
    // name the removed card, as it must be written: only the entries naming the
    // removed card are gone, everything else is as read.
    std::vector<TPersonRecord> Relatives;
    // Cards that could not be read, so it is not known whether they name it.
    std::vector<TRemovalFailure> Unread;
};

// Reads every card of the storage (the removed one's folder excepted) and
// works out the changes. An entry names the removed card when it equals its
// identifier, or differs only in the case of Latin letters and no other card
// folder bears it exactly. Writes nothing.
TCardRemovalChanges CardRemovalChanges(const std::string &storagePath, const std::string &removedId);
// Works out the changes and writes them, one card after the other; a card that
// cannot be written does not stop the others. Returns the cards left naming the
// removed one (could not be read or written).
std::vector<TRemovalFailure> RemoveCardLinks(const std::string &storagePath, const std::string &removedId);
// The whole removal, all or nothing: the relatives' changes are worked out and
// journaled, then takeAway takes the card's folder away (to the trash, or for
// good), then the relatives are written. When takeAway returns false or
// throws, nothing is written (nullopt, or the exception); a program killed
// after the folder went has the relatives finished by ReplayJournal. Returns
// the cards left naming the removed one, as RemoveCardLinks does.
std::optional<std::vector<TRemovalFailure>> RemoveCard(const std::string &storagePath, const std::string &removedId,
                                                       const std::function<bool()> &takeAway);

// ---------------------------------------------------------------------------
// The desktop's trash
// ---------------------------------------------------------------------------

enum class TTrashResult {
    Moved,    // the file or folder is in the trash and can be restored from there
    NoTrash,  // no trash can be found or made for it; nothing was changed
};

// Moves a file or folder into the desktop's trash by the freedesktop.org trash
// rules: the home trash ($XDG_DATA_HOME/Trash) for a path on the home trash's
// file system, otherwise $topdir/.Trash/$uid or $topdir/.Trash-$uid of the
// path's own file system; "files" and "info" are made when missing. The entry
// in "info" is written and flushed before the move, so the trash can always
// tell where the item came from. A name already in the trash gets a number;
// nothing in the trash is replaced. trashedPath, when given, receives where
// the item went. Throws TStoreError when the path is missing or the move fails
// (the item then stays where it was).
TTrashResult MoveToTrash(const std::string &path, std::string *trashedPath = nullptr);

// ---------------------------------------------------------------------------
// Display texts
// ---------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 3> SexNames{"Неизвестно", "Мужской", "Женский"};
// SexNames[sex] for 0 to 2; a value outside that range (hand-edited files) is
// shown as the number itself so that it is not mistaken for a known sex.
std::string SexName(std::int32_t sex);

// The text shown for an empty identifier.
inline constexpr std::string_view UnknownPersonText = "Не известно";

// "latest (earliest)" for a field with commas, the field itself otherwise.
std::string NameVariantsText(std::string_view field);
// n = 0: empty; n = 1: the entry; else last + " (" + first + ")".
std::string NameListText(const std::vector<std::string> &entries);
// Surname, name, patronymic and birth date text, separated by single blanks.
std::string PersonDisplayText(const TPersonRecord &record);
// The same text appended to out (the card list makes one for every card).
void AppendPersonDisplayText(std::string &out, const TPersonRecord &record);
// UnknownPersonText for an empty identifier, else PersonDisplayText of the card.
std::string PersonDisplayName(const std::string &storagePath, const std::string &identifier);

// ---------------------------------------------------------------------------
// Comma text (names values)
// ---------------------------------------------------------------------------

// The card list's splitting: blanks and control characters around an item are
// dropped and, outside quotes, also end an item; quoted items may hold commas.
std::vector<std::string> SplitCommaText(std::string_view text);
// The names memo's splitting: at commas only, blanks belong to the items.
std::vector<std::string> SplitNamesText(std::string_view text);
// Joined by "," with items quoted when they hold a blank, a control character,
// a double quote or a comma; one empty item gives "\"\"", no items "".
std::string JoinNamesText(const std::vector<std::string> &items);

// ---------------------------------------------------------------------------
// Partial dates
// ---------------------------------------------------------------------------

struct TDecodedDate {
    std::uint16_t Year = 0;
    std::uint16_t Month = 0;
    std::uint16_t Day = 0;
};

// MonthNames[1] to MonthNames[12]; index 0 is empty.
extern const std::array<std::string_view, 13> MonthNames;

TDecodedDate DecodeCardDate(std::string_view date);
// Never longer than 10 characters: a part too large for its place is clamped
// (day and month to 99, year to 9999) instead of pushing the text out of form.
TCardDate EncodeCardDate(unsigned year, unsigned month, unsigned day);
std::string ZeroPadded(unsigned value, unsigned width);
// Calendar dates are day counts since 30 December 1899 (day 0).
TCardDate DateToCardDate(double dayCount);
// 0 unless the card date is a full, real calendar date.
double CardDateToDate(std::string_view date);
// The text shown for a card date ("1950 год", "Март 1950 года", "05.03.1950").
std::string CardDateText(std::string_view date);
// The same text appended to text.
void AppendCardDateText(std::string &text, std::string_view date);
int CompareCardDates(std::string_view a, std::string_view b);
// Selector 3 compares birth dates, 4 death dates, anything else gives 0.
int ComparePersonsByDate(int selector, const TPersonRecord &a, const TPersonRecord &b);
