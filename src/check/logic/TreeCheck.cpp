#include "check/logic/TreeCheck.h"

#include "store/Arena.h"
#include "store/Ascii.h"
#include "store/CardDetails.h"
#include "store/DateValue.h"
#include "store/FolderNameIndex.h"
#include "store/CardDate.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/CommaText.h"
#include "store/DisplayText.h"
#include "store/Links.h"
#include "store/ListText.h"
#include "store/NameVariants.h"
#include "store/Parallel.h"
#include "store/StoreError.h"
#include "store/StorageScan.h"

#include <algorithm>
#include <cstdint>
#include <future>
#include <memory>
#include <fstream>
#include <numeric>
#include <span>
#include <unordered_map>

namespace {

// ---------------------------------------------------------------------------
// Names compared for duplicates
// ---------------------------------------------------------------------------

// Lower case for ASCII and Russian letters, Ё as Е, blanks trimmed and runs of them as one.
void FoldName(std::string_view text, std::string &out)
{
    out.clear();
    out.reserve(text.size());
    bool blank = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= 32) {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out.push_back(' ');
        blank = false;
        if (c == 0xD0 && i + 1 < text.size()) {
            const auto n = static_cast<unsigned char>(text[i + 1]);
            ++i;
            if (n == 0x81) {  // Ё
                out += "\xD0\xB5";
            } else if (n >= 0x90 && n <= 0x9F) {  // А..П
                out.push_back(char(0xD0));
                out.push_back(char(n + 0x20));
            } else if (n >= 0xA0 && n <= 0xAF) {  // Р..Я
                out.push_back(char(0xD1));
                out.push_back(char(n - 0x20));
            } else {
                out.push_back(char(c));
                out.push_back(char(n));
            }
        } else if (c == 0xD1 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x91) {
            out += "\xD0\xB5";  // ё
            ++i;
        } else {
            out.push_back(AsciiLower(char(c)));
        }
    }
}

std::string FoldName(std::string_view text)
{
    std::string out;
    FoldName(text, out);
    return out;
}

std::vector<std::string> NameVariants(std::string_view field)
{
    std::vector<std::string> variants;
    for (const std::string &item : SplitNamesText(field)) {
        std::string folded = FoldName(item);
        if (!folded.empty() && std::find(variants.begin(), variants.end(), folded) == variants.end())
            variants.push_back(std::move(folded));
    }
    return variants;
}

// NameVariants into a kept vector: a field of one plain name (no comma, no
// quote), as nearly every field is, costs no list of its own.
void Variants(std::string_view field, std::vector<std::string> &variants)
{
    if (field.find_first_of(",\"") != std::string_view::npos) {
        variants = NameVariants(field);
        return;
    }
    variants.resize(1);
    FoldName(field, variants[0]);
    if (variants[0].empty())
        variants.clear();
}

// ---------------------------------------------------------------------------
// Reading every card
// ---------------------------------------------------------------------------

struct TLink {
    std::string_view Id;
    int Card = -1;  // -1: no card of that name
};

// What little some cards have: a file that could not be read, copies and
// temporary files in the folder.
struct TTrouble {
    std::string Error;                   // why person.ini could not be read
    std::vector<std::string> Conflicts;  // sync-tool copies in the folder
    std::vector<std::string> Temporaries;
    std::vector<std::string> LeftOut;    // list entries a read leaves out
};

// What a card's events tell the check (only cards with a details file have
// it): the dates its baptism and burial stand in for, and its dated events.
struct TEventDates {
    struct TDated {
        std::string Name;  // as the card shows it
        std::string Text;  // the date as shown
        TDateSpan Span;
        bool Life = false;    // the card's own birth or death, or what stands in for it
        bool Burial = false;
        bool Probate = false;  // after the burial by its nature
    };
    std::vector<TDated> Events;
    std::string BirthText, DeathText;  // when the baptism or the burial stands in
    TDateSpan Burial;
};

// A card as the check needs it, its texts viewing the thread's arena (the
// identifier views the list of card folders).
struct TCard {
    std::string_view Identifier, Name, Surname, Patronymic, Birthday, Obit, Father, Mother;
    std::string_view BirthdayDate, ObitDate;  // what the card keeps beside its dates
    std::int32_t Sex = 0;
    std::int16_t BirthYear = 0;  // for likely duplicates
    // The lists split, each entry with the card it names.
    std::span<const TLink> Children, Spouses;
    // The cards the links name: -1 for none or a missing card.
    int FatherIndex = -1, MotherIndex = -1;
    TDateSpan Birth, Death;
    std::unique_ptr<TTrouble> Trouble;  // none for nearly every card
    std::unique_ptr<TEventDates> Events;  // none for a card without events

    TTrouble &Troubles()
    {
        if (!Trouble)
            Trouble = std::make_unique<TTrouble>();
        return *Trouble;
    }
    bool Unreadable() const { return Trouble && !Trouble->Error.empty(); }
};

// The list entries the card's file holds and a read leaves out.
std::vector<std::string> LeftOutEntries(const std::string &storagePath, const std::string &identifier,
                                        const TPersonRecord &read)
{
    std::vector<std::string> leftOut;
    try {
        const TPersonRecord whole = LoadPersonWithWholeLists(identifier, storagePath);
        for (const auto &[all, taken] : {std::pair{&whole.Spouses, &read.Spouses}, std::pair{&whole.Children, &read.Children}}) {
            std::vector<std::string> rest = SplitList(*taken);
            for (const std::string &entry : SplitList(*all)) {
                const auto it = std::find(rest.begin(), rest.end(), entry);
                if (it != rest.end())
                    rest.erase(it);
                else
                    leftOut.push_back(entry);
            }
        }
    } catch (const TStoreError &) {
        // Changed meanwhile so that it cannot be read: the next check says so.
    }
    return leftOut;
}

bool SaysNothing(const TPersonRecord &r)
{
    return r.Name.empty() && r.Surname.empty() && r.Patronymic.empty() && r.Birthday == UnknownCardDate &&
           r.Obit == UnknownCardDate && r.Sex == 0 && r.Father.empty() && r.Mother.empty() && r.Spouses.empty() &&
           r.Children.empty();
}

// Why the card folder's person.ini holds no card: no such file, an empty
// one, or one without the [Main] section every card file has; empty when it
// is a card's file (a card with nothing filled in).
std::string PersonFileTrouble(const std::string &storagePath, const std::string &identifier)
{
    const std::string path = PersonFilePath(storagePath, identifier);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "в папке нет файла person.ini";
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        const std::string_view trimmed = Trim(line);
        any = any || !trimmed.empty();
        if (EqualsNoCase(trimmed, "[Main]"))
            return std::string();
    }
    return any ? "в файле person.ini нет раздела [Main]: это не данные карточки" : "файл person.ini пуст";
}

// Keeps what the check needs of the card read into record, with its dates
// read and its links handed to the resolver, on the thread that read it.
void Prepare(TCard &card, const TPersonRecord &record, TLinkResolver &resolver, TArena &arena)
{
    card.Name = arena.Keep(record.Name);
    card.Surname = arena.Keep(record.Surname);
    card.Patronymic = arena.Keep(record.Patronymic);
    card.Birthday = arena.Keep(record.Birthday);
    card.Obit = arena.Keep(record.Obit);
    card.BirthdayDate = arena.Keep(record.BirthdayDate);
    card.ObitDate = arena.Keep(record.ObitDate);
    card.Father = arena.Keep(record.Father);
    card.Mother = arena.Keep(record.Mother);
    card.Sex = record.Sex;
    // The entries as SplitList gives them, each viewing the arena's copy of the list.
    thread_local std::vector<TLink> links;
    const auto split = [&](std::string_view list) {
        links.clear();
        ForEachListEntry(arena.Keep(list), [&](std::string_view entry) { links.push_back(TLink{entry}); });
        const std::span<TLink> kept = arena.Array(std::span<const TLink>(links));
        for (TLink &link : kept)
            resolver.Add(&link.Card, link.Id);
        return kept;
    };
    card.Children = split(record.Children);
    card.Spouses = split(record.Spouses);
    resolver.Add(&card.FatherIndex, card.Father);
    resolver.Add(&card.MotherIndex, card.Mother);
    card.Birth = CardDateValueSpan(card.Birthday, record.BirthdayDate);
    card.Death = CardDateValueSpan(card.Obit, record.ObitDate);
    // "Около 1850" is about 1850, whatever days it allows.
    card.BirthYear = record.BirthdayDate.empty() ? card.Birth.First.Year
                                                 : std::int16_t(TrueStartYear(BirthValue(record)));
}

// The days an event's date allows, as a card date's.
TDateSpan EventSpan(const TDateValue &date)
{
    TPersonRecord r;
    SetBirthValue(r, date);
    return CardDateValueSpan(r.Birthday, r.BirthdayDate);
}

// A baptism or a burial as the birth or death it stands in for: that came
// before it, most often by days, now and then by more; a year earlier is
// allowed, so that a child baptised after its mother's death in childbirth
// is not born after it.
TDateSpan EarlierBy(TDateSpan span)
{
    constexpr std::int32_t Days = 366;
    span.First = CalendarDayOf(span.First.Number - Days);
    return span;
}

// Takes the dated events of the card's details into the card: the first
// dated baptism for an unknown birth, the first dated burial for an unknown
// death.
void PrepareEvents(TCard &card, const TCardDetails &details)
{
    auto dates = std::make_unique<TEventDates>();
    bool baptism = false, burial = false;
    for (const TEvent &e : details.Events) {
        const TDateSpan span = EventSpan(e.Date);
        if (!span.Known)
            continue;
        TEventDates::TDated dated{EventName(e), DateValueText(e.Date), span};
        if (e.Kind == TEventKind::Birth || e.Kind == TEventKind::Death) {
            dated.Life = true;  // BornAfterDeath compares these
        } else if (e.Kind == TEventKind::Baptism && !baptism) {
            baptism = true;
            if (!card.Birth.Known) {
                card.Birth = EarlierBy(span);
                card.BirthYear = std::int16_t(TrueStartYear(e.Date));
                dates->BirthText = "крещение " + dated.Text;
                dated.Life = true;
            }
        } else if (e.Kind == TEventKind::Burial && !burial) {
            burial = true;
            dated.Burial = true;
            dates->Burial = span;
            if (!card.Death.Known) {
                card.Death = EarlierBy(span);
                dates->DeathText = "погребение " + dated.Text;
                dated.Life = true;
            }
        }
        dated.Probate = e.Kind == TEventKind::Other && e.Tag == "PROB";
        dates->Events.push_back(std::move(dated));
    }
    if (!dates->Events.empty())
        card.Events = std::move(dates);
}

// The cards of a check, made and unmade on every thread: a hundred thousand
// records take tens of milliseconds to make and free on one.
class TCards {
public:
    TCards(std::size_t size, unsigned threads)
        : data_(std::allocator<TCard>().allocate(size)), size_(size), threads_(threads)
    {
        ForEachRange(size_, threads_, [&](std::size_t, std::size_t begin, std::size_t end) {
            std::uninitialized_value_construct(data_ + begin, data_ + end);
        });
    }
    ~TCards()
    {
        ForEachRange(size_, threads_, [&](std::size_t, std::size_t begin, std::size_t end) {
            std::destroy(data_ + begin, data_ + end);
        });
        std::allocator<TCard>().deallocate(data_, size_);
    }
    TCards(const TCards &) = delete;
    TCards &operator=(const TCards &) = delete;

    std::span<TCard> All() { return {data_, size_}; }
    std::span<const TCard> All() const { return {data_, size_}; }

private:
    TCard *data_;
    std::size_t size_;
    unsigned threads_;
};

// Each folded form of the name-variants dictionary, with the folded first
// form of its line: Авдотья and Евдокия give one key.
const std::unordered_map<std::string, std::string> &NameForms()
{
    static const std::unordered_map<std::string, std::string> forms = [] {
        std::unordered_map<std::string, std::string> map;
        for (const std::vector<std::string> &group : NameVariantGroups()) {
            const std::string head = FoldName(group.front());
            for (const std::string &form : group)
                map.try_emplace(FoldName(form), head);
        }
        return map;
    }();
    return forms;
}

// The keys of a card for likely duplicates (folded surname variant, name
// variant as the dictionary's form of it, and birth year), each given to
// each(key) as text.
class TDuplicateKeys {
public:
    template <typename TEach>
    void Of(const TCard &card, TEach &&each)
    {
        if (!card.Birth.Known || card.Surname.empty() || card.Name.empty())
            return;
        Variants(card.Surname, surnames_);
        Variants(card.Name, names_);
        const auto &forms = NameForms();
        for (std::string &name : names_)
            if (const auto found = forms.find(name); found != forms.end())
                name = found->second;
        const std::string year = std::to_string(card.BirthYear);
        for (const std::string &s : surnames_)
            for (const std::string &g : names_) {
                key_.assign(s).append(1, '\x1f').append(g).append(1, '\x1f').append(year);
                each(std::string_view(key_));
            }
    }

private:
    std::string key_;
    std::vector<std::string> surnames_, names_;
};

// A duplicate key's hash and the card that has it.
using TKeyHashes = std::vector<std::pair<std::size_t, int>>;

// Reads cards[i] for every i through one scan of the storage folder; each
// reading thread keeps its cards' texts in an arena of its own, and the
// hashes of its cards' duplicate keys in a list of its own. False when the
// user cancelled.
bool ReadCards(const std::string &storagePath, const std::vector<std::string> &names, const TFolderNameIndex &index,
               std::span<TCard> cards, unsigned threads, std::vector<TArena> &arenas,
               std::vector<TKeyHashes> &keyHashes, const TProgressReport &progress)
{
    TScanOptions options;
    options.Fields = TPersonFields::AllButComment;
    options.Listing = true;
    options.Threads = threads;
    options.Progress = progress;
    TStorageScan scan(storagePath, names, std::move(options));
    arenas.resize(scan.Threads());
    keyHashes.assign(scan.Threads(), {});
    std::vector<TDuplicateKeys> keys(scan.Threads());
    std::vector<TLinkResolver> resolvers(scan.Threads(), TLinkResolver(index));
    const bool whole = scan.Run([&](TScannedCard &read) {
        // A folder gone since the listing reads as a blank card: it keeps its
        // folder's name (the record's identifier is not kept).
        TCard &card = cards[read.Index];
        card.Identifier = names[read.Index];
        if (read.Listed && !read.Listing.Clean()) {
            card.Troubles().Conflicts = std::move(read.Listing.Conflicts);
            card.Troubles().Temporaries = std::move(read.Listing.Temporaries);
        }
        if (!read.Error.empty())
            card.Troubles().Error = read.Error;
        // List entries past a gap in the numbering and the like: read
        // again whole (rare) to name them.
        if (!card.Unreadable() && ListEntriesLeftOut() > 0)
            card.Troubles().LeftOut = LeftOutEntries(storagePath, names[read.Index], read.Record);
        // A card that says nothing at all may be no card: its file
        // missing, empty or not a card's (a blank row in the list).
        if (!card.Unreadable() && SaysNothing(read.Record))
            if (std::string why = PersonFileTrouble(storagePath, names[read.Index]); !why.empty())
                card.Troubles().Error = std::move(why);
        TLinkResolver &resolver = resolvers[read.Worker];
        Prepare(card, read.Record, resolver, arenas[read.Worker]);
        resolver.Step();
        if (read.Listed && read.Listing.Details) {
            thread_local std::string text;
            try {
                if (read.ReadFile(CardDetailsFileName.data(), text))  // a literal: ends in NUL
                    PrepareEvents(card, ParseCardDetails(text));
            } catch (const TStoreError &) {
                // Events that cannot be read tell nothing; the card is checked without them.
            }
        }
        keys[read.Worker].Of(card, [&](std::string_view key) {
            keyHashes[read.Worker].emplace_back(std::hash<std::string_view>()(key), int(read.Index));
        });
    });
    for (TLinkResolver &resolver : resolvers)
        resolver.Flush();
    if (whole)
        scan.Remember();
    return whole;
}

// ---------------------------------------------------------------------------
// The checks
// ---------------------------------------------------------------------------

bool ListNames(const std::vector<std::string> &list, std::string_view identifier)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string &e) { return SameIdentifier(e, identifier); });
}

// Whether the list names card (by the card resolved, or by the identifier with other letter case).
bool ListsCard(std::span<const TLink> list, int card, std::string_view identifier)
{
    // The resolved cards first: nearly always one of them is it, and the
    // letters need no comparing.
    return std::any_of(list.begin(), list.end(), [&](const TLink &e) { return e.Card == card; }) ||
           std::any_of(list.begin(), list.end(), [&](const TLink &e) { return SameIdentifier(e.Id, identifier); });
}

class TChecker {
public:
    // The cards' links are resolved (Prepare) already.
    TChecker(std::span<const TCard> cards, const TCheckThresholds &limits) : cards_(cards), limits_(limits) {}

    // keyHashes: every card's duplicate keys as ReadCards hashed them.
    std::vector<TFinding> Run(unsigned threads, std::vector<TKeyHashes> &keyHashes)
    {
        // Each card on its own, on every thread; each range has a checker of
        // its own, whose findings follow the ranges before it.
        std::vector<TChecker> parts(std::max(1u, threads), TChecker(cards_, limits_));
        ForEachRange(cards_.size(), unsigned(parts.size()), [&](std::size_t slice, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                parts[slice].CheckCard(int(i));
        });
        for (TChecker &part : parts) {
            for (int kind = 0; kind < FindingKindCount; ++kind)
                std::move(part.groups_[kind].begin(), part.groups_[kind].end(), std::back_inserter(groups_[kind]));
            fathersOf_.insert(fathersOf_.end(), part.fathersOf_.begin(), part.fathersOf_.end());
            mothersOf_.insert(mothersOf_.end(), part.mothersOf_.begin(), part.mothersOf_.end());
        }
        // The checks of the whole tree write findings of kinds of their own
        // and only read the cards: they run side by side.
        std::future<void> loops;
        try {
            loops = std::async(std::launch::async, [this] { CheckLoops(); });
        } catch (const std::system_error &) {
            CheckLoops();  // no thread to be had
        }
        std::exception_ptr failure;
        try {
            CheckTwoParents();
            CheckDuplicates(keyHashes);
        } catch (...) {
            failure = std::current_exception();
        }
        if (loops.valid())
            loops.get();
        if (failure)
            std::rethrow_exception(failure);
        std::vector<TFinding> all;
        for (auto &group : groups_)
            std::move(group.begin(), group.end(), std::back_inserter(all));
        return all;
    }

private:
    // The card the identifier names; -1 for none.
    // Whether card p's list (its children or its spouses) names card a.
    bool Lists(int p, int a, bool children) const
    {
        const TCard &card = cards_[std::size_t(p)];
        return ListsCard(children ? card.Children : card.Spouses, a, Rec(a).Identifier);
    }

    const TCard &Rec(int i) const { return cards_[std::size_t(i)]; }

    static TRepair Fix(TRepairKind kind, std::string_view card, std::string_view other)
    {
        return TRepair{kind, std::string(card), std::string(other)};
    }
    // A card that could not be read: what it says is unknown, so nothing is
    // concluded from its silence (it is reported once, as unreadable).
    bool Unread(int i) const { return cards_[std::size_t(i)].Unreadable(); }

    // The card as a finding names it: its display text with its folder name;
    // the folder name alone when it starts with the text (a folder named by
    // the template says all the text says), so nobody is named twice.
    std::string Name(int i) const
    {
        const TCard &card = Rec(i);
        TPersonRecord r;
        r.Surname = card.Surname;
        r.Name = card.Name;
        r.Patronymic = card.Patronymic;
        r.Birthday = card.Birthday;
        r.BirthdayDate = card.BirthdayDate;
        const std::string id(card.Identifier);
        const std::string text = PersonDisplayText(r);
        if (text.empty())
            return "[" + id + "]";
        if (id.compare(0, text.size(), text) == 0 && (id.size() == text.size() || id[text.size()] == ' '))
            return id;
        return text + " [" + id + "]";
    }

    static std::string DateText(std::string_view date, std::string_view kept)
    {
        std::string text;
        AppendCardDateValueText(text, date, kept);
        return text.empty() ? std::string(date) : text;
    }
    // The card's birth and death dates as the rules took them.
    std::string BirthText(int i) const
    {
        const TCard &card = Rec(i);
        return card.Events && !card.Events->BirthText.empty() ? card.Events->BirthText
                                                               : DateText(card.Birthday, card.BirthdayDate);
    }
    std::string DeathText(int i) const
    {
        const TCard &card = Rec(i);
        return card.Events && !card.Events->DeathText.empty() ? card.Events->DeathText
                                                               : DateText(card.Obit, card.ObitDate);
    }

    void Add(TFindingKind kind, std::vector<int> cards, std::string text, TRepair repair = {})
    {
        TFinding finding;
        finding.Kind = kind;
        for (int i : cards)
            finding.Cards.emplace_back(Rec(i).Identifier);
        finding.Text = std::move(text);
        finding.Repair = std::move(repair);
        groups_[std::size_t(kind)].push_back(std::move(finding));
    }

    void CheckCard(int a)
    {
        const TCard &card = cards_[std::size_t(a)];
        if (card.Unreadable())
            Add(TFindingKind::UnreadableCard, {a}, Name(a) + ": " + card.Trouble->Error);
        if (IsSyncConflictName(card.Identifier))
            Add(TFindingKind::SyncConflict, {a},
                "Папка карточки " + Name(a) + " похожа на копию, оставленную программой синхронизации.");
        if (card.Trouble) {
            for (const std::string &file : card.Trouble->Conflicts)
                Add(TFindingKind::SyncConflict, {a},
                    "В папке карточки " + Name(a) + " лежит копия, оставленная программой синхронизации: \"" +
                        file + "\".");
            for (const std::string &file : card.Trouble->Temporaries)
                Add(TFindingKind::InterruptedSave, {a},
                    "В папке карточки " + Name(a) + " остался временный файл прерванного сохранения: \"" + file +
                        "\".");
            if (!card.Trouble->LeftOut.empty()) {
                std::string entries;
                for (const std::string &entry : card.Trouble->LeftOut)
                    entries += (entries.empty() ? "«" : ", «") + entry + "»";
                Add(TFindingKind::LeftOutListEntries, {a},
                    "В списках карточки " + Name(a) + " есть записи, которых программа не видит (после пропуска в "
                    "нумерации, после пустой записи или под повторённым ключом): " + entries + ".",
                    Fix(TRepairKind::RenumberLists, Rec(a).Identifier, std::string()));
            }
        }

        CheckParent(a, card.Father, card.FatherIndex, true);
        CheckParent(a, card.Mother, card.MotherIndex, false);
        CheckChildren(a);
        CheckSpouses(a);
        CheckOwnDates(a);
        CheckEventDates(a);
    }

    // Checks a resolved link b: the card, or -1 after reporting a missing or own card.
    int Link(int a, int b, std::string_view identifier, const char *field, TRepairKind removal)
    {
        if (b < 0) {
            Add(TFindingKind::MissingCard, {a},
                Name(a) + " ссылается на несуществующую карточку \"" + std::string(identifier) + "\" (поле \"" +
                    field + "\").",
                Fix(removal, Rec(a).Identifier, std::string(identifier)));
            return -1;
        }
        if (b == a) {
            Add(TFindingKind::SelfLink, {a}, Name(a) + " ссылается на саму себя (поле \"" + field + "\").");
            return -1;
        }
        return b;
    }

    void CheckParent(int a, std::string_view parentId, int parent, bool father)
    {
        if (parentId.empty())
            return;
        const int p = Link(a, parent, parentId, father ? "Отец" : "Мать", father ? TRepairKind::RemoveFather
                                                                         : TRepairKind::RemoveMother);
        if (p < 0 || Unread(p))
            return;
        const char *role = father ? "отцом" : "матерью";
        if (Rec(p).Sex == (father ? 2 : 1))
            Add(TFindingKind::ParentSex, {a, p},
                Name(a) + " называет " + role + " " + Name(p) + ", но у " + Name(p) + " указан " +
                    (father ? "женский" : "мужской") + " пол.");
        if (!Lists(p, a, true))
            Add(TFindingKind::OneSidedParent, {a, p},
                Name(a) + " называет " + role + " " + Name(p) + ", но в списке детей " + Name(p) + " нет " +
                    Name(a) + ".",
                Fix(TRepairKind::AddChild, Rec(p).Identifier, Rec(a).Identifier));
        CheckParentDates(a, p, father);
    }

    void CheckChildren(int a)
    {
        const std::span<const TLink> children = cards_[std::size_t(a)].Children;
        for (std::size_t k = 0; k < children.size(); ++k) {
            const std::string_view childId = children[k].Id;
            bool seen = false;
            std::size_t times = 1;
            for (std::size_t j = 0; j < children.size(); ++j)
                if (j != k && SameIdentifier(children[j].Id, childId)) {
                    seen = seen || j < k;
                    ++times;
                }
            if (seen)
                continue;  // reported with its first entry
            if (times > 1)
                Add(TFindingKind::RepeatedChild, {a},
                    Name(a) + " называет ребёнка \"" + std::string(childId) + "\" в списке детей " + std::to_string(times) +
                        " раза.");
            const int c = Link(a, children[k].Card, childId, "Дети", TRepairKind::RemoveChild);
            if (c < 0 || Unread(c))
                continue;
            const TCard &child = Rec(c);
            const std::int32_t sex = Rec(a).Sex;
            if (sex == 1)
                fathersOf_.emplace_back(c, a);
            else if (sex == 2)
                mothersOf_.emplace_back(c, a);
            const TCard &childCard = cards_[std::size_t(c)];
            if (childCard.FatherIndex == a || childCard.MotherIndex == a || SameIdentifier(child.Father, Rec(a).Identifier) ||
                SameIdentifier(child.Mother, Rec(a).Identifier))
                continue;
            // The missing side is written only into an empty place (or one naming
            // no card): a child that names another father is a question for the user.
            TRepair repair;
            const std::string_view slot = sex == 1 ? child.Father : child.Mother;
            const int named = sex == 1 ? cards_[std::size_t(c)].FatherIndex : cards_[std::size_t(c)].MotherIndex;
            if ((sex == 1 || sex == 2) && (slot.empty() || named < 0))
                repair = Fix(TRepairKind::SetParent, child.Identifier, Rec(a).Identifier);
            Add(TFindingKind::OneSidedChild, {a, c},
                Name(a) + " называет своим ребёнком " + Name(c) + ", но " + Name(c) + " не называет " + Name(a) +
                    " ни отцом, ни матерью.",
                std::move(repair));
        }
    }

    void CheckSpouses(int a)
    {
        const std::span<const TLink> spouses = cards_[std::size_t(a)].Spouses;
        for (std::size_t k = 0; k < spouses.size(); ++k) {
            if (std::any_of(spouses.begin(), spouses.begin() + std::ptrdiff_t(k),
                            [&](const TLink &e) { return SameIdentifier(e.Id, spouses[k].Id); }))
                continue;
            const int s = Link(a, spouses[k].Card, spouses[k].Id, "Супруги", TRepairKind::RemoveSpouse);
            if (s < 0 || Unread(s))
                continue;
            if (!Lists(s, a, false))
                Add(TFindingKind::OneSidedSpouse, {a, s},
                    Name(a) + " называет супругом " + Name(s) + ", но в списке супругов " + Name(s) + " нет " +
                        Name(a) + ".",
                    Fix(TRepairKind::AddSpouse, Rec(s).Identifier, Rec(a).Identifier));
        }
    }

    void CheckOwnDates(int a)
    {
        const TCard &life = cards_[std::size_t(a)];
        if (!life.Birth.Known || !life.Death.Known)
            return;
        if (life.Birth.First.Number > life.Death.Last.Number)
            Add(TFindingKind::BornAfterDeath, {a},
                Name(a) + ": дата рождения (" + BirthText(a) + ") позже даты смерти (" + DeathText(a) + ").");
        else if (FullYearsBetween(life.Birth.Last, life.Death.First) > limits_.MaxLifeYears)
            Add(TFindingKind::LongLife, {a},
                Name(a) + ": от рождения (" + BirthText(a) + ") до смерти (" + DeathText(a) + ") больше " +
                    std::to_string(limits_.MaxLifeYears) + " лет.");
    }

    // Events dated wholly before the birth or after the burial.
    void CheckEventDates(int a)
    {
        const TCard &card = Rec(a);
        if (!card.Events)
            return;
        const TDateSpan &burial = card.Events->Burial;
        for (const TEventDates::TDated &e : card.Events->Events) {
            if (!e.Life && card.Birth.Known && e.Span.Last.Number < card.Birth.First.Number)
                Add(TFindingKind::EventBeforeBirth, {a},
                    Name(a) + ": " + e.Name + " (" + e.Text + ") раньше рождения (" + BirthText(a) + ").");
            if (!e.Burial && !e.Probate && burial.Known && e.Span.First.Number > burial.Last.Number)
                Add(TFindingKind::EventAfterBurial, {a},
                    Name(a) + ": " + e.Name + " (" + e.Text + ") позже погребения.");
        }
    }

    void CheckParentDates(int a, int p, bool father)
    {
        const TDateSpan &birth = cards_[std::size_t(a)].Birth;
        if (!birth.Known)
            return;
        const TCard &parent = cards_[std::size_t(p)];
        // Named only for a finding: most links have none.
        const auto who = [&] { return (father ? "отца " : "матери ") + Name(p); };
        if (parent.Birth.Known) {
            if (parent.Birth.First.Number > birth.Last.Number) {
                Add(TFindingKind::ParentBornAfterChild, {a, p},
                    Name(a) + ": дата рождения " + who() + " (" + BirthText(p) +
                        ") позже даты рождения ребёнка (" + BirthText(a) + ").");
            } else {
                const int youngest = FullYearsBetween(parent.Birth.Last, birth.First);
                const int oldest = FullYearsBetween(parent.Birth.First, birth.Last);
                const int minAge = father ? limits_.FatherMinAge : limits_.MotherMinAge;
                const int maxAge = father ? limits_.FatherMaxAge : limits_.MotherMaxAge;
                const TFindingKind kind = father ? TFindingKind::FatherAge : TFindingKind::MotherAge;
                if (oldest < minAge)
                    Add(kind, {a, p},
                        Name(a) + ": " + who() + " при рождении ребёнка было меньше " + std::to_string(minAge) +
                            " лет.");
                else if (youngest > maxAge)
                    Add(kind, {a, p},
                        Name(a) + ": " + who() + " при рождении ребёнка было больше " + std::to_string(maxAge) +
                            " лет.");
            }
        }
        if (!parent.Death.Known)
            return;
        const std::int64_t after = birth.First.Number - parent.Death.Last.Number;
        if (!father && after > 0)
            Add(TFindingKind::BornAfterMotherDeath, {a, p},
                Name(a) + ": дата рождения (" + BirthText(a) + ") позже смерти " +
                    who() + " (" + DeathText(p) + ").");
        else if (father && after > limits_.MaxDaysAfterFatherDeath)
            Add(TFindingKind::BornAfterFatherDeath, {a, p},
                Name(a) + ": дата рождения (" + BirthText(a) +
                    ") больше чем через " +
                    std::to_string(limits_.MaxDaysAfterFatherDeath) + " дней после смерти " + who() + " (" +
                    DeathText(p) + ").");
    }

    void CheckTwoParents()
    {
        for (const bool fathers : {true, false}) {
            auto &pairs = fathers ? fathersOf_ : mothersOf_;
            std::stable_sort(pairs.begin(), pairs.end(),
                             [](const auto &x, const auto &y) { return x.first < y.first; });
            for (std::size_t b = 0; b < pairs.size();) {
                std::size_t e = b;
                while (e < pairs.size() && pairs[e].first == pairs[b].first)
                    ++e;
                if (e - b > 1) {
                    std::vector<int> listers;
                    for (std::size_t k = b; k < e; ++k)
                        listers.push_back(pairs[k].second);
                    std::sort(listers.begin(), listers.end(),
                              [&](int x, int y) { return Rec(x).Identifier < Rec(y).Identifier; });
                    std::vector<int> involved{pairs[b].first};
                    std::string names;
                    for (int p : listers) {
                        involved.push_back(p);
                        names += (names.empty() ? "" : ", ") + Name(p);
                    }
                    Add(TFindingKind::TwoFathers, involved,
                        Name(pairs[b].first) + " называют своим ребёнком " + std::to_string(e - b) +
                            (fathers ? " мужчины: " : " женщины: ") + names + ".");
                }
                b = e;
            }
        }
    }

    // Every card that is its own ancestor, by the links of both sides (a
    // card's father and mother, and the cards whose children lists name it):
    // the strongly connected components of that graph, found by one
    // depth-first search with white (unseen), grey (on the search path or
    // waiting in its component) and black (done) cards, in linear time.
    void CheckLoops()
    {
        const std::size_t n = cards_.size();
        // The parents of each card in one array (each card's in the order its
        // links were met, each once), begun at first[card].
        std::vector<std::pair<int, int>> links;  // child, parent
        links.reserve(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            for (const int p : {cards_[i].FatherIndex, cards_[i].MotherIndex})
                if (p >= 0 && p != int(i))
                    links.emplace_back(int(i), p);
            for (const TLink &child : cards_[i].Children)
                if (child.Card >= 0 && child.Card != int(i))
                    links.emplace_back(child.Card, int(i));
        }
        std::vector<std::size_t> first(n + 1, 0);
        for (const auto &link : links)
            ++first[std::size_t(link.first) + 1];
        for (std::size_t i = 0; i < n; ++i)
            first[i + 1] += first[i];
        std::vector<int> all(links.size());
        {
            std::vector<std::size_t> at(first.begin(), first.end() - 1);
            for (const auto &[child, parent] : links)
                all[at[std::size_t(child)]++] = parent;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t begin = kept;
            for (std::size_t k = first[i]; k < first[i + 1]; ++k)
                if (std::find(all.begin() + std::ptrdiff_t(begin), all.begin() + std::ptrdiff_t(kept), all[k]) ==
                    all.begin() + std::ptrdiff_t(kept))
                    all[kept++] = all[k];
            first[i] = begin;
        }
        first[n] = kept;
        const TParents parents{all, first};

        constexpr int White = -1;
        std::vector<int> order(n, White);  // discovery number; White until seen
        std::vector<int> low(n, 0);
        std::vector<char> black(n, 0);
        std::vector<int> component;          // grey cards not yet in a finished component
        std::vector<std::pair<int, std::size_t>> path;  // the search path: card, next edge
        int counter = 0;
        for (std::size_t root = 0; root < n; ++root) {
            if (order[root] != White)
                continue;
            path.emplace_back(int(root), 0);
            order[root] = low[root] = counter++;
            component.push_back(int(root));
            while (!path.empty()) {
                auto &[v, next] = path.back();
                const std::span<const int> out = parents[v];
                if (next < out.size()) {
                    const int w = out[next++];
                    if (order[std::size_t(w)] == White) {
                        order[std::size_t(w)] = low[std::size_t(w)] = counter++;
                        component.push_back(w);
                        path.emplace_back(w, 0);
                    } else if (!black[std::size_t(w)]) {
                        low[std::size_t(v)] = std::min(low[std::size_t(v)], order[std::size_t(w)]);
                    }
                    continue;
                }
                const int done = v;
                path.pop_back();
                if (!path.empty())
                    low[std::size_t(path.back().first)] =
                        std::min(low[std::size_t(path.back().first)], low[std::size_t(done)]);
                if (low[std::size_t(done)] != order[std::size_t(done)])
                    continue;
                // done is the first card of its component: the cards above it on the stack belong to it.
                // Searched from the top: without loops it is the top card itself.
                const auto top = std::find(component.rbegin(), component.rend(), done).base() - 1;
                std::vector<int> loop(top, component.end());
                component.erase(top, component.end());
                for (int c : loop)
                    black[std::size_t(c)] = 1;
                if (loop.size() > 1)
                    ReportLoop(loop, parents);
            }
        }
    }

    // Each card's parents, as CheckLoops gathers them.
    struct TParents {
        const std::vector<int> &All;
        const std::vector<std::size_t> &First;
        std::span<const int> operator[](int card) const
        {
            return std::span<const int>(All.data() + First[std::size_t(card)],
                                        First[std::size_t(card) + 1] - First[std::size_t(card)]);
        }
    };

    void ReportLoop(std::vector<int> loop, const TParents &parents)
    {
        // In discovery order; a simple circle (each card with one parent on
        // it) is then also the order of the links, and is shown as one.
        bool circle = true;
        for (std::size_t k = 0; k < loop.size() && circle; ++k) {
            const int next = loop[(k + 1) % loop.size()];
            const std::span<const int> out = parents[loop[k]];
            circle = std::find(out.begin(), out.end(), next) != out.end() &&
                     std::count_if(out.begin(), out.end(), [&](int p) {
                         return std::find(loop.begin(), loop.end(), p) != loop.end();
                     }) == 1;
        }
        // The same loop is shown the same way whatever order the folder is listed in.
        const auto less = [&](int x, int y) { return Rec(x).Identifier < Rec(y).Identifier; };
        if (circle)
            std::rotate(loop.begin(), std::min_element(loop.begin(), loop.end(), less), loop.end());
        else
            std::sort(loop.begin(), loop.end(), less);
        std::string text;
        for (int c : loop)
            text += (text.empty() ? "" : circle ? " → " : ", ") + Name(c);
        if (circle)
            text = "Каждая карточка — предок самой себя (стрелка ведёт к родителю): " + text + " → " + Name(loop[0]) +
                   ".";
        else
            text = "Каждая из этих карточек — предок самой себя: " + text + ".";
        Add(TFindingKind::Loop, loop, std::move(text));
    }

    void CheckDuplicates(std::vector<TKeyHashes> &keyHashes)
    {
        // Cards that share a surname variant, a name variant and the birth
        // year fall into one group (a union of sets over the shared keys),
        // unless both name a patronymic and no variant of it is shared: then
        // their fathers differ, and so do they.
        const std::size_t n = cards_.size();
        std::vector<int> parent(n);
        std::iota(parent.begin(), parent.end(), 0);
        auto root = [&](int x) {
            while (parent[std::size_t(x)] != x)
                x = parent[std::size_t(x)] = parent[std::size_t(parent[std::size_t(x)])];
            return x;
        };
        // Each key as its hash first: only cards whose hashes meet have
        // their keys made as text again and compared.
        TKeyHashes hashes = std::move(keyHashes.front());
        for (std::size_t k = 1; k < keyHashes.size(); ++k)
            hashes.insert(hashes.end(), keyHashes[k].begin(), keyHashes[k].end());
        std::sort(hashes.begin(), hashes.end());
        hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
        bool any = false;
        TDuplicateKeys keysOf;
        std::vector<std::pair<std::string, int>> keys;
        std::vector<std::vector<std::string>> patronymics;
        for (std::size_t hb = 0; hb < hashes.size();) {
            std::size_t he = hb + 1;
            while (he < hashes.size() && hashes[he].first == hashes[hb].first)
                ++he;
            if (he - hb < 2) {
                hb = he;
                continue;
            }
            keys.clear();
            for (std::size_t k = hb; k < he; ++k)
                keysOf.Of(cards_[std::size_t(hashes[k].second)], [&](std::string_view key) {
                    if (std::hash<std::string_view>()(key) == hashes[hb].first)
                        keys.emplace_back(key, hashes[k].second);
                });
            hb = he;
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            for (std::size_t b = 0; b < keys.size();) {
                std::size_t e = b + 1;
                while (e < keys.size() && keys[e].first == keys[b].first)
                    ++e;
                if (e - b > 1) {
                    patronymics.clear();
                    for (std::size_t k = b; k < e; ++k)
                        patronymics.push_back(NameVariants(Rec(keys[k].second).Patronymic));
                    for (std::size_t x = b; x < e; ++x)
                        for (std::size_t y = x + 1; y < e; ++y) {
                            const auto &px = patronymics[x - b], &py = patronymics[y - b];
                            const bool differ = !px.empty() && !py.empty() &&
                                                std::none_of(px.begin(), px.end(), [&](const std::string &v) {
                                                    return std::find(py.begin(), py.end(), v) != py.end();
                                                });
                            if (!differ && root(keys[x].second) != root(keys[y].second)) {
                                parent[std::size_t(root(keys[x].second))] = root(keys[y].second);
                                any = true;
                            }
                        }
                }
                b = e;
            }
        }
        if (!any)
            return;
        // Groups in listing order of their first card, cards by identifier.
        std::vector<int> members(n, 0);
        for (std::size_t i = 0; i < n; ++i)
            ++members[std::size_t(root(int(i)))];
        std::unordered_map<int, std::size_t> slot;
        std::vector<std::vector<int>> ordered;
        for (std::size_t i = 0; i < n; ++i) {
            const int r = root(int(i));
            if (members[std::size_t(r)] < 2)
                continue;
            const auto [it, added] = slot.try_emplace(r, ordered.size());
            if (added)
                ordered.emplace_back();
            ordered[it->second].push_back(int(i));
        }
        const auto byIdentifier = [&](int x, int y) { return Rec(x).Identifier < Rec(y).Identifier; };
        for (std::vector<int> &group : ordered)
            std::sort(group.begin(), group.end(), byIdentifier);
        for (const std::vector<int> &group : ordered) {
            std::string names;
            for (int c : group)
                names += (names.empty() ? "" : ", ") + Name(c);
            Add(TFindingKind::LikelyDuplicate, group,
                "Возможно, это один человек (те же фамилия, имя и год рождения): " + names + ".");
        }
    }

    std::span<const TCard> cards_;
    const TCheckThresholds &limits_;
    std::vector<std::pair<int, int>> fathersOf_, mothersOf_;  // child, parent listing it
    std::vector<TFinding> groups_[FindingKindCount];
};

bool CardExists(const std::string &storagePath, const std::string &identifier)
{
    const std::string folder = CardFolderPath(storagePath, identifier);
    struct stat st;
    return !identifier.empty() && !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string_view FindingKindTitle(TFindingKind kind)
{
    switch (kind) {
    case TFindingKind::UnreadableCard: return "Карточки, которые не удалось прочитать";
    case TFindingKind::OneSidedParent: return "Родитель не называет ребёнка";
    case TFindingKind::OneSidedChild: return "Ребёнок не называет родителя";
    case TFindingKind::OneSidedSpouse: return "Супруг не называет супруга";
    case TFindingKind::MissingCard: return "Ссылки на несуществующие карточки";
    case TFindingKind::SelfLink: return "Ссылки карточки на саму себя";
    case TFindingKind::RepeatedChild: return "Ребёнок указан в списке дважды";
    case TFindingKind::ParentSex: return "Пол родителя не подходит";
    case TFindingKind::TwoFathers: return "Ребёнок у двух отцов или двух матерей";
    case TFindingKind::Loop: return "Карточки, которые сами себе предки";
    case TFindingKind::LongLife: return "Слишком долгая жизнь";
    case TFindingKind::MotherAge: return "Возраст матери при рождении ребёнка";
    case TFindingKind::FatherAge: return "Возраст отца при рождении ребёнка";
    case TFindingKind::BornAfterDeath: return "Рождение после смерти";
    case TFindingKind::BornAfterMotherDeath: return "Рождение после смерти матери";
    case TFindingKind::BornAfterFatherDeath: return "Рождение долго после смерти отца";
    case TFindingKind::ParentBornAfterChild: return "Родитель родился позже ребёнка";
    case TFindingKind::LikelyDuplicate: return "Возможные двойники";
    case TFindingKind::EventBeforeBirth: return "События до рождения";
    case TFindingKind::EventAfterBurial: return "События после погребения";
    case TFindingKind::SyncConflict: return "Копии, оставленные программами синхронизации";
    case TFindingKind::InterruptedSave: return "Временные файлы прерванных сохранений";
    case TFindingKind::LeftOutListEntries: return "Записи списков, которых программа не видит";
    }
    return {};
}

TCheckReport CheckTree(const std::string &storagePath, const TCheckThresholds &thresholds,
                       const TProgressReport &progress, unsigned threads)
{
    const std::vector<std::string> names = ListCardFolders(storagePath);
    const TFolderNameIndex index(names.size(), [&](std::size_t i) -> const std::string & { return names[i]; });
    if (threads == 0)
        threads = ScanThreads(names.size());
    TCards cards(names.size(), threads);
    std::vector<TArena> arenas;
    std::vector<TKeyHashes> keyHashes;
    TCheckReport result;
    if (!ReadCards(storagePath, names, index, cards.All(), threads, arenas, keyHashes, progress)) {
        result.Cancelled = true;
        return result;
    }
    result.CardCount = names.size();
    result.Findings = TChecker(cards.All(), thresholds).Run(threads, keyHashes);
    return result;
}

std::string FindingsText(const std::string &storagePath, const TCheckReport &report)
{
    std::string text = "Проверка древа: " + storagePath + "\r\n";
    text += "Карточек: " + std::to_string(report.CardCount) + ", замечаний: " +
            std::to_string(report.Findings.size()) + "\r\n";
    for (std::size_t b = 0; b < report.Findings.size();) {
        std::size_t e = b;
        while (e < report.Findings.size() && report.Findings[e].Kind == report.Findings[b].Kind)
            ++e;
        text += "\r\n";
        text += FindingKindTitle(report.Findings[b].Kind);
        text += " (" + std::to_string(e - b) + ")\r\n";
        for (; b < e; ++b)
            text += "\t" + report.Findings[b].Text + "\r\n";
    }
    return text;
}

std::string RepairText(const std::string &storagePath, const TRepair &repair)
{
    const std::string card = "«" + repair.Card + "»", other = "«" + repair.Other + "»";
    switch (repair.Kind) {
    case TRepairKind::None:
        return std::string();
    case TRepairKind::AddChild:
        return "В список детей карточки " + card + " будет добавлена карточка " + other + ".";
    case TRepairKind::SetParent: {
        const std::int32_t sex = CardExists(storagePath, repair.Other) ? LoadPerson(repair.Other, storagePath).Sex : 0;
        return "В карточке " + card + " " + (sex == 2 ? "матерью" : sex == 1 ? "отцом" : "родителем") +
               " будет записана карточка " + other + ".";
    }
    case TRepairKind::AddSpouse:
        return "В список супругов карточки " + card + " будет добавлена карточка " + other + ".";
    case TRepairKind::RemoveFather:
        return "Из карточки " + card + " будет убран отец " + other + ", карточки которого нет.";
    case TRepairKind::RemoveMother:
        return "Из карточки " + card + " будет убрана мать " + other + ", карточки которой нет.";
    case TRepairKind::RemoveChild:
        return "Из списка детей карточки " + card + " будет убран " + other + ", карточки которого нет.";
    case TRepairKind::RemoveSpouse:
        return "Из списка супругов карточки " + card + " будет убран " + other + ", карточки которого нет.";
    case TRepairKind::RenumberLists:
        return "Списки супругов и детей карточки " + card +
               " будут записаны заново со всеми записями, пронумерованными подряд.";
    }
    return std::string();
}

bool ApplyRepair(const std::string &storagePath, const TFinding &finding)
{
    const TRepair &repair = finding.Repair;
    if (repair.Kind == TRepairKind::None || !CardExists(storagePath, repair.Card))
        return false;
    const TPersonRecord card = LoadPerson(repair.Card, storagePath);
    const std::vector<std::string> children = SplitList(card.Children), spouses = SplitList(card.Spouses);
    const bool otherExists = CardExists(storagePath, repair.Other);
    TPersonRecord other;
    if (otherExists)
        other = LoadPerson(repair.Other, storagePath);

    switch (repair.Kind) {
    case TRepairKind::None:
        return false;
    case TRepairKind::AddChild:  // Card is the parent, Other the child naming it
        if (!otherExists || ListNames(children, repair.Other) ||
            !(SameIdentifier(other.Father, repair.Card) || SameIdentifier(other.Mother, repair.Card)))
            return false;
        AddChildLink(storagePath, repair.Card, repair.Other);
        return true;
    case TRepairKind::SetParent: {  // Card is the child, Other the parent listing it
        if (!otherExists || !ListNames(SplitList(other.Children), repair.Card) || (other.Sex != 1 && other.Sex != 2))
            return false;
        const std::string &slot = other.Sex == 1 ? card.Father : card.Mother;
        if (!slot.empty() && CardExists(storagePath, slot))
            return false;
        SetParentLink(storagePath, repair.Card, other);
        return true;
    }
    case TRepairKind::AddSpouse:  // Card is the spouse, Other the card naming it
        if (!otherExists || ListNames(spouses, repair.Other) || !ListNames(SplitList(other.Spouses), repair.Card))
            return false;
        SetSpouseLink(storagePath, repair.Card, repair.Other);
        return true;
    case TRepairKind::RemoveFather:
    case TRepairKind::RemoveMother: {
        const bool father = repair.Kind == TRepairKind::RemoveFather;
        if (otherExists || (father ? card.Father : card.Mother) != repair.Other)
            return false;
        TPersonRecord parent;
        parent.Identifier = repair.Other;
        parent.Sex = father ? 1 : 2;
        ClearParentLink(storagePath, repair.Card, parent);
        return true;
    }
    case TRepairKind::RemoveChild:
        if (otherExists || !ListNames(children, repair.Other))
            return false;
        RemoveChildLink(storagePath, repair.Card, repair.Other);
        return true;
    case TRepairKind::RemoveSpouse:
        if (otherExists || !ListNames(spouses, repair.Other))
            return false;
        ClearSpouseLink(storagePath, repair.Card, repair.Other);
        return true;
    case TRepairKind::RenumberLists: {
        const TPersonRecord whole = LoadPersonWithWholeLists(repair.Card, storagePath);
        if (!ListsDiffer(card.Spouses, whole.Spouses) && !ListsDiffer(card.Children, whole.Children))
            return false;
        TPersonRecord renumbered = card;
        renumbered.Spouses = whole.Spouses;
        renumbered.Children = whole.Children;
        SavePerson(storagePath, renumbered);
        return true;
    }
    }
    return false;
}
