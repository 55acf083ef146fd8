#include "charts/logic/ChartLayout.h"
#include "store/CardDate.h"
#include "store/CardStore.h"
#include "store/DateValue.h"
#include "store/DisplayText.h"
#include "store/ListText.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// ---------------------------------------------------------------------------
// Dates
// ---------------------------------------------------------------------------

std::string ShortDate(std::string_view date, std::string_view kept)
{
    // A date that says more than its card date shows as the card list shows it.
    if (!kept.empty()) {
        std::string text;
        AppendCardDateValueText(text, date, kept);
        return text.empty() ? "?" : text;
    }
    const TDecodedDate d = DecodeCardDate(date);
    if (d.Year == 0)
        return "?";
    std::string text;
    if (d.Month != 0) {
        if (d.Day != 0)
            text += ZeroPadded(d.Day, 2) + ".";
        text += ZeroPadded(d.Month, 2) + ".";
    }
    return text + std::to_string(d.Year);
}

// ---------------------------------------------------------------------------
// Units: the rows of boxes the tidy layout places
// ---------------------------------------------------------------------------

// One family hanging below (or, for ancestors, above) a unit: the kids
// Kids[First .. First + Count) joined to the unit at a drop point.
struct TFamily {
    int Slot = -1;  // the spouse's place in the unit's row; -1 for the person alone
    int First = 0;
    int Count = 0;
};

struct TUnit {
    std::vector<int> Boxes;  // left to right: the person, then the spouses
    double Width = 0;
    int Depth = 0;
    std::vector<int> Kids;
    std::vector<TFamily> Families;
    std::vector<double> KidOffset;  // each kid's left relative to this unit's left
    double X = 0;                   // absolute left, once placed
};

// The outline of a laid out subtree, row by row: the leftmost and rightmost
// edge of each row. Kept deepest row first, so a unit puts its own row on top
// with a push_back, and with one shift for the whole outline, so that joining
// two outlines costs only the length of the shorter one.
struct TContour {
    std::vector<std::pair<double, double>> Rows;
    double Shift = 0;
    std::size_t Depth() const { return Rows.size(); }
    // Row d from the top, in the owner's frame.
    double Left(std::size_t d) const { return Rows[Rows.size() - 1 - d].first + Shift; }
    double Right(std::size_t d) const { return Rows[Rows.size() - 1 - d].second + Shift; }
};

// Places every unit's kids side by side without overlap and the unit centred
// over them (units must be listed parents before kids, as a breadth-first
// build makes them). Sets TUnit::X, the root unit's left at 0.
void PlaceUnits(std::vector<TUnit> &units, const TChartMetrics &m)
{
    if (units.empty())
        return;
    std::vector<TContour> contours(units.size());
    for (std::size_t i = units.size(); i-- > 0;) {
        TUnit &unit = units[i];
        unit.KidOffset.assign(unit.Kids.size(), 0);
        if (unit.Kids.empty()) {
            contours[i].Rows.push_back({0, unit.Width});
            continue;
        }
        TContour acc = std::move(contours[std::size_t(unit.Kids[0])]);
        for (std::size_t k = 1; k < unit.Kids.size(); ++k) {
            TContour &next = contours[std::size_t(unit.Kids[k])];
            const std::size_t shared = std::min(acc.Depth(), next.Depth());
            double shift = -std::numeric_limits<double>::infinity();
            for (std::size_t d = 0; d < shared; ++d)
                shift = std::max(shift, acc.Right(d) + (d == 0 ? m.Gap : m.FamilyGap) - next.Left(d));
            unit.KidOffset[k] = shift;
            next.Shift += shift;
            // Within the shared rows the left edge is acc's and the right one next's.
            if (next.Depth() > acc.Depth()) {
                for (std::size_t d = 0; d < shared; ++d)
                    next.Rows[next.Rows.size() - 1 - d].first = acc.Left(d) - next.Shift;
                acc = std::move(next);
            } else {
                for (std::size_t d = 0; d < shared; ++d)
                    acc.Rows[acc.Rows.size() - 1 - d].second = next.Right(d) - acc.Shift;
            }
            next = TContour{};
        }
        // The unit centred over its first and last kid.
        auto centre = [&](std::size_t k) {
            return unit.KidOffset[k] + units[std::size_t(unit.Kids[k])].Width / 2;
        };
        const double left = (centre(0) + centre(unit.Kids.size() - 1)) / 2 - unit.Width / 2;
        for (double &offset : unit.KidOffset)
            offset -= left;
        acc.Shift -= left;
        acc.Rows.push_back({-acc.Shift, unit.Width - acc.Shift});
        contours[i] = std::move(acc);
    }
    units[0].X = 0;
    for (TUnit &unit : units)
        for (std::size_t k = 0; k < unit.Kids.size(); ++k)
            units[std::size_t(unit.Kids[k])].X = unit.X + unit.KidOffset[k];
}

// ---------------------------------------------------------------------------
// The builder
// ---------------------------------------------------------------------------

// Different spellings of one folder are one person (a blank and two blanks
// both name "default_card").
std::string CardKey(const std::string &identifier)
{
    for (char c : identifier)
        if (static_cast<unsigned char>(c) > 32)
            return identifier;
    return "default_card";
}

bool BlankRecord(const TPersonRecord &r)
{
    return r.Name.empty() && r.Surname.empty() && r.Patronymic.empty() && r.Birthday == UnknownCardDate &&
           r.Obit == UnknownCardDate && r.Father.empty() && r.Mother.empty() && r.Spouses.empty() &&
           r.Children.empty() && r.Comment.empty();
}

class TChartBuilder {
public:
    TChartBuilder(const TChartCardReader &read, TChartKind kind, int generations, const TChartMetrics &metrics)
        : read_(read), limit_(generations <= 0 ? std::numeric_limits<int>::max() : generations), m_(metrics)
    {
        chart_.Kind = kind;
    }

    TChart Build(const std::string &root)
    {
        const int person = Person(root);
        const int rootBox = AddBox(person, false, 0);
        claimed_.insert(person);
        chart_.Root = rootBox;
        if (chart_.Kind != TChartKind::Descendants)
            BuildAncestors(rootBox);
        if (chart_.Kind != TChartKind::Ancestors) {
            FindDescendants(person);
            BuildDescendants(rootBox);
        }
        FixOrphanReferences();
        Place();
        Number();
        return std::move(chart_);
    }

private:
    // The person of an identifier, read at the first meeting only.
    int Person(const std::string &identifier)
    {
        const auto [found, added] = index_.try_emplace(CardKey(identifier), int(chart_.People.size()));
        if (!added)
            return found->second;
        TPersonRecord &record = records_.emplace_back();
        read_(identifier, record);
        ++chart_.CardsRead;
        TChartPerson &person = chart_.People.emplace_back();
        person.Identifier = identifier;
        person.Surname = NameVariantsText(record.Surname);
        person.GivenNames = NameVariantsText(record.Name);
        const std::string patronymic = NameVariantsText(record.Patronymic);
        if (!patronymic.empty())
            person.GivenNames += (person.GivenNames.empty() ? "" : " ") + patronymic;
        person.Dates = ChartDatesText(record);
        person.Sex = record.Sex;
        person.Missing = BlankRecord(record);
        return found->second;
    }

    bool SamePerson(const std::string &identifier, int person) const
    {
        const auto found = index_.find(CardKey(identifier));
        return found != index_.end() && found->second == person;
    }

    int AddBox(int person, bool reference, int generation)
    {
        TChartBox &box = chart_.Boxes.emplace_back();
        box.Person = person;
        box.Reference = reference;
        box.Generation = generation;
        box.Width = reference ? m_.ReferenceWidth : m_.BoxWidth;
        box.Height = reference ? m_.ReferenceHeight : m_.BoxHeight;
        return int(chart_.Boxes.size()) - 1;
    }

    // A full box for a person met for the first time, a reference otherwise.
    int MeetBox(int person, int generation)
    {
        const bool first = claimed_.insert(person).second;
        return AddBox(person, !first, generation);
    }

    bool LastRow(int depth) const { return depth + 1 >= limit_; }

    static int AddUnit(std::vector<TUnit> &units, int box, int depth, double width)
    {
        TUnit &unit = units.emplace_back();
        unit.Boxes.push_back(box);
        unit.Depth = depth;
        unit.Width = width;
        return int(units.size()) - 1;
    }

    // n * 2, plus one for a mother, of a number written in decimal digits
    // (a chart of every generation of a large family goes far beyond 64 bits).
    static std::string Doubled(const std::string &n, bool plusOne)
    {
        std::string result(n.size() + 1, '0');
        int carry = plusOne ? 1 : 0;
        for (std::size_t i = n.size(); i-- > 0;) {
            const int digit = (n[i] - '0') * 2 + carry;
            result[i + 1] = char('0' + digit % 10);
            carry = digit / 10;
        }
        result[0] = char('0' + carry);
        return carry ? result : result.substr(1);
    }

    void BuildAncestors(int rootBox)
    {
        AddUnit(up_, rootBox, 0, chart_.Boxes[std::size_t(rootBox)].Width);
        ahnentafel_.assign(1, "1");
        for (std::size_t u = 0; u < up_.size(); ++u) {
            const int box = up_[u].Boxes[0];
            if (chart_.Boxes[std::size_t(box)].Reference)
                continue;
            const TPersonRecord &record = records_[std::size_t(chart_.Boxes[std::size_t(box)].Person)];
            // Each parent with the number genealogists give it: a father 2n,
            // a mother 2n + 1 (Ahnentafel), n the child's.
            std::vector<std::pair<std::string, std::string>> parents;
            for (const std::string *parent : {&record.Father, &record.Mother})
                if (!parent->empty())
                    parents.emplace_back(*parent, Doubled(ahnentafel_[u], parent == &record.Mother));
            if (parents.empty())
                continue;
            if (LastRow(up_[u].Depth)) {
                chart_.Boxes[std::size_t(box)].MoreAbove = true;
                continue;
            }
            const int depth = up_[u].Depth + 1;
            TFamily family{-1, 0, 0};
            for (auto &[identifier, number] : parents) {
                const int parentBox = MeetBox(Person(identifier), -depth);
                const int kid = AddUnit(up_, parentBox, depth, chart_.Boxes[std::size_t(parentBox)].Width);
                ahnentafel_.push_back(std::move(number));
                up_[u].Kids.push_back(kid);
                ++family.Count;
            }
            up_[u].Families.push_back(family);
        }
    }

    // Everyone the children lists lead to within the generations limit: they
    // get their full boxes as children, so where they stand as a spouse of
    // another descendant they are a reference.
    void FindDescendants(int root)
    {
        std::vector<int> level{root};
        descendants_.insert(root);
        for (int depth = 0; !level.empty() && !LastRow(depth); ++depth) {
            std::vector<int> next;
            for (int person : level)
                for (const std::string &child : SplitList(records_[std::size_t(person)].Children)) {
                    const int kid = Person(child);
                    if (descendants_.insert(kid).second)
                        next.push_back(kid);
                }
            level = std::move(next);
        }
    }

    void BuildDescendants(int rootBox)
    {
        AddUnit(down_, rootBox, 0, chart_.Boxes[std::size_t(rootBox)].Width);
        for (std::size_t u = 0; u < down_.size(); ++u) {
            const int box = down_[u].Boxes[0];
            if (chart_.Boxes[std::size_t(box)].Reference)
                continue;
            const int person = chart_.Boxes[std::size_t(box)].Person;
            const int depth = down_[u].Depth;
            // Copies: reading further cards grows records_.
            const std::vector<std::string> children = SplitList(records_[std::size_t(person)].Children);
            const std::vector<std::string> spouses = SplitList(records_[std::size_t(person)].Spouses);
            const bool last = LastRow(depth);
            if (last && !children.empty())
                chart_.Boxes[std::size_t(box)].MoreBelow = true;

            // The families: the spouses in their order, then other parents
            // named only by the children; children whose other parent is not
            // known hang from the person alone, first.
            std::vector<int> partners;
            auto partner = [&](int other) {
                const auto at = std::find(partners.begin(), partners.end(), other);
                if (at != partners.end())
                    return int(at - partners.begin());
                partners.push_back(other);
                return int(partners.size()) - 1;
            };
            for (const std::string &spouse : spouses)
                if (!SamePerson(spouse, person))
                    partner(Person(spouse));
            std::vector<std::pair<int, int>> kids;  // (partner or -1, child)
            if (!last)
                for (const std::string &child : children) {
                    const int kid = Person(child);
                    const TPersonRecord &record = records_[std::size_t(kid)];
                    std::string other;
                    if (SamePerson(record.Father, person))
                        other = record.Mother;
                    else if (SamePerson(record.Mother, person))
                        other = record.Father;
                    const int slot = other.empty() || SamePerson(other, person) ? -1 : partner(Person(other));
                    kids.emplace_back(slot, kid);
                }

            std::vector<int> slots(partners.size(), -1);  // partner -> place in the row
            for (std::size_t p = 0; p < partners.size(); ++p) {
                const int other = partners[p];
                const bool elsewhere = descendants_.count(other) != 0 && claimed_.count(other) == 0;
                const int spouseBox =
                    elsewhere ? AddBox(other, true, depth) : MeetBox(other, depth);
                down_[u].Boxes.push_back(spouseBox);
                down_[u].Width += m_.Gap + chart_.Boxes[std::size_t(spouseBox)].Width;
                slots[p] = int(down_[u].Boxes.size()) - 1;
            }
            // A couple's children are drawn under the first of the two met;
            // under the other only those not drawn yet (the first one's card
            // may not list them all).
            for (int p = -1; p < int(partners.size()); ++p) {
                const bool drawn = p >= 0 && !couples_.insert(CoupleKey(person, partners[std::size_t(p)])).second;
                TFamily family{p < 0 ? -1 : slots[std::size_t(p)], int(down_[u].Kids.size()), 0};
                for (const auto &[slot, kid] : kids) {
                    if (slot != p || (drawn && claimed_.count(kid) != 0))
                        continue;
                    const int kidBox = MeetBox(kid, depth + 1);
                    const int unit = AddUnit(down_, kidBox, depth + 1, chart_.Boxes[std::size_t(kidBox)].Width);
                    down_[u].Kids.push_back(unit);
                    ++family.Count;
                }
                if (family.Count > 0)
                    down_[u].Families.push_back(family);
            }
        }
    }

    static std::pair<int, int> CoupleKey(int a, int b) { return {std::min(a, b), std::max(a, b)}; }
    struct TCoupleHash {
        std::size_t operator()(const std::pair<int, int> &p) const
        {
            return std::hash<long long>()((static_cast<long long>(p.first) << 32) ^ unsigned(p.second));
        }
    };

    // A reference must point at a full box. One that points at nobody drawn
    // (a spouse expected among the descendants but not reached there) becomes
    // the full box itself.
    void FixOrphanReferences()
    {
        std::vector<char> full(chart_.People.size(), 0);
        for (const TChartBox &box : chart_.Boxes)
            if (!box.Reference)
                full[std::size_t(box.Person)] = 1;
        for (TChartBox &box : chart_.Boxes)
            if (box.Reference && !full[std::size_t(box.Person)]) {
                box.Reference = false;
                box.Width = m_.BoxWidth;
                box.Height = m_.BoxHeight;
                full[std::size_t(box.Person)] = 1;
            }
        // Unit widths follow their boxes.
        for (std::vector<TUnit> *units : {&up_, &down_})
            for (TUnit &unit : *units) {
                unit.Width = -m_.Gap;
                for (int b : unit.Boxes)
                    unit.Width += m_.Gap + chart_.Boxes[std::size_t(b)].Width;
            }
    }

    double RowTop(int generation) const { return generation * (m_.BoxHeight + m_.GenerationGap); }

    void PlaceRow(const TUnit &unit)
    {
        double x = unit.X;
        for (int b : unit.Boxes) {
            TChartBox &box = chart_.Boxes[std::size_t(b)];
            box.X = x;
            box.Y = RowTop(box.Generation) + (m_.BoxHeight - box.Height) / 2;
            x += box.Width + m_.Gap;
        }
    }

    void Line(TChartLineKind kind, double x1, double y1, double x2, double y2)
    {
        chart_.Lines.push_back({kind, x1, y1, x2, y2});
    }

    // Lines of one tree of units; up for ancestors (kids are above).
    void JoinUnits(const std::vector<TUnit> &units, bool up)
    {
        for (const TUnit &unit : units) {
            const TChartBox &own = chart_.Boxes[std::size_t(unit.Boxes[0])];
            const double middle = own.Y + own.Height / 2;
            // Spouses in a chain: the person, then each spouse to the right.
            for (std::size_t s = 1; s < unit.Boxes.size(); ++s) {
                const TChartBox &left = chart_.Boxes[std::size_t(unit.Boxes[s - 1])];
                const TChartBox &right = chart_.Boxes[std::size_t(unit.Boxes[s])];
                Line(TChartLineKind::Spouses, left.X + left.Width, middle, right.X, middle);
            }
            const std::size_t families = unit.Families.size();
            for (std::size_t f = 0; f < families; ++f) {
                const TFamily &family = unit.Families[f];
                double dropX, dropY;
                if (family.Slot < 0) {
                    dropX = own.X + own.Width / 2;
                    dropY = up ? own.Y : own.Y + own.Height;
                } else {
                    const TChartBox &spouse = chart_.Boxes[std::size_t(unit.Boxes[std::size_t(family.Slot)])];
                    dropX = spouse.X - m_.Gap / 2;
                    dropY = middle;
                }
                // Each family's bus at its own height, so that buses of one
                // row do not run into each other.
                const double spread = std::min(6.0, (m_.GenerationGap / 2 - 4) / double(std::max<std::size_t>(families, 1)));
                const double offset = (double(f) - double(families - 1) / 2) * spread;
                const double rowEdge = up ? RowTop(own.Generation) : RowTop(own.Generation) + m_.BoxHeight;
                const double busY = rowEdge + (up ? -1 : 1) * m_.GenerationGap / 2 + offset;
                double low = dropX, high = dropX;
                for (int k = family.First; k < family.First + family.Count; ++k) {
                    const TChartBox &kid = chart_.Boxes[std::size_t(units[std::size_t(unit.Kids[std::size_t(k)])].Boxes[0])];
                    const double kidX = kid.X + kid.Width / 2;
                    low = std::min(low, kidX);
                    high = std::max(high, kidX);
                    Line(TChartLineKind::Parents, kidX, busY, kidX, up ? kid.Y + kid.Height : kid.Y);
                }
                Line(TChartLineKind::Parents, dropX, dropY, dropX, busY);
                if (high > low)
                    Line(TChartLineKind::Parents, low, busY, high, busY);
            }
        }
    }

    void Place()
    {
        PlaceUnits(up_, m_);
        PlaceUnits(down_, m_);
        // The root box stands in both trees: the descendants' place wins, and
        // the ancestors are moved over it.
        if (!up_.empty() && !down_.empty()) {
            const double shift = down_[0].X - up_[0].X;
            for (TUnit &unit : up_)
                unit.X += shift;
        }
        for (const TUnit &unit : up_)
            PlaceRow(unit);
        for (const TUnit &unit : down_)
            PlaceRow(unit);
        JoinUnits(up_, true);
        JoinUnits(down_, false);

        // Into the positive quarter, with a margin.
        const double margin = m_.Gap;
        double minX = std::numeric_limits<double>::max(), minY = minX;
        double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
        for (const TChartBox &box : chart_.Boxes) {
            minX = std::min(minX, box.X);
            minY = std::min(minY, box.Y);
            maxX = std::max(maxX, box.X + box.Width);
            maxY = std::max(maxY, box.Y + box.Height);
        }
        for (const TChartLine &line : chart_.Lines) {
            minX = std::min({minX, line.X1, line.X2});
            minY = std::min({minY, line.Y1, line.Y2});
            maxX = std::max({maxX, line.X1, line.X2});
            maxY = std::max({maxY, line.Y1, line.Y2});
        }
        const double dx = margin - minX, dy = margin - minY;
        for (TChartBox &box : chart_.Boxes) {
            box.X += dx;
            box.Y += dy;
        }
        for (TChartLine &line : chart_.Lines) {
            line.X1 += dx;
            line.X2 += dx;
            line.Y1 += dy;
            line.Y2 += dy;
        }
        chart_.Width = maxX - minX + 2 * margin;
        chart_.Height = maxY - minY + 2 * margin;
    }

    // The root is № 1. In an ancestor chart every full box has its
    // Ahnentafel number; in the others the full boxes count on from 2 in
    // reading order, row by row, left to right.
    void Number()
    {
        std::vector<int> order;
        for (std::size_t b = 0; b < chart_.Boxes.size(); ++b)
            if (!chart_.Boxes[b].Reference && int(b) != chart_.Root)
                order.push_back(int(b));
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const TChartBox &x = chart_.Boxes[std::size_t(a)], &y = chart_.Boxes[std::size_t(b)];
            return x.Generation != y.Generation ? x.Generation < y.Generation : x.X < y.X;
        });
        order.insert(order.begin(), chart_.Root);
        for (std::size_t n = 0; n < order.size(); ++n) {
            TChartPerson &person = chart_.People[std::size_t(chart_.Boxes[std::size_t(order[n])].Person)];
            person.FullBox = order[n];
            person.Number = std::to_string(n + 1);
        }
        if (chart_.Kind == TChartKind::Ancestors)
            for (std::size_t u = 0; u < up_.size(); ++u) {
                const TChartBox &box = chart_.Boxes[std::size_t(up_[u].Boxes[0])];
                if (!box.Reference)
                    chart_.People[std::size_t(box.Person)].Number = ahnentafel_[u];
            }
    }

    const TChartCardReader &read_;
    int limit_;
    TChartMetrics m_;
    TChart chart_;
    std::deque<TPersonRecord> records_;  // one per person, as read (a deque: references stay valid)
    std::vector<std::string> ahnentafel_;  // per unit of up_: its box's Ahnentafel number
    std::unordered_map<std::string, int> index_;
    std::unordered_set<int> claimed_;      // people with their full box
    std::unordered_set<int> descendants_;  // within the generations limit
    std::unordered_set<std::pair<int, int>, TCoupleHash> couples_;
    std::vector<TUnit> up_, down_;
};

} // namespace

std::string ChartDatesText(const TPersonRecord &record)
{
    const bool born = record.Birthday != UnknownCardDate || !record.BirthdayDate.empty();
    const bool died = record.Obit != UnknownCardDate || !record.ObitDate.empty();
    const auto birth = [&] { return ShortDate(record.Birthday, record.BirthdayDate); };
    const auto death = [&] { return ShortDate(record.Obit, record.ObitDate); };
    if (born && died)
        return birth() + " – " + death();
    if (born)
        return "р. " + birth();
    if (died)
        return "ум. " + death();
    return {};
}

TChart LayoutChart(const TChartCardReader &read, const std::string &root, TChartKind kind, int generations,
                   const TChartMetrics &metrics)
{
    return TChartBuilder(read, kind, generations, metrics).Build(root);
}

TChart LayoutChart(const std::string &storagePath, const std::string &root, TChartKind kind, int generations,
                   const TChartMetrics &metrics)
{
    const TCardReader reader(storagePath);
    const TChartCardReader read = [&](const std::string &identifier, TPersonRecord &record) {
        reader.Load(identifier, record);
    };
    return LayoutChart(read, root, kind, generations, metrics);
}
