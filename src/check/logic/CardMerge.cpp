/*
 * Plans and performs the merge of two cards of one person. ReadMergeCard loads a card's record,
 * details, biography, photo flag and document names. MergeFieldTitle, MergeFieldText,
 * MergeFieldUnites and DefaultMergeChoices describe each field for the window. MergeOnce builds
 * the merged record and details, copies the gone card's documents and photo into the staying card,
 * and rewrites every other card's links to point at the staying one. All of these writes go into
 * one TStoreChange, which CommitChange applies together with the take-away step, and MergeCards
 * repeats the whole plan when a card changed underneath it.
 */
#include "check/logic/CardMerge.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "store/CardFolderRead.h"
#include "store/CardFolders.h"
#include "store/CommaText.h"
#include "store/DateValue.h"
#include "store/DisplayText.h"
#include "store/FaultInjection.h"
#include "store/Links.h"
#include "store/ListText.h"
#include "store/StorageScan.h"
#include "store/StoreError.h"
#include "store/StoreInternal.h"
#include "store/Transaction.h"

namespace {

constexpr std::string_view PhotoFile = "photo.jpg";
constexpr std::string_view ThumbnailFile = "photo_small.jpg";
constexpr std::string_view BiographyFile = "biography.txt";

// A file of a card folder ("documents/x" for a document): false when missing.
bool ReadCardFile(const std::string &storagePath, int storage, const std::string &folder, std::string_view name,
                  std::string &bytes)
{
    const std::string path = storagePath + "/" + folder + "/" + std::string(name);
    std::string buffer;
    std::string_view text;
    // Anything but a full read counts as missing, and bytes is then left untouched, so a caller's
    // empty default survives.
    if (store_detail::ReadWholeFile(path, buffer, text, storage, storagePath.size() + 1) !=
        store_detail::TReadResult::Read)
        return false;
    bytes.assign(text);
    return true;
}

// The regular files of the card's documents folder (links are not followed:
// nothing outside the storage comes into a card), sorted.
std::vector<std::string> DocumentNames(int storage, const std::string &folder)
{
    std::vector<std::string> names;
    // The folder is opened beneath the storage descriptor. A card without a documents folder
    // simply has no documents.
    const int fd = store_detail::OpenBeneath(storage, (folder + "/documents").c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return names;
    // Once fdopendir succeeds it owns fd, and closedir closes it; only the failure path closes fd
    // by hand.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        struct stat st;
        // Symbolic links, subfolders and names that begin with a dot (including "." and "..") are
        // left out.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // Sorting gives a stable order, whatever order the directory lists, both for the window's list
    // and for the copying in MergeOnce.
    std::sort(names.begin(), names.end());
    return names;
}

// The variants of both comma texts, the first's first, each once.
std::string UnitedVariants(const std::string &first, const std::string &second)
{
    // For example, "A, B" and "B, C" give the variants A, B, C. Empty variants and repeated ones
    // from the second text are skipped.
    std::vector<std::string> variants = SplitCommaText(first);
    bool added = false;
    for (std::string &variant : SplitCommaText(second))
        if (!variant.empty() && std::find(variants.begin(), variants.end(), variant) == variants.end()) {
            variants.push_back(std::move(variant));
            added = true;
        }
    // When the second text adds nothing, the first is returned exactly as written, so an unchanged
    // name is never reformatted.
    return added ? JoinNamesText(variants) : first;
}

// Two texts one after the other, a blank line between; one when they are the same.
std::string UnitedText(const std::string &first, const std::string &second, std::string_view separator)
{
    // An empty second text, or an identical one, keeps the first alone. An empty first text yields
    // the second without a leading separator.
    if (second.empty() || first == second)
        return first;
    if (first.empty())
        return second;
    return first + std::string(separator) + second;
}

void AddEntries(std::vector<std::string> &entries, const std::string &list)
{
    // Appends each entry of the list once, keeping the order in which entries first appear.
    for (std::string &entry : SplitList(list))
        if (std::find(entries.begin(), entries.end(), entry) == entries.end())
            entries.push_back(std::move(entry));
}

// Entries that name the gone card: itself, or the same name but for the case
// of Latin letters when no folder bears that spelling exactly.
class TGoneName {
public:
    // others_ holds the existing folders that SameIdentifier matches to the gone name but that are
    // spelled differently. Entries naming them belong to those cards.
    TGoneName(std::string gone, const std::vector<std::string> &folders) : gone_(std::move(gone))
    {
        for (const std::string &name : folders)
            if (name != gone_ && SameIdentifier(name, gone_))
                others_.push_back(name);
    }
    bool operator()(const std::string &entry) const
    {
        // For example, with gone "ab" and folders "ab" and "AB": "ab" matches, and "AB" does not
        // because it is a folder of its own. "Ab", which has no folder, is taken for the gone
        // card.
        return entry == gone_ || (SameIdentifier(entry, gone_) &&
                                  std::find(others_.begin(), others_.end(), entry) == others_.end());
    }

private:
    std::string gone_;
    std::vector<std::string> others_;
};

// Rewrites every card named in the details from the gone card to the staying one.
bool RelinkDetails(TCardDetails &details, const TGoneName &gone, const std::string &staying)
{
    bool changed = false;
    // ForEachCardLink hands over each card reference by reference, so the assignment rewrites it
    // in place. Empty links are skipped.
    ForEachCardLink(details, [&](std::string &card) {
        if (!card.empty() && gone(card)) {
            card = staying;
            changed = true;
        }
    });
    return changed;
}

// A name for a document not yet taken: "name (2).ext", "name (3).ext", ...
std::string FreeDocumentName(const std::string &name, const std::vector<std::string> &taken)
{
    // A name that is not yet taken is kept as it is.
    if (std::find(taken.begin(), taken.end(), name) == taken.end())
        return name;
    const std::size_t dot = name.rfind('.');
    // A leading dot is not an extension. ".notes" becomes ".notes (2)", "scan.jpg" becomes "scan
    // (2).jpg", and "a.tar.gz" becomes "a.tar (2).gz".
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = stem.size() == name.size() ? std::string() : name.substr(dot);
    // Counts up until a candidate is free. The caller adds the returned name to taken, so later
    // documents avoid it as well.
    for (int n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
        if (std::find(taken.begin(), taken.end(), candidate) == taken.end())
            return candidate;
    }
}

// Moves the first event of the kind coming from the second card's events
// (those from index `from` on) before the first card's first of that kind.
void PutFirst(std::vector<TEvent> &events, std::size_t from, TEventKind kind)
{
    const auto isKind = [kind](const TEvent &event) { return event.Kind == kind; };
    // own is searched only among the staying card's events, [0, from), and taken only among the
    // events that came from the second card.
    const auto own = std::find_if(events.begin(), events.begin() + std::ptrdiff_t(from), isKind);
    const auto taken = std::find_if(events.begin() + std::ptrdiff_t(from), events.end(), isKind);
    // Nothing moves when the staying card has no event of the kind, or when none came from the
    // second card.
    if (own == events.begin() + std::ptrdiff_t(from) || taken == events.end())
        return;
    // rotate puts the taken event where own stood and shifts the events between them right by one.
    // For example, [B1, M, B2] with from 2 becomes [B2, B1, M].
    std::rotate(own, taken, taken + 1);
}

}  // namespace

std::string_view MergeFieldTitle(TMergeField field)
{
    // The order must match TMergeField, because the field's value is used as the index into this
    // array.
    static constexpr std::array<std::string_view, MergeFieldCount> titles{
        "Имя", "Фамилия", "Отчество", "Пол", "Дата рождения", "Дата смерти", "Отец", "Мать",
        "Комментарий", "События", "Фотография", "Биография"};
    return titles[std::size_t(field)];
}

// These are the fields whose choice box offers Both.
bool MergeFieldUnites(TMergeField field)
{
    switch (field) {
    case TMergeField::Name:
    case TMergeField::Surname:
    case TMergeField::Patronymic:
    case TMergeField::Comment:
    case TMergeField::Events:
    case TMergeField::Biography:
        return true;
    default:
        return false;
    }
}

TMergeCard ReadMergeCard(const std::string &storagePath, const std::string &identifier)
{
    // Two checks are made: the storage must know the identifier, and the identifier must be a card
    // folder under the storage's own descriptor.
    if (CardFolderPath(storagePath, identifier).empty())
        throw TStoreError("Карточки \"" + identifier + "\" нет в картотеке.");
    const TOwnedFd storage(store_detail::OpenStorageFolder(storagePath));
    if (storage.Fd() < 0 || !store_detail::IsCardFolder(storage.Fd(), identifier.c_str()))
        throw TStoreError("Карточки \"" + identifier + "\" нет в картотеке.");
    TMergeCard card;
    card.Record = LoadPerson(identifier, storagePath);
    card.Details = LoadCardDetails(storagePath, card.Record);
    // A missing biography leaves the text empty.
    ReadCardFile(storagePath, storage.Fd(), identifier, BiographyFile, card.Biography);
    struct stat st;
    // Only a regular file counts as a photo; a symbolic link named photo.jpg does not.
    card.Photo = ::fstatat(storage.Fd(), (identifier + "/" + std::string(PhotoFile)).c_str(), &st,
                           AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    card.Documents = DocumentNames(storage.Fd(), identifier);
    return card;
}

// Gives each field as text. The window both shows this text and compares it to find the fields
// that differ.
std::string MergeFieldText(TMergeField field, const TMergeCard &card)
{
    const TPersonRecord &r = card.Record;
    std::string text;
    switch (field) {
    case TMergeField::Name:
        return r.Name;
    case TMergeField::Surname:
        return r.Surname;
    case TMergeField::Patronymic:
        return r.Patronymic;
    case TMergeField::Sex:
        return SexName(r.Sex);
    case TMergeField::Birthday:
        AppendCardDateValueText(text, r.Birthday, r.BirthdayDate);
        return text;
    case TMergeField::Obit:
        AppendCardDateValueText(text, r.Obit, r.ObitDate);
        return text;
    case TMergeField::Father:
        return r.Father;
    case TMergeField::Mother:
        return r.Mother;
    case TMergeField::Comment:
        return r.Comment;
    case TMergeField::Events:
        // Each event becomes one line: the capitalised event name, then the date and the place
        // when present.
        for (const TEvent &event : card.Details.Events) {
            if (!text.empty())
                text += "\n";
            text += CapitalizedFirst(EventName(event));
            const std::string date = FormatDateValue(event.Date);
            if (!date.empty())
                text += " " + date;
            if (!event.Place.empty())
                text += ", " + event.Place;
        }
        return text;
    case TMergeField::Photo:
        // The text tells only whether a photo exists, so two cards that both have a photo read as
        // equal.
        return card.Photo ? std::string(PhotoFile) : std::string();
    case TMergeField::Biography:
        return card.Biography;
    }
    return text;
}

TMergeChoices DefaultMergeChoices(const TMergeCard &first, const TMergeCard &second)
{
    TMergeChoices choices;
    for (std::size_t i = 0; i < MergeFieldCount; ++i) {
        const auto field = TMergeField(i);
        // Fields that unite default to Both. The others default to the first card, unless it is
        // empty and the second is not.
        if (MergeFieldUnites(field)) {
            choices[field] = TMergeTake::Both;
            continue;
        }
        bool firstEmpty = false, secondEmpty = false;
        switch (field) {
        case TMergeField::Sex:
            // A sex of 0 counts as empty. A date counts as empty only when its value is unknown
            // and its text is also empty.
            firstEmpty = first.Record.Sex == 0;
            secondEmpty = second.Record.Sex == 0;
            break;
        case TMergeField::Birthday:
            firstEmpty = first.Record.Birthday == UnknownCardDate && first.Record.BirthdayDate.empty();
            secondEmpty = second.Record.Birthday == UnknownCardDate && second.Record.BirthdayDate.empty();
            break;
        case TMergeField::Obit:
            firstEmpty = first.Record.Obit == UnknownCardDate && first.Record.ObitDate.empty();
            secondEmpty = second.Record.Obit == UnknownCardDate && second.Record.ObitDate.empty();
            break;
        default:
            firstEmpty = MergeFieldText(field, first).empty();
            secondEmpty = MergeFieldText(field, second).empty();
        }
        // For example, if the first card's birthday is unknown with no text and the second's is
        // known, Second is chosen. If both are empty or both are set, First is chosen.
        choices[field] = firstEmpty && !secondEmpty ? TMergeTake::Second : TMergeTake::First;
    }
    return choices;
}

TPersonRecord MergedRecord(const TMergeCard &first, const TMergeCard &second, const TMergeChoices &choices)
{
    const TPersonRecord &a = first.Record, &b = second.Record;
    // The merge starts from a copy of the first record, so every field not picked from the second
    // keeps the first's value, the identifier included.
    TPersonRecord merged = a;
    // member is a pointer to a member of any type, so the same pick serves strings, the sex value
    // and the date values.
    const auto pick = [&](TMergeField field, auto member) {
        if (choices[field] == TMergeTake::Second)
            merged.*member = b.*member;
    };
    const auto names = [&](TMergeField field, std::string TPersonRecord::*member) {
        if (choices[field] == TMergeTake::Both)
            merged.*member = UnitedVariants(a.*member, b.*member);
        else
            pick(field, member);
    };
    names(TMergeField::Name, &TPersonRecord::Name);
    names(TMergeField::Surname, &TPersonRecord::Surname);
    names(TMergeField::Patronymic, &TPersonRecord::Patronymic);
    pick(TMergeField::Sex, &TPersonRecord::Sex);
    pick(TMergeField::Birthday, &TPersonRecord::Birthday);
    // A date's value and its text are always picked together, so a merged date never mixes the two
    // cards.
    pick(TMergeField::Birthday, &TPersonRecord::BirthdayDate);
    pick(TMergeField::Obit, &TPersonRecord::Obit);
    pick(TMergeField::Obit, &TPersonRecord::ObitDate);
    pick(TMergeField::Father, &TPersonRecord::Father);
    pick(TMergeField::Mother, &TPersonRecord::Mother);
    if (choices[TMergeField::Comment] == TMergeTake::Both)
        merged.Comment = UnitedText(a.Comment, b.Comment, "\r\n");
    else
        pick(TMergeField::Comment, &TPersonRecord::Comment);
    // A parent the chosen card lacks is the other's.
    if (merged.Father.empty())
        merged.Father = a.Father.empty() ? b.Father : a.Father;
    // For example, if Second is chosen for Father but the second card has none, the first card's
    // father is kept instead of leaving the field blank.
    if (merged.Mother.empty())
        merged.Mother = a.Mother.empty() ? b.Mother : a.Mother;
    // This is true for either of the two merged identifiers. A link to one of them would make the
    // merged card its own parent, spouse or child.
    const auto notTheseTwo = [&](const std::string &id) { return id == a.Identifier || id == b.Identifier; };
    for (std::string *parent : {&merged.Father, &merged.Mother})
        if (notTheseTwo(*parent))
            parent->clear();
    // merged already holds the first card's spouses and children. The second card's are appended
    // after them, each entry once.
    for (auto [list, other] : {std::pair{&merged.Spouses, &b.Spouses}, std::pair{&merged.Children, &b.Children}}) {
        std::vector<std::string> entries;
        AddEntries(entries, *list);
        AddEntries(entries, *other);
        std::erase_if(entries, notTheseTwo);
        *list = JoinList(entries);
    }
    return merged;
}

namespace {

// The staying card's details with the chosen events of the other; sources
// the other's citations need are added (each once), and its citations'
// scans renamed as its documents were.
TCardDetails MergedDetails(const TMergeCard &first, const TMergeCard &second, const TPersonRecord &mergedRecord,
                           const TMergeChoices &choices, const TGoneName &gone, const std::vector<std::pair<std::string, std::string>> &renamed)
{
    // Both sets of details are copied and relinked first, so every reference to the gone card, in
    // either set, points to the staying one.
    TCardDetails merged = first.Details;
    TCardDetails other = second.Details;
    const std::string &staying = first.Record.Identifier;
    RelinkDetails(merged, gone, staying);
    RelinkDetails(other, gone, staying);

    // sourceIndex maps each of the second card's source positions to the position of an equal
    // source in the merged list, adding the source when it is absent. For example, merged [S1, S2]
    // and other [S2, S3] give [1, 2], and merged becomes [S1, S2, S3].
    std::vector<int> sourceIndex;
    for (const TSource &source : other.Sources) {
        auto found = std::find(merged.Sources.begin(), merged.Sources.end(), source);
        if (found == merged.Sources.end()) {
            merged.Sources.push_back(source);
            found = merged.Sources.end() - 1;
        }
        sourceIndex.push_back(int(found - merged.Sources.begin()));
    }
    const auto adopt = [&](std::vector<TCitation> &citations) {
        for (TCitation &citation : citations) {
            // A source index that is out of range is left as it was.
            if (citation.Source >= 0 && std::size_t(citation.Source) < sourceIndex.size())
                citation.Source = sourceIndex[std::size_t(citation.Source)];
            // A scan naming a document that was renamed during the copy follows it to its new
            // name.
            for (std::string &scan : citation.Scans)
                for (const auto &[from, to] : renamed)
                    if (scan == from) {
                        scan = to;
                        break;
                    }
        }
    };
    // Moves the items that are not already present, judged by equality, from the second card's
    // list into the merged one.
    const auto addNew = [](auto &into, auto &from) {
        for (auto &item : from)
            if (std::find(into.begin(), into.end(), item) == into.end())
                into.push_back(std::move(item));
    };

    for (TEvent &event : other.Events) {
        adopt(event.Citations);
        // A spouse that names the staying card, whether from the start or after relinking, would
        // be the card itself, so it is cleared.
        if (event.Spouse == staying)
            event.Spouse.clear();
    }
    const TMergeTake events = choices[TMergeField::Events];
    // When Second is chosen, the first card's events are dropped, so own becomes zero and PutFirst
    // below moves nothing.
    if (events == TMergeTake::Second)
        merged.Events.clear();
    // own marks where the second card's events begin, which PutFirst needs.
    const std::size_t own = merged.Events.size();
    if (events != TMergeTake::First)
        addNew(merged.Events, other.Events);
    // When a date is taken from the second card, that card's birth or death event is moved ahead
    // of the staying card's event of the same kind.
    if (choices[TMergeField::Birthday] == TMergeTake::Second)
        PutFirst(merged.Events, own, TEventKind::Birth);
    if (choices[TMergeField::Obit] == TMergeTake::Second)
        PutFirst(merged.Events, own, TEventKind::Death);

    adopt(other.Citations);
    addNew(merged.Citations, other.Citations);
    addNew(merged.Associates, other.Associates);
    for (TRelationDetails &relation : other.Relations)
        adopt(relation.Citations);
    addNew(merged.Relations, other.Relations);
    // A relation to the staying card, or to a name still taken for the gone one, would link the
    // card to itself, so it is dropped.
    std::erase_if(merged.Relations, [&](const TRelationDetails &r) {
        return r.Card == staying || gone(r.Card);
    });
    // A name's citations follow their variant to its place among the merged
    // ones; those of a variant left out go with it.
    const std::vector<std::string> mergedNames = SplitCommaText(mergedRecord.Name);
    // For example, if the first card's names are "A, B" and the merged names are "B", a detail on
    // variant 1 becomes variant 0 and a detail on variant 0 is dropped. An index outside the
    // card's own variants is kept unchanged.
    const auto renumber = [&](std::vector<TNameDetails> &names, const std::string &variantsText) {
        const std::vector<std::string> variants = SplitCommaText(variantsText);
        std::erase_if(names, [&](TNameDetails &name) {
            if (name.Variant < 0 || std::size_t(name.Variant) >= variants.size())
                return false;
            const auto at = std::find(mergedNames.begin(), mergedNames.end(), variants[std::size_t(name.Variant)]);
            if (at == mergedNames.end())
                return true;
            name.Variant = int(at - mergedNames.begin());
            return false;
        });
    };
    // Each card's name details are renumbered against that card's own name text before the two
    // lists are joined.
    renumber(merged.Names, first.Record.Name);
    renumber(other.Names, second.Record.Name);
    for (TNameDetails &name : other.Names)
        adopt(name.Citations);
    addNew(merged.Names, other.Names);
    addNew(merged.KeptSections, other.KeptSections);
    return merged;
}

// What the other cards of the storage must become: their links to the gone
// card name the staying one, and a parent the merged card no longer names
// loses it from its children.
struct TRelinkedCard {
    // The old texts are kept alongside the new ones for the writes that MergeOnce builds from
    // them.
    std::string Folder;
    std::string OldPerson, NewPerson;    // NewPerson empty: person.ini unchanged
    std::string OldDetails, NewDetails;  // NewDetails empty: details.txt unchanged
};

bool RelinkPerson(TPersonRecord &card, const TGoneName &gone, const TMergeCard &first, const TMergeCard &second,
                  const TPersonRecord &merged)
{
    const std::string &staying = merged.Identifier;
    const std::string &id = card.Identifier;
    bool changed = false;
    // Parent links to the gone card are rewritten to point at the staying one.
    for (std::string *parent : {&card.Father, &card.Mother})
        if (!parent->empty() && gone(*parent)) {
            *parent = staying;
            changed = true;
        }
    // These record whether this card is a parent of the merged card, of the first card, or of the
    // second. Children lists are trimmed based on them.
    const bool parentNow = merged.Father == id || merged.Mother == id;
    const bool parentOfFirst = first.Record.Father == id || first.Record.Mother == id;
    const bool parentOfSecond = second.Record.Father == id || second.Record.Mother == id;
    // For example, if P was father of the second card only and the merged card took the first
    // card's father, P's children entry for the gone card is dropped instead of being relinked.
    // Spouse lists are only relinked and deduplicated.
    const auto relinkList = [&](std::string &list, bool children) {
        std::vector<std::string> entries = SplitList(list), out;
        bool listChanged = false;
        for (std::string &entry : entries) {
            const bool isGone = gone(entry);
            const bool isStaying = entry == staying;
            // A parent not chosen for the merged card is no longer its parent.
            if (children && !parentNow && ((isGone && parentOfSecond) || (isStaying && parentOfFirst))) {
                listChanged = true;
                continue;
            }
            if (isGone) {
                entry = staying;
                listChanged = true;
            }
            // Relinking creates a duplicate when the card listed both merged cards; the later
            // entry is dropped.
            if (std::find(out.begin(), out.end(), entry) != out.end()) {
                listChanged = true;
                continue;
            }
            out.push_back(std::move(entry));
        }
        // The list text is rewritten only when something changed, so an untouched list keeps its
        // exact text.
        if (listChanged)
            list = JoinList(out);
        changed |= listChanged;
    };
    relinkList(card.Spouses, false);
    relinkList(card.Children, true);
    return changed;
}

TMergeOutcome MergeOnce(const std::string &storagePath, const std::string &firstId, const std::string &secondId,
                        const TMergeChoices &choices, const std::function<bool()> &takeAway)
{
    // A card cannot be merged with itself; this is refused before anything is read.
    if (firstId == secondId)
        throw TStoreError("Карточку нельзя объединить с ней самой.");
    const TMergeCard first = ReadMergeCard(storagePath, firstId);
    const TMergeCard second = ReadMergeCard(storagePath, secondId);
    // The folder listing is taken once and serves both TGoneName and the scan of the other cards.
    const std::vector<std::string> folders = ListCardFolders(storagePath);
    const TGoneName gone(secondId, folders);
    const TPersonRecord merged = MergedRecord(first, second, choices);

    TMergeOutcome outcome;
    TStoreChange change;
    const TOwnedFd storage(store_detail::OpenStorageFolder(storagePath));
    if (storage.Fd() < 0)
        throw TStoreError(store_detail::ReadFailureText(storagePath, errno), errno);
    // GoneFolder gets the folder's actual name when CardFolderName finds it, and otherwise the
    // identifier as given.
    if (!store_detail::CardFolderName(storage.Fd(), secondId, change.GoneFolder))
        change.GoneFolder = secondId;

    // The documents of the gone card, and the photo not chosen, join the staying card's.
    std::vector<std::string> taken = first.Documents;
    // renamed pairs each document's old name with the name it got in the staying card, so that
    // MergedDetails can fix the scans.
    std::vector<std::pair<std::string, std::string>> renamed;
    std::vector<TFileWrite> documents;
    const std::string documentsFolder = firstId + "/documents";
    const auto addDocument = [&](const std::string &name, std::string bytes) -> std::string {
        // The same file under the same name is there already.
        std::string existing;
        // If the first card has a document of the same name with exactly the same bytes, that
        // document is reused: nothing is written and the name stays.
        if (std::find(first.Documents.begin(), first.Documents.end(), name) != first.Documents.end() &&
            ReadCardFile(storagePath, storage.Fd(), firstId, "documents/" + name, existing) && existing == bytes)
            return name;
        // Otherwise a free name is chosen and reserved in taken.
        std::string placed = FreeDocumentName(name, taken);
        taken.push_back(placed);
        documents.push_back(TFileWrite{documentsFolder, placed, std::move(bytes), std::nullopt});
        return placed;
    };
    for (const std::string &name : second.Documents) {
        std::string bytes;
        if (!ReadCardFile(storagePath, storage.Fd(), secondId, "documents/" + name, bytes))
            continue;
        const std::string placed = addDocument(name, std::move(bytes));
        if (placed != name)
            renamed.emplace_back(name, placed);
    }
    // The second card's photo is taken only when it is chosen and actually present; otherwise the
    // first card's photo stays.
    const bool takePhoto = choices[TMergeField::Photo] == TMergeTake::Second && second.Photo;
    if (second.Photo || first.Photo) {
        // The photo that is not kept becomes a document: the first card's when the second's is
        // taken, and the second card's otherwise. For example, if both cards have photos and First
        // is chosen, the second's photo joins the documents as photo.jpg, or as photo (2).jpg when
        // that name is taken.
        const TMergeCard &aside = takePhoto ? first : second;
        std::string bytes;
        if (aside.Photo &&
            ReadCardFile(storagePath, storage.Fd(), aside.Record.Identifier, PhotoFile, bytes))
            addDocument(std::string(PhotoFile), std::move(bytes));
    }

    // The staying card's own files.
    std::string oldPerson;
    // An unreadable person.ini counts as empty text. person.ini is always written, built from the
    // merged record.
    if (!ReadCardFile(storagePath, storage.Fd(), firstId, "person.ini", oldPerson))
        oldPerson.clear();
    change.Writes.push_back(TFileWrite{firstId, "person.ini", PersonFileText(oldPerson, merged), oldPerson});
    TCardDetails details = MergedDetails(first, second, merged, choices, gone, renamed);
    JoinCardDates(merged, details);
    std::string oldDetails;
    ReadCardFile(storagePath, storage.Fd(), firstId, CardDetailsFileName, oldDetails);
    const std::string newDetails = CardDetailsText(details);
    // details.txt is written only when its text changes, and not when both the new details and the
    // old file are empty.
    if (newDetails != oldDetails && !(details.Empty() && oldDetails.empty()))
        change.Writes.push_back(TFileWrite{firstId, std::string(CardDetailsFileName), newDetails, oldDetails});
    std::string biography = first.Biography;
    if (choices[TMergeField::Biography] == TMergeTake::Second)
        biography = second.Biography;
    else if (choices[TMergeField::Biography] == TMergeTake::Both)
        biography = UnitedText(first.Biography, second.Biography, "\r\n\r\n");
    // The biography is written only when it differs from the staying card's.
    if (biography != first.Biography)
        change.Writes.push_back(TFileWrite{firstId, std::string(BiographyFile), biography, first.Biography});
    if (takePhoto) {
        std::string photo, thumbnail, oldPhoto;
        ReadCardFile(storagePath, storage.Fd(), firstId, PhotoFile, oldPhoto);
        if (ReadCardFile(storagePath, storage.Fd(), secondId, PhotoFile, photo))
            change.Writes.push_back(TFileWrite{firstId, std::string(PhotoFile), photo, oldPhoto});
        // The thumbnail is copied along with the photo whenever the second card has one.
        if (ReadCardFile(storagePath, storage.Fd(), secondId, ThumbnailFile, thumbnail))
            change.Writes.push_back(TFileWrite{firstId, std::string(ThumbnailFile), thumbnail, std::nullopt});
    }
    for (TFileWrite &document : documents)
        change.Writes.push_back(std::move(document));

    // Every other card: its links and the cards its details name.
    std::mutex lock;
    // relinked and outcome.Unread are shared with the scan's callback, so both are guarded by
    // lock.
    std::vector<std::pair<std::size_t, TRelinkedCard>> relinked;
    TScanOptions options;
    // The scan does not parse person.ini or the memo itself; the callback reads only the files it
    // needs.
    options.Person = false;
    options.Memo = false;
    TStorageScan scan(storagePath, folders, options);
    scan.Run([&](TScannedCard &card) {
        const std::string &folder = card.Name();
        // The two merged cards, and any folder that the gone-name test matches, are handled above
        // and are skipped here.
        if (folder == firstId || folder == secondId || gone(folder))
            return;
        TRelinkedCard result;
        result.Folder = folder;
        try {
            if (card.ReadFile("person.ini", result.OldPerson)) {
                TPersonRecord record;
                record.Identifier = folder;
                // The record is parsed with all fields so that RelinkPerson sees the parents,
                // spouses and children. PersonLinksText then builds the new text from the old text
                // and the relinked record.
                store_detail::ParsePersonText(result.OldPerson, record, TPersonFields::All);
                if (RelinkPerson(record, gone, first, second, merged))
                    result.NewPerson = PersonLinksText(result.OldPerson, record);
            }
            if (card.ReadFile(CardDetailsFileName.data(), result.OldDetails)) {
                TCardDetails cardDetails = ParseCardDetails(result.OldDetails);
                if (RelinkDetails(cardDetails, gone, firstId))
                    result.NewDetails = CardDetailsText(cardDetails);
            }
        } catch (const TStoreError &failure) {
            // A card that cannot be read is left as it is and reported in Unread, and the merge
            // goes on.
            const std::lock_guard guard(lock);
            outcome.Unread.push_back(failure.what());
            return;
        }
        // Cards with nothing to change are not written.
        if (result.NewPerson.empty() && result.NewDetails.empty())
            return;
        const std::lock_guard guard(lock);
        relinked.emplace_back(card.Index, std::move(result));
    });
    // Sorting by index puts the writes in the order of the scan's listing, whatever order the
    // callback ran in.
    std::sort(relinked.begin(), relinked.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (auto &[index, card] : relinked) {
        if (!card.NewPerson.empty())
            change.Writes.push_back(TFileWrite{card.Folder, "person.ini", card.NewPerson, card.OldPerson});
        if (!card.NewDetails.empty())
            change.Writes.push_back(
                TFileWrite{card.Folder, std::string(CardDetailsFileName), card.NewDetails, card.OldDetails});
    }

    // The documents folder the gone card's files go into.
    if (!documents.empty() || std::any_of(change.Writes.begin(), change.Writes.end(),
                                          [&](const TFileWrite &w) { return w.Folder == documentsFolder; })) {
        // The staying card's documents folder must exist before the commit writes into it; a
        // folder that already exists is fine.
        const std::string path = storagePath + "/" + documentsFolder;
        int error = store_detail::FaultHere();
        if (error == 0 && ::mkdirat(storage.Fd(), documentsFolder.c_str(), 0777) != 0 && errno != EEXIST)
            error = errno;
        if (error != 0)
            throw TStoreError(store_detail::WriteFailureText(path, error), error);
    }

    // All the writes and the take-away step go to CommitChange as one change.
    outcome.Done = CommitChange(storagePath, change, takeAway);
    return outcome;
}

}  // namespace

TMergeOutcome MergeCards(const std::string &storagePath, const std::string &firstId, const std::string &secondId,
                         const TMergeChoices &choices, const std::function<bool()> &takeAway)
{
    // Another program may write a card between the reading and the writing:
    // the merge is then planned again from the cards as they are.
    for (int attempt = 1;; ++attempt) {
        // Each attempt reads and plans everything anew. After ChangedCardAttempts attempts, the
        // TCardChangedError is passed on, and other errors are never retried.
        try {
            return MergeOnce(storagePath, firstId, secondId, choices, takeAway);
        } catch (const TCardChangedError &) {
            if (attempt == ChangedCardAttempts)
                throw;
        }
    }
}
