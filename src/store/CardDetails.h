// What a card knows beyond person.ini: events (baptism, marriage, burial,
// census, ...) with their places, participants and citations, the sources
// they cite, and citations on names, relations and the card as a whole. Kept
// in the card folder as details.txt, a UTF-8 text with CR LF line ends that
// a person can read and edit:
//
//     [Event1]
//     Kind=крещение
//     Date=JULIAN 14.01.1850
//     Place=с. Покровское, Тверской у.
//     Note=Первая строка\nвторая строка
//
//     [Event1.Participant1]
//     Role=восприемник
//     Card=Иванов Пётр Сидорович 1820
//     Name=Иванов Пётр Сидорович
//
//     [Event1.Citation1]
//     Source=1
//     Leaf=56 об.
//     Record=12
//     Quality=3
//     Scan1=metrika-1850-56ob.jpg
//
//     [Source1]
//     Archive=ЦГИА СПб
//     Fond=19
//     Inventory=124
//     File=1234
//
// Sections are numbered from 1 and read in the order of their numbers, so a
// person may renumber or reorder them by hand. A value is one line: "\n" is a
// line break, "\\" a backslash, "\t" a tab, "\s" a blank at either end of the
// value (the line is trimmed), "\xHH" any other control character. Keys and
// sections this version does not know are kept as they are on every rewrite;
// a line that is neither is skipped and reported, never thrown at.
//
// The card's birth and death are the first event of kind Birth and of kind
// Death; their dates are the card's Birthday and Obit (person.ini, where the
// Windows program edits them), never written into this file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/CardStore.h"
#include "store/DateValue.h"

inline constexpr std::string_view CardDetailsFileName = "details.txt";

enum class TEventKind : std::uint8_t {
    Birth,
    Baptism,
    Death,
    Burial,
    Marriage,
    Divorce,
    Confession,  // исповедь: the age at the date matters
    Census,      // ревизия / перепись: age and household (the participants)
    Residence,
    Occupation,
    Estate,      // сословие
    Military,
    Education,
    Award,
    Title,       // титул
    Other,       // другое: a free name (Type) and the GEDCOM tag it came with
};

struct TEventKindInfo {
    TEventKind Kind;
    std::string_view Name;  // as the program shows and details.txt writes it: "крещение"
    // The GEDCOM tag; empty for kinds GEDCOM has no tag for, written as EVEN
    // (FACT for an attribute) with the name as TYPE.
    std::string_view Tag;
    bool Attribute;  // a fact whose value is the description (occupation, title)
    bool Couple;     // belongs to a couple: kept on both spouses' cards
};

// Every kind in the order the program offers them.
std::span<const TEventKindInfo> EventKinds();
const TEventKindInfo &EventKindInfo(TEventKind kind);

// GEDCOM's events and attributes that have no kind of their own: details keep
// them as "другое" with the tag, shown by the name.
struct TOtherEventTag {
    std::string_view Tag;
    std::string_view Name;  // "эмиграция"
};
std::span<const TOtherEventTag> OtherEventTags();

// Roles the program offers for participants; any other text is a role too.
inline constexpr std::array<std::string_view, 5> ParticipantRoles{"восприемник", "восприемница", "поручитель",
                                                                  "свидетель", "священник"};

// Someone else named in an event (a godparent, a witness, a member of the
// household in a census), linked to a card or only a name.
struct TParticipant {
    std::string Role;
    std::string Card;  // identifier of the card; empty for a name alone
    std::string Name;  // as the record writes it (kept also when linked: the card may go)
    std::string Note;
    std::vector<std::string> Kept;  // lines this version does not know, as read

    bool operator==(const TParticipant &) const = default;
};

// Reliability marks, 0 to 3 as GEDCOM's QUAY.
inline constexpr std::array<std::string_view, 4> QualityNames{"ненадёжно", "сомнительно", "косвенное свидетельство",
                                                              "прямое свидетельство"};

// Where a fact was found: a place in one of the card's sources.
struct TCitation {
    int Source = -1;          // index into TCardDetails::Sources; -1 for none
    std::string Leaf;         // лист: "56 об.", "12–13"
    std::string Record;       // the record's number on the page
    std::string Page;         // where in the source, as another program writes it (no leaf and record)
    std::string Transcript;   // the record's text as written
    int Quality = -1;         // 0 to 3 (QualityNames); -1 not stated
    std::vector<std::string> Scans;  // file names in the card's documents folder
    std::string Note;
    std::vector<std::string> Kept;

    bool operator==(const TCitation &) const = default;
};

// A source: mostly one archival file (a parish register of a year), cited at
// several leaves; or a book, a letter, another program's source record.
struct TSource {
    std::string Archive;     // "ЦГИА СПб" (ArchiveAbbreviations), or the archive's full name
    std::string Fond;        // фонд
    std::string Inventory;   // опись
    std::string File;        // дело
    std::string CallNumber;  // the archive's number as another program writes it (no fond, inventory, file)
    std::string Title;
    std::string Author;
    std::string Publication;
    std::string Text;        // text of the source as a whole
    std::string Note;
    std::vector<std::string> Kept;

    bool operator==(const TSource &) const = default;
};

struct TEvent {
    TEventKind Kind = TEventKind::Other;
    // The free name of "другое"; a further description of other kinds
    // ("венчание" for a marriage). GEDCOM's TYPE.
    std::string Type;
    // The GEDCOM tag the event came with, when not its kind's own ("CHR"
    // for a baptism, "EMIG" for другое); empty for the kind's tag.
    std::string Tag;
    // A couple's event (a GEDCOM family's): Spouse is the other partner's
    // card, empty when the family has one partner only. Marriages and
    // divorces are always one.
    bool Couple = false;
    std::string Spouse;
    TDateValue Date;          // of the first birth and death event: the card's date
    std::string Place;        // as the record writes it
    std::string Age;          // the person's age at the date, as written
    std::string Description;  // an attribute's value ("столяр"); what the GEDCOM line says ("N" of "DIV N")
    std::string Cause;
    std::vector<TParticipant> Participants;
    std::string Note;
    std::vector<TCitation> Citations;
    std::vector<std::string> Kept;

    bool operator==(const TEvent &) const = default;
};

// Citations on one name variant (i-th of the card's comma texts).
struct TNameDetails {
    int Variant = 0;  // 0 for the first
    std::vector<TCitation> Citations;
    std::vector<std::string> Kept;

    bool operator==(const TNameDetails &) const = default;
};

enum class TRelationKind : std::uint8_t { Father, Mother, Spouse, Child };
// "отец", "мать", "супруг", "ребёнок".
std::string_view RelationKindName(TRelationKind kind);

// Citations on a link to a relative.
struct TRelationDetails {
    TRelationKind Relation = TRelationKind::Spouse;
    std::string Card;
    std::vector<TCitation> Citations;
    std::vector<std::string> Kept;

    bool operator==(const TRelationDetails &) const = default;
};

// A section this version does not know, kept as read.
struct TKeptSection {
    std::string Name;
    std::vector<std::string> Lines;

    bool operator==(const TKeptSection &) const = default;
};

struct TCardDetails {
    std::vector<TEvent> Events;
    std::vector<TCitation> Citations;         // on the card as a whole
    std::vector<TParticipant> Associates;     // people linked to the card outside any event
    std::vector<TNameDetails> Names;
    std::vector<TRelationDetails> Relations;
    std::vector<TSource> Sources;
    std::vector<std::string> Leading;         // comments before the first section
    std::vector<TKeptSection> KeptSections;

    // Nothing to write: no file needed.
    bool Empty() const;
    bool operator==(const TCardDetails &) const = default;
};

// The name shown for an event: the free name of "другое" (else its GEDCOM
// tag's name, else the tag), the kind's name otherwise.
std::string EventName(const TEvent &event);
// A couple's event by its kind or by its flag.
bool IsCoupleEvent(const TEvent &event);

// The index among sources of a source equal to this one, added when there
// is none (a source cited many times is kept once); -1 for a source with
// nothing in it.
int PlaceSource(std::vector<TSource> &sources, const TSource &source);
// The citations' sources, which are from's, made to, added where missing.
void CopyCitationSources(const TCardDetails &from, std::vector<TCitation> &citations, TCardDetails &to);

// Calls visit(citation) for every citation of the details: the events', the
// card's own, the names' and the relations'.
template <class TDetails, class TVisit>
void ForEachCitation(TDetails &details, TVisit &&visit)
{
    for (auto &e : details.Events)
        for (auto &c : e.Citations)
            visit(c);
    for (auto &c : details.Citations)
        visit(c);
    for (auto &n : details.Names)
        for (auto &c : n.Citations)
            visit(c);
    for (auto &r : details.Relations)
        for (auto &c : r.Citations)
            visit(c);
}

// Calls link(id) for every card identifier the details name (the spouses of
// couple events, participants, people outside events, relatives), to read or
// change it.
template <class TLink>
void ForEachCardLink(TCardDetails &details, TLink &&link)
{
    for (TEvent &e : details.Events) {
        link(e.Spouse);
        for (TParticipant &p : e.Participants)
            link(p.Card);
    }
    for (TParticipant &p : details.Associates)
        link(p.Card);
    for (TRelationDetails &r : details.Relations)
        link(r.Card);
}

// ---------------------------------------------------------------------------
// Archives and the cipher
// ---------------------------------------------------------------------------

struct TArchiveName {
    std::string_view Abbreviation;
    std::string_view FullName;
};
// Common abbreviations of archives.
std::span<const TArchiveName> ArchiveAbbreviations();

// The Russian archival cipher: "ЦГИА СПб. Ф. 19. Оп. 124. Д. 1234. Л. 56 об."
// from the source's archive, fond, inventory and file (or its call number),
// and the leaf when given. Parts left empty are left out; a part that ends in
// a full stop gets no second one. Empty when the source has no archival part.
std::string ArchiveCipher(const TSource &source, std::string_view leaf = {});
// The fond, inventory and file alone ("Ф. 19. Оп. 124. Д. 1234."; empty
// when the source has none of them), and that text read back into the
// source; false, with nothing changed, for any other text.
std::string ArchiveParts(const TSource &source);
bool ParseArchiveParts(std::string_view text, TSource &source);
// One line for a citation: the cipher with the leaf and "№ record" when the
// source is archival, else the title and page; "" for nothing at all.
std::string CitationText(const TCardDetails &details, const TCitation &citation);
// Where in its source a citation is, as one text (GEDCOM's PAGE):
// "Л. 56 об.; № 12; <page>", parts left out when empty; and that text read
// back into leaf, record and page (any other text is the page).
std::string CitationPage(const TCitation &citation);
void ParseCitationPage(std::string_view text, TCitation &citation);

// ---------------------------------------------------------------------------
// The file
// ---------------------------------------------------------------------------

// What a read left out, each a Russian sentence naming the line.
struct TDetailsReadReport {
    std::vector<std::string> Skipped;
};

// The details a text holds. Never throws: lines it cannot use are reported.
TCardDetails ParseCardDetails(std::string_view text, TDetailsReadReport *report = nullptr);
// The text of details.txt for the details (CR LF, UTF-8, no byte order mark).
// The dates of the first birth and death events are not written.
std::string CardDetailsText(const TCardDetails &details);

// The value escaping of the file (see above), for others that write the same way.
std::string EscapeDetailsValue(std::string_view value);
std::string UnescapeDetailsValue(std::string_view value);

// details.txt of a card folder; a missing file (or folder) gives empty details.
// Throws TStoreError when the file exists but cannot be read.
TCardDetails ReadCardDetails(const std::string &storagePath, const std::string &identifier,
                             TDetailsReadReport *report = nullptr);

// The birth and death events carry the card's dates: Join sets the first
// birth and death events' dates from the record (adding those events when
// the record has a date and the details none); Apply sets the record's
// Birthday and Obit from them (unknown when there is no such event).
void JoinCardDates(const TPersonRecord &record, TCardDetails &details);
void ApplyCardDates(const TCardDetails &details, TPersonRecord &record);

// ReadCardDetails, then JoinCardDates with the record.
TCardDetails LoadCardDetails(const std::string &storagePath, const TPersonRecord &record,
                             TDetailsReadReport *report = nullptr);

// ---------------------------------------------------------------------------
// Couples
// ---------------------------------------------------------------------------

// Makes the spouse's details hold, of the couple's things, exactly the
// owner's: the events whose Spouse is the owner (ownerIds: every identifier
// the owner's card has had in this save) are replaced by the owner's events
// whose Spouse is spouseId, each with Spouse set to ownerId; the same for the
// spouse relation's citations. The sources they cite are copied over (once).
// True when the spouse's details changed.
bool MirrorCoupleDetails(const TCardDetails &owner, const std::string &ownerId,
                         std::span<const std::string> ownerIds, const std::string &spouseId,
                         TCardDetails &spouse);
// The spouses the couple's things of the details name.
std::vector<std::string> CoupleSpouses(const TCardDetails &details);
