#include "gedcom/GedcomExport.h"

#include "gedcom/GedcomDate.h"

#include "gedcom/GedcomMapping.h"
#include "gedcom/Zip.h"
#include "store/Arena.h"
#include "store/Ascii.h"
#include "store/FolderNameIndex.h"
#include "store/CardDate.h"
#include "store/CardDetails.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/CommaText.h"
#include "store/FileIO.h"
#include "store/Leftovers.h"
#include "store/Links.h"
#include "store/ListText.h"
#include "store/StorageScan.h"
#include "store/StoreError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <span>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace gedcom {

TExportCancelled::TExportCancelled() : TExportError("Экспорт прерван.") {}

std::optional<TGedcomFormat> GedcomFormatByName(std::string_view name)
{
    if (name == "5.5.1")
        return TGedcomFormat::Gedcom551;
    if (name == "7" || name == "7.0")
        return TGedcomFormat::Gedcom70;
    if (name == "gdz")
        return TGedcomFormat::Gedzip;
    return std::nullopt;
}

namespace {

// 5.5.1 counts the line end in its 255 bytes.
constexpr std::size_t MaxLine551 = 255;
constexpr std::string_view LineEnd = "\r\n";


// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where a 5.5.1 value too long for its line is cut: as late as the room
// allows, never inside a UTF-8 character, and never next to a blank (readers
// trim line ends) or inside "@@", so that joining the CONC lines again gives
// the value byte for byte. Only a value with no such place falls back to any
// character boundary.
std::size_t ConcCut(std::string_view value, std::size_t room)
{
    auto boundary = [&](std::size_t p) { return p > 0 && p < value.size() && !IsContinuationByte(value[p]); };
    for (std::size_t p = room; p > room / 2; --p)
        if (boundary(p) && value[p - 1] != ' ' && value[p] != ' ' && value[p - 1] != '@' && value[p] != '@')
            return p;
    // An "@@" pair stays whole: every "@" of the escaped value is doubled, so
    // a cut is safe after an even number of "@" in a row.
    auto pairsWhole = [&](std::size_t p) {
        std::size_t ats = 0;
        while (ats < p && value[p - 1 - ats] == '@')
            ++ats;
        return ats % 2 == 0;
    };
    for (std::size_t p = room; p > 0; --p)
        if (boundary(p) && pairsWhole(p))
            return p;
    return room;  // not reached for room >= 4
}

class TLines {
public:
    explicit TLines(TGedcomFormat format) : v7_(format != TGedcomFormat::Gedcom551) {}

    std::string Text;

    void Record(std::string_view xref, std::string_view tag)
    {
        Text += "0 ";
        if (!xref.empty()) {
            Text += xref;
            Text += ' ';
        }
        Text += tag;
        Text += LineEnd;
    }

    void Pointer(int level, std::string_view tag, std::string_view xref)
    {
        Head(level, tag);
        Text += ' ';
        Text += xref;
        Text += LineEnd;
    }

    // A tag with no value.
    void Bare(int level, std::string_view tag)
    {
        Head(level, tag);
        Text += LineEnd;
    }

    // A text value: line breaks (CR LF, LF or CR) become CONT lines; in 5.5.1
    // a line longer than the limit goes on in CONC lines.
    void Value(int level, std::string_view tag, std::string_view value)
    {
        std::size_t pos = 0;
        bool first = true;
        for (;;) {
            std::size_t end = pos;
            while (end < value.size() && value[end] != '\r' && value[end] != '\n')
                ++end;
            OneLine(first ? level : level + 1, first ? tag : std::string_view("CONT"), value.substr(pos, end - pos),
                    level + 1);
            first = false;
            if (end == value.size())
                break;
            pos = end + (value[end] == '\r' && end + 1 < value.size() && value[end + 1] == '\n' ? 2 : 1);
        }
    }

private:
    void Head(int level, std::string_view tag)
    {
        Text += static_cast<char>('0' + level);
        Text += ' ';
        Text += tag;
    }

    // "@" is written "@@": everywhere in 5.5.1, at the start of a value in 7.0.
    std::string Escaped(std::string_view line) const
    {
        std::string escaped;
        escaped.reserve(line.size() + 2);
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '@' && (!v7_ || i == 0))
                escaped += '@';
            escaped += line[i];
        }
        return escaped;
    }

    void OneLine(int level, std::string_view tag, std::string_view line, int concLevel)
    {
        const bool hasAt = line.find('@') != std::string_view::npos;
        const std::string escapedStore = hasAt ? Escaped(line) : std::string();
        std::string_view rest = hasAt ? std::string_view(escapedStore) : line;
        Head(level, tag);
        if (!v7_) {
            // level digit, blank, tag, blank, value, line end
            std::size_t room = MaxLine551 - 2 - tag.size() - 1 - LineEnd.size();
            while (rest.size() > room) {
                const std::size_t cut = ConcCut(rest, room);
                Text += ' ';
                Text += rest.substr(0, cut);
                Text += LineEnd;
                rest.remove_prefix(cut);
                Head(concLevel, "CONC");
                room = MaxLine551 - 2 - 4 - 1 - LineEnd.size();
            }
        }
        if (!rest.empty()) {
            Text += ' ';
            Text += rest;
        }
        Text += LineEnd;
    }

    bool v7_;
};

// ---------------------------------------------------------------------------
// Cards as read for the export
// ---------------------------------------------------------------------------

// A card as the export keeps it: its texts view the arena of the thread
// that read it (TCards).
struct TCard {
    std::string_view Identifier, Name, Surname, Patronymic, Birthday, Obit, Comment, Biography;
    std::string_view Details;  // details.txt as read
    std::string_view BirthdayDate, ObitDate;  // what the card keeps beside its dates
    std::string_view Father, Mother, Spouses, Children;  // the links as the card holds them
    std::int32_t Sex = 0;
    bool Photo = false;
    bool Thumbnail = false;
    std::span<const std::string_view> Documents;  // file names inside documents/, sorted
    // The cards the links name, by position in the export (-1: none): the
    // lists keep an entry for each line of the list, naming a card or not.
    int FatherCard = -1, MotherCard = -1;
    std::span<int> SpouseCards, ChildCards;
};

// The cards of an export, and the arenas their texts are kept in.
struct TCards {
    std::vector<TCard> List;
    std::vector<TArena> Arenas;
    // The card folders as listed, and the scan that read them, for Remember
    // to keep what it learned of them.
    std::unique_ptr<std::vector<std::string>> Listed;
    std::unique_ptr<TStorageScan> Scan;

    void Remember() const
    {
        if (Scan)
            Scan->Remember();
    }
};

// A card's files besides person.ini as they are read, before they are kept:
// each reading thread reads card after card into one, whose strings keep
// their room.
struct TCardFiles {
    std::string Biography;
    std::string Details;
    bool Photo = false;
    bool Thumbnail = false;
    std::vector<std::string> Documents;
};

// The files of the scanned card that its listing names; the photo and
// thumbnail only as there or not.
void ReadFiles(TScannedCard &scanned, TCardFiles &files)
{
    files.Photo = scanned.Listing.Photo;
    files.Thumbnail = scanned.Listing.Thumbnail;
    files.Biography.clear();
    files.Details.clear();
    files.Documents.clear();
    if (scanned.Listing.Biography)
        scanned.ReadFile("biography.txt", files.Biography);
    if (scanned.Listing.Details)
        scanned.ReadFile(CardDetailsFileName.data(), files.Details);  // a literal: ends in NUL
    if (scanned.Listing.Documents)
        scanned.ListDocuments(files.Documents);
}

// An entry for each line of the list, naming no card yet.
std::span<int> Unresolved(std::string_view list, TArena &arena)
{
    thread_local std::vector<int> entries;
    entries.clear();
    ForEachListEntry(list, [&](std::string_view) { entries.push_back(-1); });
    return arena.Array(std::span<const int>(entries));
}

// Keeps the card read in the arena.
void Keep(const TPersonRecord &r, const TCardFiles &read, TArena &arena, TCard &card)
{
    card.Identifier = arena.Keep(r.Identifier);
    card.Name = arena.Keep(r.Name);
    card.Surname = arena.Keep(r.Surname);
    card.Patronymic = arena.Keep(r.Patronymic);
    card.Birthday = arena.Keep(r.Birthday);
    card.Obit = arena.Keep(r.Obit);
    card.BirthdayDate = arena.Keep(r.BirthdayDate);
    card.ObitDate = arena.Keep(r.ObitDate);
    card.Comment = arena.Keep(r.Comment);
    card.Biography = arena.Keep(read.Biography);
    card.Details = arena.Keep(read.Details);
    card.Father = arena.Keep(r.Father);
    card.Mother = arena.Keep(r.Mother);
    card.Spouses = arena.Keep(r.Spouses);
    card.Children = arena.Keep(r.Children);
    card.Sex = r.Sex;
    card.Photo = read.Photo;
    card.Thumbnail = read.Thumbnail;
    thread_local std::vector<std::string_view> documents;
    documents.clear();
    for (const std::string &document : read.Documents)
        documents.push_back(arena.Keep(document));
    card.Documents = arena.Array(std::span<const std::string_view>(documents));
    card.SpouseCards = Unresolved(card.Spouses, arena);
    card.ChildCards = Unresolved(card.Children, arena);
}

// Hands the card's links to the resolver, which sets the cards they name.
void ResolveLinks(TCard &card, TLinkResolver &resolver)
{
    resolver.Add(&card.FatherCard, card.Father);
    resolver.Add(&card.MotherCard, card.Mother);
    const auto each = [&](std::string_view list, std::span<int> cards) {
        std::size_t k = 0;
        ForEachListEntry(list, [&](std::string_view entry) { resolver.Add(&cards[k++], entry); });
    };
    each(card.Spouses, card.SpouseCards);
    each(card.Children, card.ChildCards);
}

// ResolveLinks for every card, by the cards' own identifiers.
void ResolveLinks(std::vector<TCard> &cards)
{
    std::vector<std::string> ids(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i)
        ids[i] = cards[i].Identifier;
    const TFolderNameIndex index(ids.size(), [&](std::size_t i) -> const std::string & { return ids[i]; });
    TLinkResolver resolver(index);
    for (TCard &card : cards) {
        ResolveLinks(card, resolver);
        resolver.Step();
    }
    resolver.Flush();
}

// Runs beside() on a thread of its own while own() runs on this one, and
// returns once both have ended, throwing the first exception either threw.
// False, having run neither, when no thread is to be had.
template <typename TBeside, typename TOwn>
bool RunSideBySide(TBeside beside, TOwn own)
{
    std::exception_ptr failure;
    std::thread other;
    try {
        other = std::thread([&] {
            try {
                beside();
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (const std::system_error &) {
        return false;
    }
    try {
        own();
    } catch (...) {
        other.join();
        throw;
    }
    other.join();
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

// Latin and Cyrillic letters in upper case, byte for byte otherwise: the
// folding under which an import tells folder names apart.
std::string Folded(std::string_view text)
{
    std::string folded(text);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        auto &c = reinterpret_cast<unsigned char &>(folded[i]);
        if (c >= 'a' && c <= 'z') {
            c = static_cast<unsigned char>(c - 32);
        } else if (i + 1 < folded.size() && (c == 0xD0 || c == 0xD1)) {
            auto &d = reinterpret_cast<unsigned char &>(folded[i + 1]);
            if (c == 0xD0 && d >= 0xB0 && d <= 0xBF) {  // а to п
                d = static_cast<unsigned char>(d - 0x20);
            } else if (c == 0xD1 && d >= 0x80 && d <= 0x8F) {  // р to я
                c = 0xD0;
                d = static_cast<unsigned char>(d + 0x20);
            } else if (c == 0xD1 && d >= 0x90 && d <= 0x9F) {  // ѐ to џ
                c = 0xD0;
                d = static_cast<unsigned char>(d - 0x10);
            }
            ++i;
        }
    }
    return folded;
}

// Identifiers in an order that does not depend on the file system: digits
// compare as numbers ("Иванов 2" before "Иванов 10", and of equal numbers the
// one with fewer leading zeros first), the rest byte for byte. The key is a
// byte string whose plain order is that order: each run of digits becomes
// '0' (a digit meets any other byte as every digit does), the length of the
// number without its leading zeros in two bytes, its digits, and the length
// of the whole run in two bytes.
void AppendNaturalKey(std::string &key, std::string_view text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto length = [&](std::size_t n) {
        n = std::min<std::size_t>(n, 0xFFFF);
        key.push_back(char(n >> 8));
        key.push_back(char(n & 0xFF));
    };
    for (std::size_t i = 0; i < text.size();) {
        if (!digit(text[i])) {
            const std::size_t start = i;
            while (i < text.size() && !digit(text[i]))
                ++i;
            key.append(text.substr(start, i - start));
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] == '0')
            ++i;
        const std::size_t number = i;
        while (i < text.size() && digit(text[i]))
            ++i;
        key.push_back('0');
        length(i - number);
        key.append(text.substr(number, i - number));
        length(i - start);
    }
}

// The order cards are written in. An import names folders in file order and
// makes a name taken already (letter case aside) unique with " (2)", " (3)",
// ...; in this order every name comes before its numbered namesakes, in
// their numbers' order, so a re-import hands out the same names: by the
// folded name first, then by the name itself. No identifier holds a NUL, so
// one ends the folded part. The positions of ids in that order.
std::vector<std::uint32_t> NaturalOrder(const std::vector<std::string> &ids)
{
    // The keys of each half in one buffer of its own; each key's first
    // sixteen bytes as two numbers decide nearly every comparison without a
    // look at the key itself.
    struct TKeyed {
        std::uint64_t Head[2];
        std::size_t Start;  // in the buffer of its half
        std::uint32_t Size;
        std::uint32_t Index;
    };
    std::vector<TKeyed> order(ids.size());
    std::string buffers[2];
    const std::size_t half = ids.size() / 2;
    const auto key = [&](const TKeyed &k) {
        return std::string_view(buffers[k.Index < half ? 0 : 1]).substr(k.Start, k.Size);
    };
    const auto less = [&](const TKeyed &a, const TKeyed &b) {
        if (a.Head[0] != b.Head[0])
            return a.Head[0] < b.Head[0];
        if (a.Head[1] != b.Head[1])
            return a.Head[1] < b.Head[1];
        return key(a) < key(b);
    };
    const auto sortRange = [&](std::size_t begin, std::size_t end) {
        std::string &buffer = buffers[begin < half ? 0 : 1];
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t start = buffer.size();
            AppendNaturalKey(buffer, Folded(ids[i]));
            buffer.push_back('\0');
            AppendNaturalKey(buffer, ids[i]);
            TKeyed &k = order[i];
            k = TKeyed{{0, 0}, start, std::uint32_t(buffer.size() - start), std::uint32_t(i)};
            for (std::size_t b = 0; b < 16; ++b)
                k.Head[b / 8] = (k.Head[b / 8] << 8) | (b < k.Size ? static_cast<unsigned char>(buffer[start + b]) : 0);
        }
        std::sort(order.begin() + std::ptrdiff_t(begin), order.begin() + std::ptrdiff_t(end), less);
    };
    // Each half keyed and sorted on a thread of its own, then the two merged.
    if (ids.size() < 4096 || std::thread::hardware_concurrency() < 2 ||
        !RunSideBySide([&] { sortRange(half, ids.size()); }, [&] { sortRange(0, half); })) {
        sortRange(0, half);
        sortRange(half, ids.size());
    }
    std::inplace_merge(order.begin(), order.begin() + std::ptrdiff_t(half), order.end(), less);
    std::vector<std::uint32_t> indices;
    indices.reserve(ids.size());
    for (const TKeyed &entry : order)
        indices.push_back(entry.Index);
    return indices;
}

void CheckCancel(const TExportProgress &progress, std::size_t done, std::size_t total)
{
    if (progress && !progress(done, total))
        throw TExportCancelled();
}

// Every card of the storage folder, read through one scan and kept in the
// natural order of the folders' names. Each reading thread keeps the cards it
// reads in an arena of its own, and resolves their links a little behind its
// reading.
TCards ReadAllCards(const std::string &storagePath, const TExportProgress &progress)
{
    TCards cards;
    cards.Listed = std::make_unique<std::vector<std::string>>(ListCardFolders(storagePath));
    const std::vector<std::string> &listed = *cards.Listed;
    const std::vector<std::uint32_t> order = NaturalOrder(listed);
    std::vector<std::string> ids;
    ids.reserve(listed.size());
    std::vector<std::uint32_t> rank(listed.size());  // by listing position: the place in the export
    for (std::size_t i = 0; i < order.size(); ++i) {
        rank[order[i]] = std::uint32_t(i);
        ids.push_back(listed[order[i]]);
    }
    cards.List.resize(ids.size());
    const TFolderNameIndex index(ids.size(), [&](std::size_t i) -> const std::string & { return ids[i]; });
    TScanOptions options;
    options.Listing = true;
    options.Progress = progress;
    cards.Scan = std::make_unique<TStorageScan>(storagePath, listed, std::move(options));
    TStorageScan &scan = *cards.Scan;
    cards.Arenas.resize(scan.Threads());
    std::vector<TCardFiles> files(scan.Threads());
    std::vector<TLinkResolver> resolvers(scan.Threads(), TLinkResolver(index));
    const bool whole = scan.Run([&](TScannedCard &read) {
        if (read.Failure)
            std::rethrow_exception(read.Failure);
        ReadFiles(read, files[read.Worker]);
        TCard &card = cards.List[rank[read.Index]];
        Keep(read.Record, files[read.Worker], cards.Arenas[read.Worker], card);
        ResolveLinks(card, resolvers[read.Worker]);
        resolvers[read.Worker].Step();
    });
    for (TLinkResolver &resolver : resolvers)
        resolver.Flush();
    if (!whole)
        throw TExportCancelled();
    CheckCancel(progress, ids.size(), ids.size());
    // A folder gone while it was read is a blank card of another name: the
    // links were resolved by the folder names, and are again by the cards'.
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (cards.List[i].Identifier != ids[i]) {
            ResolveLinks(cards.List);
            break;
        }
    return cards;
}

// The root card and its ancestors or descendants, each once however often it
// is reached (a cycle of links ends where it meets a card already taken),
// read a generation at a time.
TCards ReadRelatives(const std::string &storagePath, const TExportOptions &options, const TExportProgress &progress)
{
    TCards cards;
    cards.Arenas.resize(1);
    std::unordered_set<std::string> taken;
    std::vector<std::string> generation{options.Root}, next;
    TCardFiles files;
    while (!generation.empty()) {
        std::vector<std::string> names;
        for (std::string &id : generation) {
            if (id.empty() || !IsCardIdentifier(id) || taken.count(id))
                continue;
            struct stat st;
            const std::string folder = CardFolderPath(storagePath, id);
            if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                continue;  // a link to a card that is gone
            taken.insert(id);
            names.push_back(std::move(id));
        }
        next.clear();
        TScanOptions scanOptions;
        scanOptions.Listing = true;
        scanOptions.Memo = false;
        scanOptions.Threads = 1;
        TStorageScan(storagePath, names, std::move(scanOptions)).Run([&](TScannedCard &read) {
            if (read.Failure)
                std::rethrow_exception(read.Failure);
            ReadFiles(read, files);
            Keep(read.Record, files, cards.Arenas[0], cards.List.emplace_back());
            if (options.Scope == TExportScope::Ancestors) {
                next.push_back(read.Record.Father);
                next.push_back(read.Record.Mother);
            } else {
                for (std::string &child : SplitList(read.Record.Children))
                    next.push_back(std::move(child));
            }
        });
        std::swap(generation, next);
        CheckCancel(progress, cards.List.size(), cards.List.size() + generation.size());
    }
    std::vector<std::string> identifiers;
    for (const TCard &card : cards.List)
        identifiers.emplace_back(card.Identifier);
    std::vector<TCard> sorted;
    sorted.reserve(cards.List.size());
    for (const std::uint32_t i : NaturalOrder(identifiers))
        sorted.push_back(cards.List[i]);
    cards.List = std::move(sorted);
    ResolveLinks(cards.List);
    CheckCancel(progress, cards.List.size(), cards.List.size());
    return cards;
}

// ---------------------------------------------------------------------------
// Families
// ---------------------------------------------------------------------------

constexpr std::size_t None = std::size_t(-1);

struct TFamily {
    std::size_t Husband = None;
    std::size_t Wife = None;
    std::vector<std::size_t> Children;
};

// A list of numbers per card, all in one array: card p's are [p].
class TPerCard {
public:
    std::span<const std::size_t> operator[](std::size_t p) const
    {
        return {items_.data() + first_[p], first_[p + 1] - first_[p]};
    }
    // Cards are added in order, each with all its numbers.
    void Add(std::span<const std::size_t> items)
    {
        if (first_.empty())
            first_.push_back(0);
        items_.insert(items_.end(), items.begin(), items.end());
        first_.push_back(items_.size());
    }

private:
    std::vector<std::size_t> items_;
    std::vector<std::size_t> first_;
};

struct TFamilies {
    std::vector<TFamily> List;
    std::vector<std::size_t> ChildOf;  // per card: its family as a child, or None
    TPerCard SpouseIn;                 // per card: its families as a partner, in order
};

// Where card c stands first in the list; None when it is not there.
std::size_t Position(std::span<const int> list, std::size_t c)
{
    const auto it = std::find(list.begin(), list.end(), int(c));
    return it == list.end() ? None : std::size_t(it - list.begin());
}

// A number for each pair of cards (None standing for no card), in one
// array grown as it fills: no allocation per pair.
class TPairMap {
public:
    explicit TPairMap(std::size_t expected)
    {
        std::size_t size = 16;
        while (size < 2 * expected)
            size *= 2;
        slots_.assign(size, TSlot{});
    }
    // The pair's number, adding value as it when the pair is new; the second
    // is whether it was added.
    std::pair<std::size_t, bool> TryAdd(std::pair<std::size_t, std::size_t> key, std::size_t value)
    {
        if (2 * (used_ + 1) > slots_.size())
            Grow();
        TSlot &slot = slots_[Probe(key)];
        if (slot.Used)
            return {slot.Value, false};
        slot = TSlot{key.first, key.second, value, true};
        ++used_;
        return {value, true};
    }
    // The pair's number, or None.
    std::size_t Find(std::pair<std::size_t, std::size_t> key) const
    {
        const TSlot &slot = slots_[Probe(key)];
        return slot.Used ? slot.Value : None;
    }

private:
    struct TSlot {
        std::size_t First = 0, Second = 0, Value = 0;
        bool Used = false;
    };
    std::size_t Probe(std::pair<std::size_t, std::size_t> key) const
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = std::hash<std::size_t>()(key.first * 0x9E3779B97F4A7C15ULL ^ key.second) * 0x9E3779B97F4A7C15ULL;
        for (at = (at >> 17) & mask;; at = (at + 1) & mask) {
            const TSlot &slot = slots_[at];
            if (!slot.Used || (slot.First == key.first && slot.Second == key.second))
                return at;
        }
    }
    void Grow()
    {
        std::vector<TSlot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const TSlot &slot : old)
            if (slot.Used)
                slots_[Probe({slot.First, slot.Second})] = slot;
    }
    std::vector<TSlot> slots_;
    std::size_t used_ = 0;
};

// A person's families in the order that gives back both the spouse list and
// the children list when read again (partners in family order, children
// family after family): the families in the order of the children, merged
// with the families in the order of the spouses.
std::vector<std::size_t> MergeOrders(const std::vector<std::size_t> &byChildren, const std::vector<std::size_t> &bySpouses,
                                     std::span<const std::size_t> all)
{
    std::vector<std::size_t> merged;
    auto taken = [&](std::size_t f) { return std::find(merged.begin(), merged.end(), f) != merged.end(); };
    std::size_t i = 0, j = 0;
    while (i < byChildren.size() || j < bySpouses.size()) {
        while (i < byChildren.size() && taken(byChildren[i]))
            ++i;
        while (j < bySpouses.size() && taken(bySpouses[j]))
            ++j;
        if (i == byChildren.size() && j == bySpouses.size())
            break;
        if (i < byChildren.size()) {
            const std::size_t f = byChildren[i];
            const auto inSpouses = std::find(bySpouses.begin() + std::ptrdiff_t(j), bySpouses.end(), f);
            // Take the children's next family unless the spouse order wants another one first.
            if (inSpouses == bySpouses.end() || inSpouses == bySpouses.begin() + std::ptrdiff_t(j) ||
                j == bySpouses.size()) {
                merged.push_back(f);
                continue;
            }
        }
        if (j < bySpouses.size())
            merged.push_back(bySpouses[j]);
        else
            merged.push_back(byChildren[i]);
    }
    for (std::size_t f : all)
        if (!taken(f))
            merged.push_back(f);
    return merged;
}

TFamilies BuildFamilies(const std::vector<TCard> &cards)
{
    TFamilies result;
    const std::size_t n = cards.size();
    const auto card = [](int c) { return c < 0 ? None : std::size_t(c); };

    result.ChildOf.assign(n, None);
    TPairMap byParents(n);
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t father = card(cards[c].FatherCard), mother = card(cards[c].MotherCard);
        if (father == c)
            father = None;
        if (mother == c)
            mother = None;
        if (father == None && mother == None)
            continue;
        const auto [family, added] = byParents.TryAdd({father, mother}, result.List.size());
        if (added)
            result.List.push_back({father, mother, {}});
        result.List[family].Children.push_back(c);
        result.ChildOf[c] = family;
    }
    // Couples: a family with both parents counts for either order of the two.
    TPairMap couples(n);
    for (std::size_t f = 0; f < result.List.size(); ++f) {
        const TFamily &family = result.List[f];
        if (family.Husband != None && family.Wife != None)
            couples.TryAdd(std::minmax(family.Husband, family.Wife), f);
    }
    for (std::size_t p = 0; p < n; ++p) {
        for (const int spouse : cards[p].SpouseCards) {
            const std::size_t s = card(spouse);
            if (s == None || s == p)
                continue;
            if (!couples.TryAdd(std::minmax(p, s), result.List.size()).second)
                continue;
            const bool pIsWife = cards[p].Sex == 2 || (cards[s].Sex == 1 && cards[p].Sex != 1);
            result.List.push_back({pIsWife ? s : p, pIsWife ? p : s, {}});
        }
    }
    // Children in the order their father lists them, else their mother.
    for (TFamily &family : result.List) {
        if (family.Children.size() < 2)
            continue;
        std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> keyed;
        for (std::size_t c : family.Children)
            keyed.emplace_back(family.Husband == None ? None : Position(cards[family.Husband].ChildCards, c),
                               family.Wife == None ? None : Position(cards[family.Wife].ChildCards, c), c);
        std::stable_sort(keyed.begin(), keyed.end());
        for (std::size_t k = 0; k < keyed.size(); ++k)
            family.Children[k] = std::get<2>(keyed[k]);
    }
    // Each person's families as a partner, in family order: all[p].
    TPerCard all;
    {
        std::vector<std::pair<std::size_t, std::size_t>> partners;  // person, family
        for (std::size_t f = 0; f < result.List.size(); ++f) {
            if (result.List[f].Husband != None)
                partners.emplace_back(result.List[f].Husband, f);
            if (result.List[f].Wife != None && result.List[f].Wife != result.List[f].Husband)
                partners.emplace_back(result.List[f].Wife, f);
        }
        std::sort(partners.begin(), partners.end());
        std::vector<std::size_t> families;
        for (std::size_t p = 0, k = 0; p < n; ++p) {
            families.clear();
            for (; k < partners.size() && partners[k].first == p; ++k)
                families.push_back(partners[k].second);
            all.Add(families);
        }
    }
    for (std::size_t p = 0; p < n; ++p) {
        if (all[p].size() < 2) {
            result.SpouseIn.Add(all[p]);
            continue;
        }
        std::vector<std::size_t> byChildren, bySpouses;
        for (const int child : cards[p].ChildCards) {
            const std::size_t c = card(child);
            if (c == None)
                continue;
            const std::size_t f = result.ChildOf[c];
            if (f != None && (result.List[f].Husband == p || result.List[f].Wife == p) &&
                std::find(byChildren.begin(), byChildren.end(), f) == byChildren.end())
                byChildren.push_back(f);
        }
        for (const int spouse : cards[p].SpouseCards) {
            const std::size_t s = card(spouse);
            if (s == None || s == p)
                continue;
            const std::size_t f = couples.Find(std::minmax(p, s));
            if (f != None && std::find(bySpouses.begin(), bySpouses.end(), f) == bySpouses.end())
                bySpouses.push_back(f);
        }
        result.SpouseIn.Add(MergeOrders(byChildren, bySpouses, all[p]));
    }
    return result;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

// Cross references: "@I1@", "@F1@", "@O1@", ... except that a card whose
// folder name is itself a cross reference name ("I1442": an import names the
// folder of a person without names so) keeps it, so that a re-import names
// the folder the same again. Generated names skip those taken.
class TXrefs {
public:
    explicit TXrefs(const std::vector<TCard> &cards)
    {
        for (const TCard &card : cards) {
            const std::string_view id = card.Identifier;
            const bool usable = id.size() <= 20 && !id.empty() && id[0] >= 'A' && id[0] <= 'Z' && id != "VOID" &&
                                std::all_of(id.begin(), id.end(), [](char c) {
                                    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                                });
            people_.push_back(usable && taken_.emplace(id).second ? "@" + std::string(id) + "@" : std::string());
        }
        for (std::string &xref : people_)
            if (xref.empty())
                xref = Next('I');
    }
    const std::string &Person(std::size_t i) const { return people_[i]; }
    const std::string &Family(std::size_t f)
    {
        while (families_.size() <= f)
            families_.push_back(Next('F'));
        return families_[f];
    }
    const std::string &Object(std::size_t m)
    {
        while (objects_.size() <= m)
            objects_.push_back(Next('O'));
        return objects_[m];
    }
    const std::string &Source(std::size_t n)
    {
        while (sources_.size() <= n)
            sources_.push_back(Next('S'));
        return sources_[n];
    }
    const std::string &Repository(std::size_t n)
    {
        while (repositories_.size() <= n)
            repositories_.push_back(Next('R'));
        return repositories_[n];
    }

private:
    std::string Next(char kind)
    {
        std::size_t &n = counters_[kind == 'I' ? 0 : kind == 'F' ? 1 : kind == 'O' ? 2 : kind == 'S' ? 3 : 4];
        std::string name;
        do
            name = kind + std::to_string(++n);
        while (taken_.count(name));
        return "@" + name + "@";
    }

    std::unordered_set<std::string> taken_;
    std::vector<std::string> people_, families_, objects_, sources_, repositories_;
    std::size_t counters_[5] = {0, 0, 0, 0, 0};
};

std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::to_string(local.tm_mday) + " " + std::string(MonthTags[std::size_t(local.tm_mon)]) + " " +
           std::to_string(local.tm_year + 1900);
}

// A path as GEDCOM 7 wants it in FILE (a URL string): blanks, "%" and the
// other characters a URL cannot hold as they are are percent-encoded; letters
// beyond ASCII stay as they are, as URL strings allow.
std::string UriPath(std::string_view path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || std::string_view("\"#%<>?[\\]^`{|}").find(ch) != std::string_view::npos) {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        } else {
            uri += ch;
        }
    }
    return uri;
}

std::string LowerExtension(std::string_view name)
{
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : AsciiLower(name.substr(dot + 1));
}

// The media type GEDCOM 7 wants in FORM.
std::string MediaType(std::string_view name)
{
    static const std::map<std::string, std::string, std::less<>> types{
        {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},      {"png", "image/png"},   {"gif", "image/gif"},
        {"bmp", "image/bmp"},   {"tif", "image/tiff"},       {"tiff", "image/tiff"}, {"pdf", "application/pdf"},
        {"txt", "text/plain"},  {"htm", "text/html"},        {"html", "text/html"}, {"wav", "audio/wav"},
        {"mp3", "audio/mpeg"},  {"mp4", "video/mp4"},        {"doc", "application/msword"},
        {"rtf", "application/rtf"}, {"odt", "application/vnd.oasis.opendocument.text"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"}};
    const auto it = types.find(LowerExtension(name));
    return it == types.end() ? "application/octet-stream" : it->second;
}

// The events and citations of the cards, and the sources and archives they
// cite, each written once as a record however many cards cite it.
struct TDetailsOfCards {
    std::vector<TCardDetails> Of;               // per card; empty for a card without details.txt
    std::vector<std::vector<std::size_t>> SourceRecord;  // per card: its sources' record numbers
    std::vector<const TSource *> Sources;       // the records
    std::vector<std::size_t> RepositoryOf;      // per record: its archive's, or None
    std::vector<std::string_view> Repositories;
    std::vector<std::size_t> MediaStart;        // per card: the number of its first media object
    std::unordered_map<std::string_view, std::size_t> CardOf;  // identifier -> card

    std::size_t Card(std::string_view identifier) const
    {
        if (identifier.empty())
            return None;
        const auto it = CardOf.find(identifier);
        return it != CardOf.end() ? it->second : None;
    }
};

// A source's fields as one key.
std::string SourceKey(const TSource &s)
{
    std::string key;
    for (const std::string *field : {&s.Archive, &s.Fond, &s.Inventory, &s.File, &s.CallNumber, &s.Title, &s.Author,
                                     &s.Publication, &s.Text, &s.Note}) {
        key += *field;
        key += '\x1F';
    }
    return key;
}

TDetailsOfCards ReadDetails(const std::vector<TCard> &cards)
{
    TDetailsOfCards d;
    d.Of.resize(cards.size());
    d.SourceRecord.resize(cards.size());
    d.MediaStart.resize(cards.size());
    std::unordered_map<std::string, std::size_t> sources;
    std::unordered_map<std::string_view, std::size_t> repositories;
    std::size_t media = 0;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const TCard &card = cards[i];
        d.CardOf.emplace(card.Identifier, i);
        d.MediaStart[i] = media;
        media += std::size_t(card.Photo) + std::size_t(card.Thumbnail) + card.Documents.size();
        if (card.Details.empty())
            continue;
        TCardDetails &details = d.Of[i] = ParseCardDetails(card.Details);
        TPersonRecord dates;
        dates.Birthday = card.Birthday;
        dates.Obit = card.Obit;
        dates.BirthdayDate = card.BirthdayDate;
        dates.ObitDate = card.ObitDate;
        JoinCardDates(dates, details);
        for (const TSource &source : details.Sources) {
            const auto [it, added] = sources.emplace(SourceKey(source), d.Sources.size());
            d.SourceRecord[i].push_back(it->second);
            if (!added)
                continue;
            d.Sources.push_back(&source);
            std::size_t repository = None;
            if (!source.Archive.empty()) {
                repository = repositories.emplace(source.Archive, d.Repositories.size()).first->second;
                if (repository == d.Repositories.size())
                    d.Repositories.push_back(source.Archive);
            }
            d.RepositoryOf.push_back(repository);
        }
    }
    return d;
}

struct TMedia {
    std::string DiskPath;  // the file in the storage folder
    std::string FilePath;  // the path GEDCOM names it by, "/" separated, not encoded
    bool Photo = false;
    bool Link = false;     // no file of the storage: a web address or a file that was missing
};

class TWriter {
public:
    TWriter(const TExportOptions &options, const std::string &storagePath, const std::string &filePath,
            const std::vector<TCard> &cards)
        : format_(options.Format), v7_(options.Format != TGedcomFormat::Gedcom551), lines_(options.Format), xrefs_(cards),
          cards_(cards)
    {
        // A plain file names the media by their path from its own folder; an
        // archive holds them under each card's folder name.
        if (format_ != TGedcomFormat::Gedzip) {
            namespace fs = std::filesystem;
            const fs::path from = fs::absolute(fs::path(filePath)).lexically_normal().parent_path();
            const fs::path storage = fs::absolute(fs::path(storagePath)).lexically_normal();
            // Relative also for a storage elsewhere ("../family/"): the file
            // and the storage can be carried to another machine together,
            // and no path of this one is written into the file.
            mediaPrefix_ = storage.lexically_relative(from).generic_string();
            if (mediaPrefix_.empty() || mediaPrefix_ == ".")
                mediaPrefix_.clear();
            else if (mediaPrefix_.back() != '/')
                mediaPrefix_ += '/';
        }
        storagePath_ = storagePath;
    }

    std::string &Text() { return lines_.Text; }
    const std::vector<TMedia> &Media() const { return media_; }
    TExportReport Report;

    // The cards' events and citations (none until set).
    void SetDetails(const TDetailsOfCards *details) { details_ = details; }

    // For a writer of the later persons, on a thread of its own: the media
    // of the persons before them, whose object numbers come first.
    void SetMediaBefore(std::size_t media) { mediaBefore_ = media; }
    // What a writer of the persons after this writer's wrote, taken over.
    void Append(TWriter &&later)
    {
        lines_.Text += later.lines_.Text;
        media_.insert(media_.end(), std::make_move_iterator(later.media_.begin()),
                      std::make_move_iterator(later.media_.end()));
        Report.People += later.Report.People;
        Report.Families += later.Report.Families;
        Report.MediaFiles += later.Report.MediaFiles;
        Report.InexactDates += later.Report.InexactDates;
    }

    void Header(const std::string &fileName)
    {
        lines_.Record({}, "HEAD");
        if (v7_) {
            lines_.Bare(1, "GEDC");
            lines_.Value(2, "VERS", "7.0");
            // Every extension tag the file may use, with the URI that defines it.
            lines_.Bare(1, "SCHMA");
            lines_.Value(2, "TAG", std::string(PatronymicTag) + " " + std::string(PatronymicTagUri));
        }
        lines_.Value(1, "SOUR", "KINLORE");
        lines_.Value(2, "NAME", "Kinlore");
#ifdef KINLORE_VERSION
        lines_.Value(2, "VERS", KINLORE_VERSION);
#endif
        lines_.Value(1, "DATE", Today());
        if (!v7_) {
            lines_.Pointer(1, "SUBM", "@U1@");
            if (!fileName.empty())
                lines_.Value(1, "FILE", fileName);
            lines_.Bare(1, "GEDC");
            lines_.Value(2, "VERS", "5.5.1");
            lines_.Value(2, "FORM", "LINEAGE-LINKED");
            lines_.Value(1, "CHAR", "UTF-8");
            lines_.Record("@U1@", "SUBM");
            lines_.Value(1, "NAME", "Kinlore");
        }
    }

    void Person(std::size_t i, const TCard &card, const TFamilies &families)
    {
        lines_.Record(xrefs_.Person(i), "INDI");
        const TCardDetails *details = details_ && !details_->Of[i].Empty() ? &details_->Of[i] : nullptr;
        Names(card, i, details);
        lines_.Value(1, "SEX", card.Sex == 1 ? "M" : card.Sex == 2 ? "F" : "U");
        if (!details) {
            Event("BIRT", card.Birthday, card.BirthdayDate);
            Event("DEAT", card.Obit, card.ObitDate);
        } else {
            for (const TEvent &e : details->Events)
                if (!IsCoupleEvent(e) || !InFamily(i, details_->Card(e.Spouse), families))
                    WriteEvent(1, e, i);
            for (const TParticipant &p : details->Associates)
                WriteParticipant(1, p);
            for (const TCitation &c : details->Citations)
                WriteCitation(1, c, i);
            // Citations of a spouse relation with no family of the two.
            for (const TRelationDetails &r : details->Relations)
                if (r.Relation != TRelationKind::Spouse || !InFamily(i, details_->Card(r.Card), families))
                    for (const TCitation &c : r.Citations)
                        WriteCitation(1, c, i);
        }
        if (!card.Comment.empty())
            lines_.Value(1, "NOTE", std::string(CommentNotePrefix).append(card.Comment));
        if (!card.Biography.empty())
            lines_.Value(1, "NOTE", card.Biography);
        const std::string folder = std::string(card.Identifier) + "/";
        // The thumbnail is no picture of its own: a reader makes it again.
        if (card.Photo)
            Media(folder + "photo.jpg", true);
        for (const std::string_view document : card.Documents)
            Media(folder + "documents/" + std::string(document), false);
        for (const std::string &link : MediaLinks(card.Biography))
            Link(link);
        if (families.ChildOf[i] != None)
            lines_.Pointer(1, "FAMC", xrefs_.Family(families.ChildOf[i]));
        for (std::size_t f : families.SpouseIn[i])
            lines_.Pointer(1, "FAMS", xrefs_.Family(f));
        ++Report.People;
    }

    void Family(std::size_t f, const TFamily &family)
    {
        lines_.Record(xrefs_.Family(f), "FAM");
        if (family.Husband != None)
            lines_.Pointer(1, "HUSB", xrefs_.Person(family.Husband));
        if (family.Wife != None)
            lines_.Pointer(1, "WIFE", xrefs_.Person(family.Wife));
        for (std::size_t c : family.Children)
            lines_.Pointer(1, "CHIL", xrefs_.Person(c));
        if (details_)
            CoupleDetails(family.Husband, family.Wife);
        ++Report.Families;
    }

    void SourceRecords()
    {
        if (!details_)
            return;
        const TDetailsOfCards &d = *details_;
        for (std::size_t n = 0; n < d.Sources.size(); ++n) {
            const TSource &source = *d.Sources[n];
            lines_.Record(xrefs_.Source(n), "SOUR");
            for (const auto &[tag, value] : {std::pair{"TITL", &source.Title}, {"AUTH", &source.Author},
                                             {"PUBL", &source.Publication}, {"TEXT", &source.Text}})
                if (!value->empty())
                    lines_.Value(1, tag, *value);
            const std::string parts = ArchiveParts(source);
            if (d.RepositoryOf[n] != None)
                lines_.Pointer(1, "REPO", xrefs_.Repository(d.RepositoryOf[n]));
            else if (!parts.empty() || !source.CallNumber.empty())
                v7_ ? lines_.Pointer(1, "REPO", "@VOID@") : lines_.Bare(1, "REPO");
            if (!parts.empty())
                lines_.Value(2, "CALN", parts);
            if (!source.CallNumber.empty())
                lines_.Value(2, "CALN", source.CallNumber);
            if (!source.Note.empty())
                lines_.Value(1, "NOTE", source.Note);
        }
        for (std::size_t r = 0; r < d.Repositories.size(); ++r) {
            lines_.Record(xrefs_.Repository(r), "REPO");
            lines_.Value(1, "NAME", d.Repositories[r]);
        }
    }

    // GEDCOM 7 media are records of their own, pointed at from the person.
    void MediaRecords()
    {
        if (!v7_)
            return;
        for (std::size_t m = 0; m < media_.size(); ++m) {
            lines_.Record(xrefs_.Object(m), "OBJE");
            lines_.Value(1, "FILE", media_[m].Link && IsWebAddress(media_[m].FilePath) ? media_[m].FilePath
                                                                                       : UriPath(media_[m].FilePath));
            lines_.Value(2, "FORM", MediaType(media_[m].FilePath));
            if (media_[m].Photo)
                lines_.Value(3, "MEDI", "PHOTO");
        }
    }

    void Trailer() { lines_.Record({}, "TRLR"); }

private:
    // Whether card i and the other card (None: nobody) are the partners of
    // one of i's families: their couple's things are the family's.
    static bool InFamily(std::size_t i, std::size_t other, const TFamilies &families)
    {
        for (std::size_t f : families.SpouseIn[i]) {
            const TFamily &family = families.List[f];
            if ((family.Husband == i ? family.Wife : family.Husband) == other)
                return true;
        }
        return false;
    }

    // The citation as written: its source by its record, not by its place
    // among the card's sources.
    TCitation AsWritten(TCitation c, std::size_t owner) const
    {
        const std::vector<std::size_t> &records = details_->SourceRecord[owner];
        c.Source = c.Source >= 0 && static_cast<std::size_t>(c.Source) < records.size()
                       ? static_cast<int>(records[static_cast<std::size_t>(c.Source)])
                       : -1;
        return c;
    }
    TEvent AsWritten(TEvent e, std::size_t owner) const
    {
        e.Spouse.clear();
        for (TCitation &c : e.Citations)
            c = AsWritten(std::move(c), owner);
        return e;
    }

    // Writes the couple's events and citations as both partners' cards hold
    // them (None: nobody). A save in the program makes the two copies the
    // same; what one copy edited elsewhere holds and the other lacks is
    // written too, and what both hold once.
    void CoupleDetails(std::size_t husband, std::size_t wife)
    {
        std::vector<TEvent> events;
        std::vector<TCitation> citations;
        for (const auto &[owner, other] : {std::pair{husband, wife}, {wife, husband}}) {
            if (owner == None)
                continue;
            const TCardDetails &d = details_->Of[owner];
            for (const TEvent &e : d.Events) {
                if (!IsCoupleEvent(e) || details_->Card(e.Spouse) != other)
                    continue;
                TEvent written = AsWritten(e, owner);
                if (std::find(events.begin(), events.end(), written) != events.end())
                    continue;
                WriteEvent(1, e, owner);
                events.push_back(std::move(written));
            }
            for (const TRelationDetails &r : d.Relations)
                if (r.Relation == TRelationKind::Spouse && details_->Card(r.Card) == other)
                    for (const TCitation &c : r.Citations) {
                        TCitation written = AsWritten(c, owner);
                        if (std::find(citations.begin(), citations.end(), written) != citations.end())
                            continue;
                        WriteCitation(1, c, owner);
                        citations.push_back(std::move(written));
                    }
        }
    }

    void WriteEvent(int level, const TEvent &e, std::size_t owner)
    {
        const TEventKindInfo &info = EventKindInfo(e.Kind);
        const std::string_view tag = !e.Tag.empty() ? std::string_view(e.Tag) : !info.Tag.empty() ? info.Tag : "EVEN";
        const TGedcomDateText date = WriteGedcomDate(e.Date, v7_);
        if (!date.Exact)
            ++Report.InexactDates;
        const bool dated = !date.Value.empty() || !date.Phrase.empty();
        // "Y": the event took place, nothing more is known.
        if (!e.Description.empty())
            lines_.Value(level, tag, e.Description);
        else if (!dated && e.Place.empty() && !info.Attribute && tag != "EVEN" && tag != "FACT")
            lines_.Value(level, tag, "Y");
        else
            lines_.Bare(level, tag);
        // A kind GEDCOM has no tag for is named by its TYPE.
        if (e.Tag.empty() && info.Tag.empty())
            lines_.Value(level + 1, "TYPE", info.Name);
        else if (!e.Type.empty())
            lines_.Value(level + 1, "TYPE", e.Type);
        if (dated) {
            if (date.Value.empty())
                lines_.Bare(level + 1, "DATE");
            else
                lines_.Value(level + 1, "DATE", date.Value);
            if (!date.Phrase.empty())
                lines_.Value(level + 2, "PHRASE", date.Phrase);
        }
        for (const auto &[t, value] : {std::pair{"PLAC", &e.Place}, {"AGE", &e.Age}, {"CAUS", &e.Cause}})
            if (!value->empty())
                lines_.Value(level + 1, t, *value);
        if (!e.Note.empty())
            lines_.Value(level + 1, "NOTE", e.Note);
        for (const TParticipant &p : e.Participants)
            WriteParticipant(level + 1, p);
        for (const TCitation &c : e.Citations)
            WriteCitation(level + 1, c, owner);
    }

    // ASSO: a card of the export by its cross reference; anybody else by the
    // name alone (GEDCOM 7: @VOID@ with the name as PHRASE; 5.5.1: _ASSO).
    void WriteParticipant(int level, const TParticipant &p)
    {
        const std::size_t card = details_->Card(p.Card);
        if (card != None)
            lines_.Pointer(level, "ASSO", xrefs_.Person(card));
        else if (v7_)
            lines_.Pointer(level, "ASSO", "@VOID@");
        else
            lines_.Value(level, "_ASSO", p.Name);
        if (v7_ && !p.Name.empty())
            lines_.Value(level + 1, "PHRASE", p.Name);
        if (!v7_) {
            lines_.Value(level + 1, "RELA", p.Role);
        } else {
            const std::string_view role = GedcomRole(p.Role);
            lines_.Value(level + 1, "ROLE", role);
            if (RoleName(role) != p.Role)
                lines_.Value(level + 2, "PHRASE", p.Role);
        }
        if (!p.Note.empty())
            lines_.Value(level + 1, "NOTE", p.Note);
    }

    void WriteCitation(int level, const TCitation &c, std::size_t owner)
    {
        const std::vector<std::size_t> &records = details_->SourceRecord[owner];
        if (c.Source >= 0 && static_cast<std::size_t>(c.Source) < records.size())
            lines_.Pointer(level, "SOUR", xrefs_.Source(records[static_cast<std::size_t>(c.Source)]));
        else if (v7_)
            lines_.Pointer(level, "SOUR", "@VOID@");
        else
            lines_.Bare(level, "SOUR");
        if (const std::string page = CitationPage(c); !page.empty())
            lines_.Value(level + 1, "PAGE", page);
        if (!c.Transcript.empty()) {
            lines_.Bare(level + 1, "DATA");
            lines_.Value(level + 2, "TEXT", c.Transcript);
        }
        if (c.Quality >= 0 && c.Quality <= 3)
            lines_.Value(level + 1, "QUAY", std::to_string(c.Quality));
        if (!c.Note.empty())
            lines_.Value(level + 1, "NOTE", c.Note);
        // The scans, which are documents of the card: the same media objects.
        const TCard &card = cards_[owner];
        for (const std::string &scan : c.Scans) {
            const auto it = std::lower_bound(card.Documents.begin(), card.Documents.end(), std::string_view(scan));
            if (it == card.Documents.end() || *it != scan)
                continue;  // not there: nothing to name
            if (v7_) {
                const std::size_t object = details_->MediaStart[owner] + std::size_t(card.Photo) +
                                           std::size_t(card.Thumbnail) + std::size_t(it - card.Documents.begin());
                lines_.Pointer(level + 1, "OBJE", xrefs_.Object(object));
            } else {
                const std::string relative = std::string(card.Identifier) + "/documents/" + scan;
                lines_.Bare(level + 1, "OBJE");
                lines_.Value(level + 2, "FILE", mediaPrefix_ + relative);
                const std::string form = LowerExtension(relative);
                lines_.Value(level + 3, "FORM", form.empty() ? "none" : form);
            }
        }
    }

    void Names(const TCard &r, std::size_t owner, const TCardDetails *details)
    {
        const std::vector<std::string> given = SplitNamesText(r.Name);
        const std::vector<std::string> surnames = SplitNamesText(r.Surname);
        const std::vector<std::string> patronymics = SplitNamesText(r.Patronymic);
        const std::size_t count = std::max({given.size(), surnames.size(), patronymics.size()});
        auto variant = [](const std::vector<std::string> &list, std::size_t i) -> const std::string * {
            return list.empty() ? nullptr : &list[std::min(i, list.size() - 1)];
        };
        // The current name (the last variant) first: readers take the first
        // NAME as the person's name. The earlier ones follow in their order.
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = k == 0 ? count - 1 : k - 1;
            const std::string *g = variant(given, i), *s = variant(surnames, i), *p = variant(patronymics, i);
            std::string value;
            if (g)
                value += *g;
            if (p && !p->empty())
                value += (value.empty() ? "" : " ") + *p;
            if (s)
                value += (value.empty() ? "/" : " /") + *s + "/";
            lines_.Value(1, "NAME", value);
            const char *type = i == 0 ? "birth" : (r.Sex == 2 && i < surnames.size()) ? "married" : "aka";
            lines_.Value(2, "TYPE", v7_ ? AsciiUpper(type) : std::string(type));
            if (g)
                lines_.Value(2, "GIVN", *g);
            if (s)
                lines_.Value(2, "SURN", *s);
            if (p)
                lines_.Value(2, std::string(PatronymicTag), *p);
            if (details)
                for (const TNameDetails &n : details->Names)
                    if (n.Variant == static_cast<int>(i) || (i + 1 == count && n.Variant >= static_cast<int>(count)))
                        for (const TCitation &c : n.Citations)
                            WriteCitation(2, c, owner);
        }
    }

    void Event(std::string_view tag, std::string_view date, std::string_view kept)
    {
        const TGedcomDateText text = WriteGedcomDate(CardDateValue(date, kept), v7_);
        if (!text.Exact)
            ++Report.InexactDates;
        if (text.Value.empty() && text.Phrase.empty())
            return;
        lines_.Bare(1, tag);
        if (text.Value.empty())
            lines_.Bare(2, "DATE");
        else
            lines_.Value(2, "DATE", text.Value);
        if (!text.Phrase.empty())
            lines_.Value(3, "PHRASE", text.Phrase);
    }

    void Media(const std::string &relative, bool photo)
    {
        TMedia media{storagePath_ + "/" + relative, relative, photo};
        if (format_ != TGedcomFormat::Gedzip)
            media.FilePath = mediaPrefix_ + relative;
        Object(std::move(media));
    }

    // A media link the card keeps as a line of its biography: written as it
    // was read, nothing of the storage's.
    void Link(const std::string &value)
    {
        TMedia media{std::string(), value, false};
        media.Link = true;
        Object(std::move(media));
    }

    void Object(TMedia &&media)
    {
        const bool photo = media.Photo;
        const std::string_view relative = media.FilePath;
        if (v7_) {
            lines_.Pointer(1, "OBJE", xrefs_.Object(mediaBefore_ + media_.size()));
        } else {
            lines_.Bare(1, "OBJE");
            lines_.Value(2, "FILE", media.FilePath);
            std::string form = LowerExtension(relative);
            lines_.Value(3, "FORM", form.empty() ? "none" : form);
            if (photo)
                lines_.Value(4, "MEDI", "photo");
        }
        if (!media.Link)
            ++Report.MediaFiles;
        media_.push_back(std::move(media));
    }

    TGedcomFormat format_;
    bool v7_;
    TLines lines_;
    TXrefs xrefs_;
    const std::vector<TCard> &cards_;
    const TDetailsOfCards *details_ = nullptr;
    std::string storagePath_;
    std::string mediaPrefix_;
    std::vector<TMedia> media_;
    std::size_t mediaBefore_ = 0;
};

// The records of the persons and the families: the persons up to a split
// written by writer, the rest and the families by later (when there is one)
// on another thread, then appended; the split shares the lines out about
// evenly. Cross references come out as one writer would give them: a
// person's and a family's by number, a media object's by the media of the
// persons before it.
void WritePersonsAndFamilies(TWriter &writer, std::unique_ptr<TWriter> later, const std::vector<TCard> &cards,
                             const TFamilies &families)
{
    // A person's record takes about as long to write as a dozen lines of a
    // family's.
    constexpr std::size_t PersonWeight = 12;
    std::size_t familyLines = 0;
    for (const TFamily &family : families.List)
        familyLines += 3 + family.Children.size();
    const std::size_t split =
        std::min(cards.size(), (cards.size() * PersonWeight + familyLines) / 2 / PersonWeight);
    writer.Text().reserve(writer.Text().size() + cards.size() * 300);
    const auto laterRecords = [&] {
        std::size_t media = 0;
        for (std::size_t i = 0; i < split; ++i)
            media += std::size_t(cards[i].Photo) + cards[i].Documents.size() + MediaLinks(cards[i].Biography).size();
        later->SetMediaBefore(media);
        later->Text().reserve((cards.size() - split) * 300 + familyLines * 20);
        for (std::size_t i = split; i < cards.size(); ++i)
            later->Person(i, cards[i], families);
        for (std::size_t f = 0; f < families.List.size(); ++f)
            later->Family(f, families.List[f]);
    };
    const auto earlierPersons = [&] {
        for (std::size_t i = 0; i < split; ++i)
            writer.Person(i, cards[i], families);
    };
    if (later && RunSideBySide(laterRecords, earlierPersons)) {
        writer.Append(std::move(*later));
        return;
    }
    for (std::size_t i = 0; i < cards.size(); ++i)
        writer.Person(i, cards[i], families);
    for (std::size_t f = 0; f < families.List.size(); ++f)
        writer.Family(f, families.List[f]);
}

std::string FileName(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> GedcomTextLines(TGedcomFormat format, int level, std::string_view tag, std::string_view text)
{
    TLines lines(format);
    lines.Value(level, tag, text);
    std::vector<std::string> result;
    std::size_t pos = 0;
    while (pos < lines.Text.size()) {
        const std::size_t end = lines.Text.find(LineEnd, pos);
        result.push_back(lines.Text.substr(pos, end - pos));
        pos = end + LineEnd.size();
    }
    return result;
}

TExportReport ExportGedcom(const std::string &storagePath, const std::string &filePath, const TExportOptions &options,
                           const TExportProgress &progress)
{
    struct stat st;
    if (::stat(storagePath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw TExportError("Папка хранения \"" + storagePath + "\" не найдена.");
    if (options.Scope != TExportScope::All) {
        const std::string folder = CardFolderPath(storagePath, options.Root);
        if (options.Root.empty() || folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw TExportError("Карточка \"" + options.Root + "\" не найдена.");
    }
    TCards read;
    try {
        read = options.Scope == TExportScope::All ? ReadAllCards(storagePath, progress)
                                                  : ReadRelatives(storagePath, options, progress);
    } catch (const TStoreError &error) {
        throw TExportError(error.what());
    }
    const std::vector<TCard> &cards = read.List;
    // The families are built while the writer makes every person's cross
    // reference and the card folders read are remembered.
    std::future<TFamilies> building;
    try {
        building = std::async(std::launch::async, [&cards] { return BuildFamilies(cards); });
    } catch (const std::system_error &) {
    }
    TWriter writer(options, storagePath, filePath, cards);
    // The writer of the later persons and the families, on a thread of its own.
    std::unique_ptr<TWriter> later;
    if (std::thread::hardware_concurrency() > 1)
        later = std::make_unique<TWriter>(options, storagePath, filePath, cards);
    read.Remember();
    const TDetailsOfCards details = ReadDetails(cards);
    writer.SetDetails(&details);
    if (later)
        later->SetDetails(&details);
    const TFamilies families = building.valid() ? building.get() : BuildFamilies(cards);
    writer.Header(options.Format == TGedcomFormat::Gedzip ? std::string() : FileName(filePath));
    WritePersonsAndFamilies(writer, std::move(later), cards, families);
    writer.SourceRecords();
    writer.MediaRecords();
    writer.Trailer();
    CheckCancel(progress, cards.size(), cards.size());

    try {
        if (options.Format != TGedcomFormat::Gedzip) {
            TAtomicFileWriter file(filePath);
            // A program killed while it writes leaves the file to the next run.
            const TLeftoverGuard leftover(TLeftoverKind::HiddenFile, file.Temporary());
            file.Write(writer.Text());
            file.Commit();
        } else {
            TZipWriter zip(filePath);
            zip.AddBytes("gedcom.ged", writer.Text());
            for (const TMedia &media : writer.Media())
                if (!media.Link)
                    zip.AddFile(media.FilePath, media.DiskPath);
            zip.Commit([&](double) { return !progress || progress(cards.size(), cards.size()); });
        }
    } catch (const TZipCancelled &) {
        throw TExportCancelled();
    } catch (const TStoreError &error) {
        throw TExportError(error.what());
    } catch (const TZipError &error) {
        throw TExportError(error.what());
    }
    return writer.Report;
}

}  // namespace gedcom
