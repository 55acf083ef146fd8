/*
 * Builds a rospis, the numbered list of a person's descendants or of their ancestors, breadth
 * first: each entry added to Entries is expanded later by the loop that walks that same growing
 * vector, so entries come out generation by generation. People are read once through the reader
 * and kept in People, each pointing at its single entry, so a person reached twice is listed only
 * once. Ancestors are always numbered by doubling, and descendants by the chosen scheme.
 * RomanNumeral and RospisReferenceText give the text by which one entry refers to another.
 */
#include "reports/logic/Rospis.h"

#include <array>
#include <unordered_map>
#include <utility>

namespace {

// n * 2 + add for a number written in decimal: Ahnentafel numbers of a deep
// family outgrow every integer type.
std::string DoubledNumber(const std::string &number, int add)
{
    // The number must be all digits. For "57" with add 1: 7·2+1 = 15 writes 5 and carries 1, then
    // 5·2+1 = 11 writes 1 and carries 1, giving "115". For "12" with add 0 the result is "024",
    // and the leading zero is dropped to give "24".
    std::string result(number.size() + 1, '0');
    int carry = add;
    for (std::size_t i = number.size(); i-- > 0;) {
        const int digit = (number[i] - '0') * 2 + carry;
        result[i + 1] = static_cast<char>('0' + digit % 10);
        carry = digit / 10;
    }
    result[0] = static_cast<char>('0' + carry);
    return result[0] == '0' ? result.substr(1) : result;
}

class TRospisBuilder {
public:
    TRospisBuilder(const TReportReader &read, const TRospisOptions &options) : read_(read), options_(options) {}

    TRospis Descendants(const std::string &progenitor)
    {
        // Descendants use the numbering from the options.
        rospis_.Numbering = options_.Numbering;
        const int root = PersonIndex(progenitor);
        // A progenitor with no card yields a rospis with no entries.
        if (root < 0)
            return std::move(rospis_);
        AddEntry(root, -1, 0, true);
        // The size is read on every pass, so entries added while listing are reached in turn.
        for (std::size_t i = 0; i < rospis_.Entries.size(); ++i)
            ListDescendants(static_cast<int>(i));
        return std::move(rospis_);
    }

    TRospis Ancestors(const std::string &person)
    {
        rospis_.Ancestors = true;
        // Ancestors are numbered Ahnentafel whatever the options say.
        rospis_.Numbering = TRospisNumbering::Ahnentafel;
        const int root = PersonIndex(person);
        if (root < 0)
            return std::move(rospis_);
        AddEntry(root, -1, 0, true);
        for (std::size_t i = 0; i < rospis_.Entries.size(); ++i)
            ListAncestors(static_cast<int>(i));
        return std::move(rospis_);
    }

private:
    // Per entry, what the numbering and the lines need besides the entry itself.
    struct TEntryState {
        int Ordinal = 0;     // place within its колено (Konovalov's first number)
        bool Traced = true;  // its children are followed
    };

    // The person of an identifier, read once; -1 for no card.
    int PersonIndex(const std::string &identifier)
    {
        // An empty identifier returns -1 without calling the reader and is not cached.
        if (identifier.empty())
            return -1;
        const auto found = index_.find(identifier);
        if (found != index_.end())
            return found->second;
        TRospisPerson person;
        read_(identifier, person.Data);
        // A missing card is cached as -1 as well, so the reader runs at most once per identifier.
        const int index = person.Data.Missing ? -1 : static_cast<int>(rospis_.People.size());
        if (index >= 0)
            rospis_.People.push_back(std::move(person));
        index_.emplace(identifier, index);
        return index;
    }

    const TPersonRecord &Record(int person) const
    {
        return rospis_.People[static_cast<std::size_t>(person)].Data.Record;
    }

    bool LimitReached(int generation) const
    {
        // A value of 0 or less means no limit. With 3, an entry of generation 3 gets no children,
        // so the deepest entries are in generation 3.
        return options_.Generations > 0 && generation >= options_.Generations;
    }

    std::string NumberOf(int parent, int childPlace, int ordinal) const
    {
        if (parent < 0)
            return "1";
        const TRospisEntry &above = rospis_.Entries[static_cast<std::size_t>(parent)];
        switch (rospis_.Numbering) {
        case TRospisNumbering::Konovalov:
            // Konovalov is the ordinal within the колено, a dash, then the parent's ordinal within
            // its own колено: the third entry of колено 3 whose parent was second in колено 2 gets
            // "3-2".
            return std::to_string(ordinal) + "-" + std::to_string(states_[static_cast<std::size_t>(parent)].Ordinal);
        case TRospisNumbering::DAboville:
            // d'Aboville appends the child's place after a dot, giving numbers such as 1.2.3.
            return above.Number + "." + std::to_string(childPlace);
        case TRospisNumbering::Henry:
            // Henry appends places below 10 as a digit and larger places in parentheses, so parent
            // "12" with place 11 gives "12(11)".
            return above.Number + (childPlace < 10 ? std::to_string(childPlace) : "(" + std::to_string(childPlace) + ")");
        case TRospisNumbering::Dolgorukov:
            // The entry has not been pushed yet, so size + 1 is its 1-based position in the list.
            return std::to_string(rospis_.Entries.size() + 1);
        case TRospisNumbering::Ahnentafel:
            // Ahnentafel numbers are passed in by the caller, so nothing is made here.
            break;
        }
        return {};
    }

    void AddEntry(int person, int parent, int childPlace, bool traced, std::string number = {})
    {
        TRospisEntry entry;
        entry.Person = person;
        entry.Parent = parent;
        entry.Generation = parent < 0 ? 1 : rospis_.Entries[static_cast<std::size_t>(parent)].Generation + 1;
        const std::size_t generation = static_cast<std::size_t>(entry.Generation);
        if (perGeneration_.size() <= generation)
            perGeneration_.resize(generation + 1);
        // perGeneration_ counts the entries of each generation, and index 0 stays unused because
        // generations start at 1.
        const int ordinal = ++perGeneration_[generation];
        entry.Number = number.empty() ? NumberOf(parent, childPlace, ordinal) : std::move(number);
        // The entry's index is the current size, because it is pushed just below.
        rospis_.People[static_cast<std::size_t>(person)].Entry = static_cast<int>(rospis_.Entries.size());
        rospis_.Generations = std::max(rospis_.Generations, entry.Generation);
        rospis_.Entries.push_back(std::move(entry));
        // states_ runs parallel to Entries, with one state per entry at the same index.
        states_.push_back({ordinal, traced});
    }

    // The person's marriages in the card's order of spouses, each with the
    // children whose other parent is that spouse; then the children of other
    // or unknown partners, grouped by them in the order the children come.
    std::vector<TRospisFamily> FamiliesOf(int person)
    {
        // This is a copy, not a reference: PersonIndex below can grow People and move the records.
        const std::string identifier = Record(person).Identifier;
        std::vector<TRospisFamily> families;
        std::vector<std::string> partners;  // the identifier of each family's spouse
        for (const std::string &spouse : ReportSpouses(Record(person))) {
            const int index = PersonIndex(spouse);
            // Spouses with no card, and the person listed as their own spouse, are skipped.
            if (index < 0 || index == person)
                continue;
            families.push_back({index, {}});
            partners.push_back(spouse);
        }
        for (const std::string &childId : ReportChildren(Record(person))) {
            const int child = PersonIndex(childId);
            if (child < 0 || child == person)
                continue;
            const TPersonRecord &record = Record(child);
            // The other parent is whichever of Father and Mother is not this person, and empty
            // when neither of them names this person.
            std::string other = record.Father == identifier ? record.Mother
                                : record.Mother == identifier ? record.Father
                                                              : std::string();
            // An other parent with no card is grouped with the unknown partners.
            if (PersonIndex(other) < 0)
                other.clear();
            std::size_t family = 0;
            // A spouse's family always has a non-empty identifier, so an empty other matches only
            // a family made for unknown partners. With spouses A and B, and children c1 (with B),
            // c2 (unknown) and c3 (with C), the families are A[], B[c1], unknown[c2], C[c3].
            while (family < partners.size() && partners[family] != other)
                ++family;
            if (family == partners.size()) {
                families.push_back({PersonIndex(other), {}});
                partners.push_back(other);
            }
            families[family].Children.push_back(child);
        }
        return families;
    }

    // The marriages of a daughter whose children are not followed: her
    // children are named only with DaughtersChildren.
    std::vector<TRospisFamily> DaughterFamilies(int person)
    {
        std::vector<TRospisFamily> families = FamiliesOf(person);
        // The marriages are kept but left without children, so spouses are still shown.
        if (!options_.DaughtersChildren)
            for (TRospisFamily &family : families)
                family.Children.clear();
        return families;
    }

    TRospisPerson &Person(int person)
    {
        return rospis_.People[static_cast<std::size_t>(person)];
    }

    void ListDescendants(int entryIndex)
    {
        // A copy, because AddEntry below pushes into states_.
        const TEntryState state = states_[static_cast<std::size_t>(entryIndex)];
        if (!state.Traced)
            return;
        const int person = rospis_.Entries[static_cast<std::size_t>(entryIndex)].Person;
        const int generation = rospis_.Entries[static_cast<std::size_t>(entryIndex)].Generation;
        const bool dolgorukov = rospis_.Numbering == TRospisNumbering::Dolgorukov;
        const bool lineStart = entryIndex == 0;
        // With MaleLine, any entry other than the first whose Sex is not 1 has its children found
        // through DaughterFamilies, and they are not traced further. This does not apply under
        // Dolgorukov.
        const bool daughterOfLine = options_.MaleLine && !dolgorukov && !lineStart && Record(person).Sex != 1;
        std::vector<TRospisFamily> families = daughterOfLine ? DaughterFamilies(person) : FamiliesOf(person);
        int place = 0;
        for (const TRospisFamily &family : families)
            for (int child : family.Children) {
                // The place counts every child of every family, including skipped ones, so a
                // number keeps the child's place in the family.
                ++place;
                // A child who already has an entry is not listed again.
                if (Person(child).Entry >= 0)
                    continue;
                // Under Dolgorukov, a child whose Sex is not 1 gets no entry; only her marriages
                // are stored, and they are read only once.
                if (dolgorukov && Record(child).Sex != 1) {
                    if (Person(child).Families.empty())
                        Person(child).Families = DaughterFamilies(child);
                    continue;
                }
                if (LimitReached(generation)) {
                    // Truncated records that someone was left out by the generation limit.
                    rospis_.Truncated = true;
                    continue;
                }
                // Children of a daughter of the line are entered but not traced.
                AddEntry(child, entryIndex, place, !daughterOfLine);
            }
        Person(person).Families = std::move(families);
    }

    void ListAncestors(int entryIndex)
    {
        // Copies: reading a parent may move the people and the entries.
        const TPersonRecord &record = Record(rospis_.Entries[static_cast<std::size_t>(entryIndex)].Person);
        const std::string fatherId = record.Father, motherId = record.Mother;
        // Father first and mother second, so the side added to the doubled number gives 2n for the
        // father and 2n+1 for the mother: entry 5 gets 10 and 11.
        const std::array<int, 2> parents{PersonIndex(fatherId), PersonIndex(motherId)};
        // Taken only after the reads, and used before any AddEntry.
        TRospisEntry &entry = rospis_.Entries[static_cast<std::size_t>(entryIndex)];
        entry.Father = parents[0];
        entry.Mother = parents[1];
        // A copy, because AddEntry pushes into Entries and can move the entry.
        const std::string number = entry.Number;
        const bool limit = LimitReached(entry.Generation);
        for (int side = 0; side < 2; ++side) {
            const int parent = parents[static_cast<std::size_t>(side)];
            // A parent already listed through another line keeps its first entry and number.
            if (parent < 0 || rospis_.People[static_cast<std::size_t>(parent)].Entry >= 0)
                continue;
            if (limit) {
                rospis_.Truncated = true;
                continue;
            }
            AddEntry(parent, entryIndex, 0, true, DoubledNumber(number, side));
        }
    }

    const TReportReader &read_;
    TRospisOptions options_;
    TRospis rospis_;
    std::unordered_map<std::string, int> index_;
    std::vector<TEntryState> states_;
    std::vector<int> perGeneration_;
};

}  // namespace

TRospis BuildRospis(const TReportReader &read, const std::string &person, const TRospisOptions &options)
{
    return options.Ancestors ? BuildAncestorsRospis(read, person, options) : BuildDescendantsRospis(read, person, options);
}

TRospis BuildDescendantsRospis(const TReportReader &read, const std::string &progenitor, const TRospisOptions &options)
{
    return TRospisBuilder(read, options).Descendants(progenitor);
}

TRospis BuildAncestorsRospis(const TReportReader &read, const std::string &person, const TRospisOptions &options)
{
    return TRospisBuilder(read, options).Ancestors(person);
}

std::string RomanNumeral(int value)
{
    // Greedy subtraction from the largest value down: 14 gives X then IV, making "XIV". Zero or a
    // negative value gives an empty string.
    static constexpr std::array<std::pair<int, const char *>, 13> digits{
        {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"}, {40, "XL"},
         {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}}};
    std::string text;
    for (const auto &[amount, letters] : digits)
        for (; value >= amount; value -= amount)
            text += letters;
    return text;
}

std::string RospisReferenceText(const TRospis &rospis, const TRospisEntry &entry)
{
    // A no-break space: a line never starts with a number that is not an entry's.
    std::string text = "№\u00a0" + entry.Number;
    // Konovalov numbers repeat between колена, such as 1-1 in both II and III, so the колено is
    // added to tell them apart.
    if (rospis.Numbering == TRospisNumbering::Konovalov)
        text += " (колено " + RomanNumeral(entry.Generation) + ")";
    return text;
}
