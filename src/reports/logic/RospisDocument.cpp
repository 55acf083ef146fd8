/*
 * Turns a built TRospis into a TReportDocument. The writer's constructor decides once per person
 * whether they are shown in full (dates, events, citations, photo) or named only, passing IsLiving
 * the parents and children the listing holds. Write then walks the entries in listing order and
 * adds a колено heading whenever the колено changes. WriteEntry writes each entry's paragraph,
 * followed by the parent lines of an ancestors' listing or by the marriages and children of a
 * descendants' one. Each entry is anchored as "n" plus its index, so that links from other entries
 * and from children reach it.
 */
#include "charts/logic/ChartLayout.h"
#include "frames/logic/PersonSummary.h"
#include "reports/logic/Rospis.h"

#include <unordered_map>

namespace {

class TRospisWriter {
public:
    TRospisWriter(const TRospis &rospis, const TRospisOptions &options)
        : rospis_(rospis), options_(options), year_(options.Year > 0 ? options.Year : CurrentYear())
    {
        // Maps card identifiers to indexes into People, so that a person's Father and Mother
        // strings resolve to people of the listing; with duplicate identifiers, emplace keeps the
        // first.
        std::unordered_map<std::string, int> index;
        for (std::size_t i = 0; i < rospis.People.size(); ++i)
            index.emplace(rospis.People[i].Data.Record.Identifier, static_cast<int>(i));
        // Who is living, with what the listing knows of their parents and children.
        full_.resize(rospis.People.size());
        for (std::size_t i = 0; i < rospis.People.size(); ++i) {
            const TRospisPerson &person = rospis.People[i];
            TLivingFamily family;
            // A parent counts only when the identifier is non-empty and belongs to someone in the
            // listing; parents outside it are not passed to IsLiving.
            for (const std::string *parent : {&person.Data.Record.Father, &person.Data.Record.Mother})
                if (const auto found = index.find(*parent); !parent->empty() && found != index.end())
                    family.Parents.push_back(&PersonAt(found->second).Data.Record);
            for (const TRospisFamily &marriage : person.Families)
                for (int child : marriage.Children)
                    family.Children.push_back(&PersonAt(child).Data.Record);
            // True means shown in full: either every living person is shown in full by option, or
            // IsLiving found the person not living in year_.
            full_[i] = options.LivingInFull || !IsLiving(person.Data, year_, options.LivingYears, family);
        }
    }

    TReportDocument Write()
    {
        // Without entries the document stays empty, with no title.
        if (rospis_.Entries.empty())
            return std::move(document_);
        // The first entry is the progenitor, or the person whose ancestors are listed, and it
        // names the title.
        const TRospisPerson &root = PersonAt(rospis_.Entries[0].Person);
        document_.Title = (rospis_.Ancestors ? "Восходящая роспись: предки " : "Поколенная роспись: потомки ") +
                          ReportFullName(root.Data.Record);
        document_.Add(TReportBlockKind::Title, document_.Title);
        // Starts at 0 so that the first entry (колено 1) gets its heading; a heading per change
        // assumes Entries are grouped колено by колено.
        int generation = 0;
        for (std::size_t i = 0; i < rospis_.Entries.size(); ++i) {
            const TRospisEntry &entry = rospis_.Entries[i];
            if (entry.Generation != generation) {
                generation = entry.Generation;
                document_.Add(TReportBlockKind::Heading, "Колено " + RomanNumeral(generation));
            }
            WriteEntry(static_cast<int>(i));
        }
        return std::move(document_);
    }

private:
    const TRospisPerson &PersonAt(int person) const
    {
        return rospis_.People[static_cast<std::size_t>(person)];
    }

    bool Full(int person) const
    {
        return full_[static_cast<std::size_t>(person)];
    }

    // Entry 5 gives "n5", the anchor set on that entry's number and targeted by every link to it.
    static std::string Anchor(int entry)
    {
        return "n" + std::to_string(entry);
    }

    // "Name (1850 – 1910)", the dates only for those shown in full.
    void AddName(TReportBlock &block, int person, bool bold = false) const
    {
        const TPersonRecord &record = PersonAt(person).Data.Record;
        block.Add(ReportFullName(record), bold);
        if (!Full(person))
            return;
        const std::string dates = ChartDatesText(record);
        if (!dates.empty())
            block.Add(" (" + dates + ")");
    }

    // A person named in another's entry: by the link to their own entry when
    // they have one.
    void AddPerson(TReportBlock &block, int person) const
    {
        AddName(block, person);
        const int entry = PersonAt(person).Entry;
        if (entry >= 0) {
            block.Add(", см. ");
            block.AddLink(RospisReferenceText(rospis_, rospis_.Entries[static_cast<std::size_t>(entry)]),
                          Anchor(entry));
        }
    }

    // Sex 1 picks the man's word, 2 the woman's, and any other value the neutral one.
    static std::string Word(std::int32_t sex, const char *man, const char *woman, const char *either)
    {
        return sex == 1 ? man : sex == 2 ? woman : either;
    }

    void AddCitations(TReportBlock &block, const TCardDetails &details, const std::vector<TCitation> &citations) const
    {
        if (!options_.Citations)
            return;
        for (const TCitation &citation : citations)
            block.AddNote(CitationText(details, citation));
    }

    void WriteEntry(int entryIndex)
    {
        const TRospisEntry &entry = rospis_.Entries[static_cast<std::size_t>(entryIndex)];
        const TRospisPerson &person = PersonAt(entry.Person);
        const TPersonRecord &record = person.Data.Record;
        const bool full = Full(entry.Person);
        if (full && options_.Photos && !person.Data.Photo.empty())
            document_.Add(TReportBlockKind::Picture).Picture = person.Data.Photo;

        TReportBlock &block = document_.Add(TReportBlockKind::Paragraph);
        // The number is bold and carries this entry's anchor, so that "см." links and child
        // numbers land here.
        block.Runs.push_back({entry.Number + ". ", true, Anchor(entryIndex), {}, {}});
        AddName(block, entry.Person, true);
        // In a descendants' listing the entry is the child of the one it came from ("сын"); in an
        // ancestors' listing it is that entry's parent ("отец").
        if (entry.Parent >= 0) {
            const TRospisEntry &from = rospis_.Entries[static_cast<std::size_t>(entry.Parent)];
            block.Add(", " + (rospis_.Ancestors ? Word(record.Sex, "отец", "мать", "родитель")
                                                : Word(record.Sex, "сын", "дочь", "ребёнок")) + " ");
            block.AddLink(RospisReferenceText(rospis_, from), Anchor(entry.Parent));
        }
        // A person named only gets no citations, events or photo.
        if (full)
            AddCitations(block, person.Data.Details, person.Data.Details.Citations);
        block.Add(".");
        if (full && options_.Events) {
            const std::vector<TEvent> &events = person.Data.Details.Events;
            // Each event becomes its own sentence, with its citations as footnotes before the
            // closing point.
            for (int i : EventsInDateOrder(events)) {
                const TEvent &event = events[static_cast<std::size_t>(i)];
                block.Add(" " + EventLineText(event));
                AddCitations(block, person.Data.Details, event.Citations);
                block.Add(".");
            }
        }

        // Ancestors get a father and a mother line, each linking to that parent's entry; the
        // return skips the marriages, which only descendants have.
        if (rospis_.Ancestors) {
            for (const auto &[label, parent] : {std::pair{"Отец: ", entry.Father}, std::pair{"Мать: ", entry.Mother}})
                if (parent >= 0)
                    AddPerson(document_.Add(TReportBlockKind::Paragraph, label), parent);
            return;
        }
        WriteFamilies(entryIndex, person);
    }

    void WriteFamilies(int entryIndex, const TRospisPerson &person)
    {
        const std::vector<TRospisFamily> &families = person.Families;
        for (std::size_t f = 0; f < families.size(); ++f) {
            const TRospisFamily &family = families[f];
            TReportBlock &block = document_.Add(TReportBlockKind::Paragraph);
            // Marriages are numbered only when there are several, and an unknown other parent is
            // stated only then.
            if (families.size() > 1)
                block.Add(std::to_string(f + 1) + "-й брак. ");
            if (family.Spouse >= 0) {
                const TPersonRecord &spouse = PersonAt(family.Spouse).Data.Record;
                block.Add(Word(spouse.Sex, "Муж", "Жена", "Супруг(а)") + ": ");
                AddPerson(block, family.Spouse);
                block.Add(".");
            } else if (families.size() > 1) {
                block.Add("Второй родитель не известен.");
            }
            if (family.Children.empty())
                continue;
            // The block is still empty only when there is a single marriage with no known spouse,
            // so the leading space is dropped.
            block.Add(block.Runs.empty() ? "Дети: " : " Дети: ");
            for (std::size_t c = 0; c < family.Children.size(); ++c) {
                if (c > 0)
                    block.Add("; ");
                AddChild(block, entryIndex, family.Children[c]);
            }
            block.Add(".");
        }
    }

    void AddChild(TReportBlock &block, int entryIndex, int child) const
    {
        const TRospisPerson &person = PersonAt(child);
        const int entry = person.Entry;
        // A child whose entry was reached from this entry is written as its linked number and then
        // the name. A child whose entry came first through the other parent falls through and is
        // referred to with "см.".
        if (entry >= 0 && rospis_.Entries[static_cast<std::size_t>(entry)].Parent == entryIndex) {
            block.AddLink(rospis_.Entries[static_cast<std::size_t>(entry)].Number, Anchor(entry));
            block.Add(" ");
            AddName(block, child);
            return;
        }
        AddPerson(block, child);
        // A daughter named here only: her marriages and children.
        if (entry >= 0)
            return;
        for (const TRospisFamily &family : person.Families) {
            if (family.Spouse >= 0) {
                block.Add(Word(PersonAt(family.Spouse).Data.Record.Sex, ", муж ", ", жена ", ", супруг(а) "));
                AddPerson(block, family.Spouse);
            }
            if (family.Children.empty())
                continue;
            block.Add(", дети: ");
            for (std::size_t c = 0; c < family.Children.size(); ++c) {
                if (c > 0)
                    block.Add(", ");
                AddPerson(block, family.Children[c]);
            }
        }
    }

    const TRospis &rospis_;
    const TRospisOptions &options_;
    int year_;
    // Indexed like rospis_.People.
    std::vector<bool> full_;  // shown in full, not named only
    TReportDocument document_;
};

}  // namespace

// The writer holds references to rospis and options, so it is built and used within this one
// expression.
TReportDocument RospisDocument(const TRospis &rospis, const TRospisOptions &options)
{
    return TRospisWriter(rospis, options).Write();
}
