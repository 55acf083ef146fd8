/*
 * Reads the "label: value" lines of a biography's import section into events of the card's
 * details. Each line is parsed into its event head, a spouse for couple lines, a list of keys and
 * a value. Take then writes it into the open TReading, whose event and sources grow side by side.
 * A new reading starts when the head group changes or when a single-valued key comes a second
 * time. The readings are merged into the details, and the section is rewritten from the lines that
 * no reading took. EventsFromAllSections runs this on each card and saves the cards it changed
 * through the journaled save plan, retrying a card that changed meanwhile.
 */
#include "editor/SectionEvents.h"

#include "editor/DetailsSources.h"
#include "gedcom/GedcomDate.h"
#include "gedcom/GedcomMapping.h"
#include "store/CardFolders.h"
#include "store/DisplayText.h"
#include "store/FileIO.h"
#include "store/Links.h"
#include "store/ListText.h"
#include "store/SourceIndex.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

namespace {

// ReadLine cuts this prefix off by its size in bytes. The string is UTF-8, so that is not its
// count of letters.
constexpr std::string_view MarriagePrefix = "Брак с ";
// A family line with no spouse named. It becomes an event only when a known head follows it.
constexpr std::string_view FamilyHead = "Семья";

// The event a head names, as the import wrote it (the parts after the first
// in lower case: "Брак с ..., развод").
struct TEventHead {
    TEventKind Kind = TEventKind::Other;
    std::string Tag;  // when not the kind's own
};

// Empty when gedcom::EventOfLabel does not know the label. Otherwise it holds the kind and tag
// that EventOfLabel wrote.
std::optional<TEventHead> FindHead(std::string_view label)
{
    TEventHead head;
    if (!gedcom::EventOfLabel(label, head.Kind, head.Tag))
        return std::nullopt;
    return head;
}

// Splits at each ", " into views over label and keeps empty parts. The result always has at least
// one part, so parts[0] is valid even for an empty label. For example, "a, , b" gives {"a", "",
// "b"}.
std::vector<std::string_view> SplitLabel(std::string_view label)
{
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = label.find(", ", from);
        parts.push_back(label.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos)
            return parts;
        // Steps past both the comma and its space.
        from = comma + 2;
    }
}

// One line of the section, understood: whose event it is and what of it.
struct TLine {
    std::string Group;  // the event's head as written (with the spouse)
    std::optional<TEventHead> Head;
    bool Couple = false;
    std::string SpouseName;  // after "Брак с "
    // Keys and Value are views into the line's text, so a TLine must not outlive the string it was
    // read from.
    std::vector<std::string_view> Keys;  // below the event: {"источник", "страница"}
    std::string_view Value;
};

// The value is everything after the first ": ", and it is empty when there is none. A "Брак с"
// line whose second part is no head is the marriage itself. For example, "Брак с Иванов Иван,
// дата: 12 JAN 1870" gives SpouseName "Иванов Иван", the head of "Брак", Keys {"дата"} and Group
// "Брак с Иванов Иван", as long as "дата" names no event.
std::optional<TLine> ReadLine(std::string_view line)
{
    TLine read;
    const std::size_t colon = line.find(": ");
    const std::string_view label = colon == std::string_view::npos ? line : line.substr(0, colon);
    read.Value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 2);
    std::vector<std::string_view> parts = SplitLabel(label);
    std::size_t first = 1;
    if (parts[0].starts_with(MarriagePrefix) || parts[0] == FamilyHead) {
        read.Couple = true;
        if (parts[0] != FamilyHead)
            read.SpouseName = std::string(parts[0].substr(MarriagePrefix.size()));
        // The marriage's own lines, or another event of the family below it.
        read.Head = parts.size() > 1 ? FindHead(parts[1]) : std::nullopt;
        // A head after the family part shifts the keys one place further, so they start at
        // parts[2].
        if (read.Head)
            first = 2;
        else if (parts[0] != FamilyHead)
            read.Head = FindHead("Брак");
        else
            return std::nullopt;  // a note of a family without a marriage
    } else {
        read.Head = FindHead(parts[0]);
        if (!read.Head)
            return std::nullopt;
    }
    // Group runs from the label's start to the end of the last head part, parts[first - 1],
    // measured by pointer distance inside label. It therefore keeps the spouse and the head but
    // drops the keys.
    read.Group = std::string(label.substr(0, static_cast<std::size_t>(parts[first - 1].data() + parts[first - 1].size() - label.data())));
    read.Keys.assign(parts.begin() + static_cast<std::ptrdiff_t>(first), parts.end());
    return read;
}

// True only when the keys equal the list exactly, in count and order. A line whose keys merely
// start with the list does not match.
bool Keys(const TLine &line, std::initializer_list<std::string_view> keys)
{
    return std::equal(line.Keys.begin(), line.Keys.end(), keys.begin(), keys.end());
}

// An event being read, with the sources of its citations beside them.
struct TReading {
    TEvent Event;
    // Sources[i] belongs to Event.Citations[i]. Take pushes both at once, and the merge loop
    // relies on these indexes staying aligned.
    std::vector<TSource> Sources;  // one per citation
    // The first key of each single-valued line taken so far, or "" for a head line.
    // EventsFromSection compares a new line's key with these.
    std::vector<std::string_view> Set;  // single values given so far
    // Indexes into the section's lines. They are marked taken only once the reading has been
    // merged.
    std::vector<std::size_t> Lines;  // the section lines it took
};

// Takes the line into the event; false when the line says something the
// event has no place for (it then stays in the section).
bool Take(TReading &r, const TLine &line)
{
    // A head line with no key sets the description, except for an empty value or "Y", which only
    // say that the event is there. Every refused line returns false and stays in the section.
    TEvent &e = r.Event;
    const std::string value(line.Value);
    // Appends to a multi-line field with a newline between entries and none before the first.
    const auto note = [](std::string &to, const std::string &text) { to += (to.empty() ? "" : "\n") + text; };
    if (line.Keys.empty()) {
        if (!value.empty() && value != "Y")
            e.Description = value;
        return true;
    }
    if (Keys(line, {"дата"})) {
        bool kept = true;
        e.Date = gedcom::ImportedDate(line.Value, {}, kept);
        return true;
    }
    if (Keys(line, {"место"}))
        return e.Place = value, true;
    if (Keys(line, {"возраст"}))
        return e.Age = value, true;
    if (Keys(line, {"причина"}))
        return e.Cause = value, true;
    if (Keys(line, {"вид"})) {
        e.Type = value;
        // An event the import wrote with its Russian kind as the type.
        if (e.Kind == TEventKind::Other)
            for (const TEventKindInfo &kind : EventKinds())
                if (kind.Name == value && kind.Kind != TEventKind::Other) {
                    e.Kind = kind.Kind;
                    e.Type.clear();
                    e.Tag.clear();
                }
        return true;
    }
    if (Keys(line, {"примечание"}))
        return note(e.Note, value), true;
    if (Keys(line, {"связь"})) {
        TParticipant p;
        p.Name = value;
        e.Participants.push_back(std::move(p));
        return true;
    }
    // A role belongs to the participant named last. With no participant yet, the line is refused.
    if ((Keys(line, {"связь", "отношение"}) || Keys(line, {"связь", "роль"})) && !e.Participants.empty()) {
        e.Participants.back().Role = value;
        return true;
    }
    // Each bare "источник" line opens a new citation and a new source together, so the later
    // "источник, ..." keys fill that newest pair.
    if (Keys(line, {"источник"})) {
        TCitation c;
        e.Citations.push_back(std::move(c));
        TSource s;
        s.Title = value;
        r.Sources.push_back(std::move(s));
        return true;
    }
    // A key outside the source group, or a source detail before any source line, is refused.
    if (line.Keys.front() != "источник" || e.Citations.empty())
        return false;
    TCitation &c = e.Citations.back();
    TSource &s = r.Sources.back();
    if (Keys(line, {"источник", "страница"}))
        return c.Page = value, true;
    if (Keys(line, {"источник", "достоверность"})) {
        // Quality must be a single digit from 0 to 3. "4" or "10" leaves the line in the section.
        if (value.size() != 1 || value[0] < '0' || value[0] > '3')
            return false;
        c.Quality = value[0] - '0';
        return true;
    }
    if (Keys(line, {"источник", "данные", "текст"}))
        return note(c.Transcript, value), true;
    if (Keys(line, {"источник", "примечание"}))
        return note(c.Note, value), true;
    if (Keys(line, {"источник", "автор"}))
        return s.Author = value, true;
    if (Keys(line, {"источник", "издание"}))
        return s.Publication = value, true;
    if (Keys(line, {"источник", "текст"}))
        return note(s.Text, value), true;
    if (Keys(line, {"источник", "архив"}))
        return s.Archive = value, true;
    if (Keys(line, {"источник", "архив", "шифр"}) || Keys(line, {"источник", "шифр"}))
        return s.CallNumber = value, true;
    return false;
}

// A value the event can hold once: a second one starts the next event of
// the same head (two residences one after the other).
bool Single(const TLine &line)
{
    // A head line counts as single as well, so a second head line in the same group opens a new
    // event. For example, two "место" lines in one group give two events.
    if (line.Keys.empty())
        return true;
    return line.Keys.size() == 1 &&
           (line.Keys[0] == "дата" || line.Keys[0] == "место" || line.Keys[0] == "возраст" ||
            line.Keys[0] == "причина" || line.Keys[0] == "вид");
}

// Fills what into lacks from what; participants and citations are added.
void FillIn(TEvent &into, const TEvent &what)
{
    // A text field takes the other event's value only while it is empty. A field that already has
    // text keeps it.
    for (auto [to, from] : {std::pair{&into.Type, &what.Type}, {&into.Place, &what.Place}, {&into.Age, &what.Age},
                            {&into.Description, &what.Description}, {&into.Cause, &what.Cause}})
        if (to->empty())
            *to = *from;
    // Notes are joined with a newline unless the two are equal.
    if (into.Note.empty())
        into.Note = what.Note;
    else if (!what.Note.empty() && into.Note != what.Note)
        into.Note += "\n" + what.Note;
    // Participants and citations are compared with their ==, and only those not already present
    // are added.
    for (const TParticipant &p : what.Participants)
        if (std::find(into.Participants.begin(), into.Participants.end(), p) == into.Participants.end())
            into.Participants.push_back(p);
    for (const TCitation &c : what.Citations)
        if (std::find(into.Citations.begin(), into.Citations.end(), c) == into.Citations.end())
            into.Citations.push_back(c);
}

} // namespace

// There is one entry per id of record.Spouses, in list order. Name stays empty when
// PersonDisplayName throws TStoreError. The entry is still kept, so that the one-spouse rule below
// can pick that card.
std::vector<TSectionSpouse> SectionSpouses(const std::string &storagePath, const TPersonRecord &record)
{
    std::vector<TSectionSpouse> spouses;
    for (const std::string &id : SplitList(record.Spouses)) {
        TSectionSpouse spouse;
        spouse.Card = id;
        try {
            // The import names a card as the list does: names, then the birth date.
            spouse.Name = PersonDisplayName(storagePath, id);
        } catch (const TStoreError &) {
            // A spouse that cannot be read is matched only when it is the only one.
        }
        spouses.push_back(std::move(spouse));
    }
    return spouses;
}

TSectionResult EventsFromSection(std::string &biography, TCardDetails &details,
                                 const std::vector<TSectionSpouse> &spouses)
{
    TSectionResult result;
    // Without the section markers nothing is read, and the biography is left untouched.
    gedcom::TBiographyParts parts = gedcom::SplitBiography(biography);
    if (!parts.HasSection)
        return result;

    std::vector<bool> taken(parts.Lines.size(), false);
    std::vector<TReading> readings;
    std::string group;
    for (std::size_t i = 0; i < parts.Lines.size(); ++i) {
        const std::optional<TLine> line = ReadLine(parts.Lines[i]);
        if (!line)
            continue;
        // The key a single-valued line fills: its first key, or "" for a head line.
        const std::string_view single = line->Keys.empty() ? std::string_view("") : line->Keys[0];
        // Set only when this key has already been filled in the current event, so that the line
        // opens another event of the same group.
        const bool again = !readings.empty() && Single(*line) &&
                           std::find(readings.back().Set.begin(), readings.back().Set.end(), single) !=
                               readings.back().Set.end();
        // A line that ReadLine rejects neither starts nor ends a group. A stray line between two
        // lines of one event therefore does not split the event.
        if (readings.empty() || line->Group != group || again) {
            TReading r;
            r.Event.Kind = line->Head->Kind;
            r.Event.Tag = line->Head->Tag;
            if (line->Couple) {
                r.Event.Couple = true;
                // The spouse is found by exact name. Failing that, a card with one spouse gives
                // the event to that spouse whenever the line names anyone. Otherwise Spouse stays
                // empty.
                const auto named = std::find_if(spouses.begin(), spouses.end(),
                                                [&](const TSectionSpouse &s) { return s.Name == line->SpouseName; });
                if (named != spouses.end())
                    r.Event.Spouse = named->Card;
                else if (spouses.size() == 1 && !line->SpouseName.empty())
                    r.Event.Spouse = spouses.front().Card;
            }
            readings.push_back(std::move(r));
            group = line->Group;
        }
        TReading &r = readings.back();
        // A refused line has still opened its reading. A reading that took no line is skipped when
        // merging.
        if (Take(r, *line)) {
            r.Lines.push_back(i);
            if (Single(*line))
                r.Set.push_back(single);
        }
    }

    bool firstBirth = true, firstDeath = true;
    for (TReading &r : readings) {
        if (r.Lines.empty())
            continue;
        // Each citation gets its source here, by index, before the event may be moved away.
        for (std::size_t c = 0; c < r.Event.Citations.size(); ++c)
            r.Event.Citations[c].Source = PlaceSource(details.Sources, r.Sources[c]);
        TEvent &e = r.Event;
        TEvent *into = nullptr;
        // The card's own birth and death: the import put their dates into the card.
        bool &first = e.Kind == TEventKind::Birth ? firstBirth : firstDeath;
        if ((e.Kind == TEventKind::Birth || e.Kind == TEventKind::Death) && first && IsUnknownDate(e.Date)) {
            first = false;
            const auto it = std::find_if(details.Events.begin(), details.Events.end(),
                                         [&](const TEvent &o) { return o.Kind == e.Kind; });
            if (it != details.Events.end())
                into = &*it;
        } else if (IsCoupleEvent(e)) {
            // A couple event counts as the same when kind, spouse and formatted date agree.
            // Comparing formatted text makes dates that print alike equal.
            const auto it = std::find_if(details.Events.begin(), details.Events.end(), [&](const TEvent &o) {
                return o.Kind == e.Kind && IsCoupleEvent(o) && SameIdentifier(o.Spouse, e.Spouse) &&
                       FormatDateValue(o.Date) == FormatDateValue(e.Date);
            });
            if (it != details.Events.end())
                into = &*it;
        }
        // into points into details.Events. push_back happens only when into is null, so the
        // pointer is never used after a reallocation.
        if (into)
            FillIn(*into, e);
        else
            details.Events.push_back(std::move(e));
        // Events merged into existing ones and events appended are counted alike.
        ++result.Events;
        for (std::size_t i : r.Lines)
            taken[i] = true;
    }

    // Kept lines are moved out of parts.Lines, so parts.Lines must not be read after this loop.
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < parts.Lines.size(); ++i)
        if (!taken[i])
            kept.push_back(std::move(parts.Lines[i]));
    result.Taken = static_cast<int>(parts.Lines.size() - kept.size());
    result.Kept = static_cast<int>(kept.size());
    // When nothing was taken, the biography stays exactly as it was.
    if (result.Taken == 0)
        return result;
    // The section is rebuilt with CRLF line ends. When every line was taken, the markers go as
    // well and only the text before and after the section remains.
    std::string text = parts.Before;
    if (!kept.empty()) {
        text += gedcom::SectionBegin;
        text += "\r\n";
        for (const std::string &line : kept)
            text += line + "\r\n";
        text += gedcom::SectionEnd;
        text += "\r\n";
    }
    text += parts.After;
    biography = std::move(text);
    return result;
}

namespace {

// EventsFromSection on one card of the storage, saved when it took a line.
void SectionOfCard(const std::string &storagePath, const std::string &id, TSectionsResult &result)
{
    // A card without a biography file, or without a begin marker, is skipped before anything else
    // is loaded.
    std::ifstream in(CardFolderPath(storagePath, id) + "/biography.txt", std::ios::binary);
    if (!in)
        return;
    std::string biography((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (biography.find(gedcom::SectionBegin) == std::string::npos)
        return;
    const TPersonRecord record = LoadPerson(id, storagePath);
    TCardDetails details = LoadCardDetails(storagePath, record);
    const TSectionResult one = EventsFromSection(biography, details, SectionSpouses(storagePath, record));
    if (one.Taken == 0)
        return;
    // The same record is passed twice because the person's own fields do not change, only the
    // biography and the details.
    const TCardSavePlan plan = PlanCardSave(storagePath, record, record, &biography, &details);
    CommitChange(storagePath, plan.Change);
    AddToSourceIndex(storagePath, plan.Change);
    // The counters change only after the change has been committed and indexed.
    ++result.Cards;
    result.Lines.Events += one.Events;
    result.Lines.Taken += one.Taken;
    result.Lines.Kept += one.Kept;
}

} // namespace

TSectionsResult EventsFromAllSections(const std::string &storagePath, const TProgressReport &report)
{
    TSectionsResult result;
    const std::vector<std::string> cards = ListCardFolders(storagePath);
    // report is asked before each card with (i, total). A false answer stops the pass before that
    // card.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (report && !report(i, cards.size()))
            break;
        const std::string &id = cards[i];
        // Planned again from the card as it is when another program wrote it meanwhile.
        for (int attempt = 1;; ++attempt) {
            try {
                SectionOfCard(storagePath, id, result);
                break;
            } catch (const TCardChangedError &error) {
                if (attempt < ChangedCardAttempts)
                    continue;
                result.Failures.push_back("Карточка «" + id + "» не изменена: " + error.what());
                break;
            } catch (const TStoreError &error) {
                result.Failures.push_back("Карточка «" + id + "» не изменена: " + error.what());
                break;
            }
        }
    }
    // The final call (total, total) is made even after a stop.
    if (report)
        report(cards.size(), cards.size());
    return result;
}
