// The card store: every person is a folder inside one storage folder, holding
// person.ini (Windows-1251 values, CR LF), an optional biography, photo and
// documents. This header is the person record and the reading and writing of
// a card; the other units of the store have a header each. Plain value
// records and free functions; no Qt, no state kept between calls: every read
// parses the file afresh, every write replaces it atomically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/CardDate.h"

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
    // What the card keeps of its dates beyond Birthday and Obit (calendar,
    // qualifier, second date, wording): the date's text form (DateValue.h),
    // kept in BirthdayDate and ObitDate of [Main]; empty for a plain date. It
    // counts only while its first date is the card date beside it, which a
    // program that knows nothing of it may have changed (see BirthValue).
    std::string BirthdayDate;
    std::string ObitDate;

    bool operator==(const TPersonRecord &) const = default;
};

// Makes the record a blank card with a fresh identifier from the clock.
void NewPersonRecord(TPersonRecord &record);
// The local date and time as "yymmdd-hhmmss" (ClockSeconds).
std::string NewCardIdentifier();
// The same of a given second of the clock.
std::string CardIdentifierAt(std::int64_t seconds);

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
// The text of a person.ini whose links (Mother, Father, Spouses, Children)
// are the record's and every other value is the old text's, unconverted; a
// file in UTF-8 (with a byte order mark) stays UTF-8. The writes of related
// cards and of repairs, which change nothing but links.
std::string PersonLinksText(std::string_view oldText, const TPersonRecord &record);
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

// How many entries of the Spouses and Children lists the last read of a card
// on this thread left out: entries after a gap in the numbering or after an
// empty entry, and entries under a key already taken. Zero for every card
// the program wrote.
std::size_t ListEntriesLeftOut();
// The card with every non-empty entry of its lists, in the order of their
// numbers (then of the file), as a renumbered list would hold them.
TPersonRecord LoadPersonWithWholeLists(const std::string &identifier, const std::string &storagePath);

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

