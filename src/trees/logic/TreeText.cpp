#include "trees/logic/TreeText.h"
#include "store/FileIO.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr TTreeLineCount MaxLines = ~TTreeLineCount(0);

void AddLines(TTreeLineCount &sum, TTreeLineCount lines)
{
    sum = sum > MaxLines - lines ? MaxLines : sum + lines;
}

}  // namespace

std::string FormatLineCount(TTreeLineCount lines)
{
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(lines % 10)));
        lines /= 10;
    } while (lines != 0);
    std::string text;
    for (std::size_t i = digits.size(); i-- > 0;) {
        text.push_back(digits[i]);
        if (i != 0 && i % 3 == 0)
            text += "\xC2\xA0";
    }
    return text;
}

namespace {

// "строк" after a number, in the case the phrase needs: accusative ("заняло
// бы 21 строку") or genitive ("не больше 21 строки").
std::string LinesWord(TTreeLineCount n, bool genitive)
{
    const int lastTwo = static_cast<int>(n % 100);
    const int last = lastTwo % 10;
    if (last == 1 && lastTwo != 11)
        return genitive ? "строки" : "строку";
    if (!genitive && last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return "строки";
    return "строк";
}

}  // namespace

std::string CompactTreeQuestion(const TTreeSize &fullSize, std::uint64_t lineLimit)
{
    std::string text = "Полное дерево заняло бы ";
    if (fullSize.Exact)
        text += FormatLineCount(fullSize.Lines) + " " + LinesWord(fullSize.Lines, false);
    else
        text += "больше " + FormatLineCount(lineLimit) + " " + LinesWord(lineLimit, true);
    text += ", а целиком записывается не больше " + FormatLineCount(lineLimit) + " " + LinesWord(lineLimit, true) +
            ".\n\nЗаписать сокращённое дерево? В нём ветвь каждого человека записана один раз, "
            "а при повторе после имени стоит «(см. выше)».";
    return text;
}

// The cards the walk leaves the built part of the tree for, each read once,
// with what counting needs: the strongly connected components of the
// relative links (a component of more than one card is a cycle of cards) and
// one line count per card.
//
// A node's subtree depends on the path above it only through the cards of
// that path it can reach again, and those all lie in its own component. So
// the subtree of a card entered from outside its component (and of every card
// outside cycles) is the same wherever it occurs and is counted once; inside a
// cycle the count is walked node by node, which is bounded by the caller's
// limit because every node walked there is a distinct line of the tree.
struct TTreeTextWriter::TImpl {
    struct TCard {
        std::string Identifier;  // the first spelling met; the card is read through it
        std::string Text;
        std::vector<int> Relatives;
        bool Loaded = false;
        int TarjanIndex = -1;
        int Low = 0;
        bool OnStack = false;
        int Component = -1;
        TTreeLineCount Lines = 0;  // subtree size when entered from outside its component
        bool Counted = false;
        int OnPath = 0;              // how often the card stands on the current path
        bool BranchWritten = false;  // compact form
    };

    const TFamilyTree &Tree;
    std::vector<TCard> Cards;
    std::unordered_map<std::string, int> ByIdentifier;
    std::unordered_map<std::string, int> ByKey;
    std::vector<std::vector<int>> Components;
    int TarjanCounter = 0;
    std::uint64_t Steps = 0;   // nodes walked inside cycles during one count
    std::uint64_t Budget = 0;

    explicit TImpl(const TFamilyTree &tree) : Tree(tree) {}

    int Intern(const std::string &identifier)
    {
        if (auto found = ByIdentifier.find(identifier); found != ByIdentifier.end())
            return found->second;
        // A name given up in a rename made from the window stands for the card
        // under its new name.
        const std::string current = Tree.CurrentIdentifier(identifier);
        const std::string key = TreeCardKey(Tree.StoragePath(), current);
        int index;
        if (auto found = ByKey.find(key); found != ByKey.end()) {
            index = found->second;
        } else {
            index = static_cast<int>(Cards.size());
            Cards.emplace_back();
            Cards.back().Identifier = current;
            ByKey.emplace(key, index);
        }
        ByIdentifier.emplace(identifier, index);
        return index;
    }

    void Load(int index)
    {
        if (Cards[index].Loaded)
            return;
        TTreeCard card = ReadTreeCard(Tree.StoragePath(), Cards[index].Identifier, Tree.Kind());
        std::vector<int> relatives;
        relatives.reserve(card.Relatives.size());
        for (const std::string &identifier : card.Relatives)
            relatives.push_back(Intern(identifier));  // may grow Cards
        TCard &loaded = Cards[index];
        loaded.Text = std::move(card.Text);
        loaded.Relatives = std::move(relatives);
        loaded.Loaded = true;
    }

    void Mark(int index) { ++Cards[index].OnPath; }
    void Unmark(int index) { --Cards[index].OnPath; }

    // Tarjan's algorithm without recursion, reading every card it reaches.
    void FindComponents(int start)
    {
        if (Cards[start].TarjanIndex >= 0)
            return;
        struct TFrame {
            int Card;
            std::size_t Next;
        };
        std::vector<TFrame> calls;
        std::vector<int> stack;
        auto open = [&](int v) {
            Load(v);
            Cards[v].TarjanIndex = Cards[v].Low = TarjanCounter++;
            Cards[v].OnStack = true;
            stack.push_back(v);
            calls.push_back({v, 0});
        };
        open(start);
        while (!calls.empty()) {
            const int v = calls.back().Card;
            if (calls.back().Next < Cards[v].Relatives.size()) {
                const int w = Cards[v].Relatives[calls.back().Next++];
                if (Cards[w].TarjanIndex < 0)
                    open(w);
                else if (Cards[w].OnStack)
                    Cards[v].Low = std::min(Cards[v].Low, Cards[w].TarjanIndex);
                continue;
            }
            calls.pop_back();
            if (!calls.empty()) {
                const int u = calls.back().Card;
                Cards[u].Low = std::min(Cards[u].Low, Cards[v].Low);
            }
            if (Cards[v].Low == Cards[v].TarjanIndex) {
                const int component = static_cast<int>(Components.size());
                Components.emplace_back();
                int w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    Cards[w].OnStack = false;
                    Cards[w].Component = component;
                    Components.back().push_back(w);
                } while (w != v);
            }
        }
    }

    // Lines of the subtree of a node for card start whose path (marked) does
    // not hold start itself. False when the walk inside cycles passed Budget.
    bool CountFrom(int start, TTreeLineCount &lines)
    {
        FindComponents(start);
        bool entered = true;  // no card of the path lies in start's component
        for (int member : Components[Cards[start].Component])
            if (Cards[member].OnPath > 0)
                entered = false;
        if (entered && Cards[start].Counted) {
            lines = Cards[start].Lines;
            return true;
        }
        struct TFrame {
            int Card;
            std::size_t Next;
            TTreeLineCount Lines;
            bool Entered;
        };
        std::vector<TFrame> frames;
        auto push = [&](int v, bool enteredHere) {
            if (!enteredHere && ++Steps > Budget)
                return false;
            Mark(v);
            frames.push_back({v, 0, 1, enteredHere});
            return true;
        };
        bool withinBudget = push(start, entered);
        while (withinBudget && !frames.empty()) {
            TFrame &top = frames.back();
            const int v = top.Card;
            if (top.Next < Cards[v].Relatives.size()) {
                const int w = Cards[v].Relatives[top.Next++];
                if (Cards[w].OnPath > 0)
                    AddLines(top.Lines, 1);  // a cycle repeat: its line only
                else if (Cards[w].Component == Cards[v].Component)
                    withinBudget = push(w, false);
                else if (Cards[w].Counted)
                    AddLines(top.Lines, Cards[w].Lines);
                else
                    withinBudget = push(w, true);
                continue;
            }
            const TFrame done = top;
            frames.pop_back();
            Unmark(v);
            if (done.Entered) {
                Cards[v].Lines = done.Lines;
                Cards[v].Counted = true;
            }
            if (frames.empty())
                lines = done.Lines;
            else
                AddLines(frames.back().Lines, done.Lines);
        }
        for (const TFrame &frame : frames)
            Unmark(frame.Card);
        return withinBudget;
    }

    // Marks the built part of the path and counts the tree node by node there.
    TTreeSize FullSize(std::uint64_t limit)
    {
        TTreeSize size;
        const TTreeNode *root = Tree.Root();
        if (!root)
            return size;
        Steps = 0;
        Budget = limit;
        struct TFrame {
            const TTreeNode *Node;
            int Card;
            std::size_t Next;
        };
        std::vector<TFrame> frames;
        bool withinBudget = true;
        auto visit = [&](const TTreeNode *node) {
            AddLines(size.Lines, 1);
            if (!node->HasChildren())
                return;
            const int card = Intern(node->Identifier);
            Mark(card);
            if (node->ChildrenBuilt) {
                frames.push_back({node, card, 0});
                return;
            }
            for (const std::string &identifier : node->Relatives) {
                const int relative = Intern(identifier);
                TTreeLineCount lines = 1;
                if (Cards[relative].OnPath == 0 && !CountFrom(relative, lines)) {
                    withinBudget = false;
                    break;
                }
                AddLines(size.Lines, lines);
            }
            Unmark(card);
        };
        visit(root);
        while (withinBudget && !frames.empty()) {
            TFrame &top = frames.back();
            if (top.Next < top.Node->Children.size()) {
                visit(top.Node->Children[top.Next++].get());
                continue;
            }
            Unmark(top.Card);
            frames.pop_back();
        }
        for (const TFrame &frame : frames)
            Unmark(frame.Card);
        if (!withinBudget) {
            // Every node walked inside a cycle is a line of its own: more than
            // limit of them means more than limit lines.
            size.Lines = TTreeLineCount(limit) + 1;
            size.Exact = false;
        } else if (size.Lines == MaxLines) {
            size.Exact = false;
        }
        return size;
    }

    bool WalkLines(TTreeFileForm form, const std::function<bool(int, std::string_view)> &line)
    {
        const TTreeNode *root = Tree.Root();
        if (!root)
            return true;
        const bool compact = form == TTreeFileForm::Compact;
        for (TCard &card : Cards)
            card.BranchWritten = false;

        enum class TSource { BuiltChildren, NodeRelatives, CardRelatives };
        struct TFrame {
            const TTreeNode *Node;  // null for nodes walked without being built
            int Card;
            std::size_t Next;
            int Level;
            TSource Source;
        };
        std::vector<TFrame> frames;
        std::string marked;

        // Writes the line of one node and opens its branch unless the branch
        // is cut here (a cycle repeat, or in the compact form a card whose
        // branch was already written).
        auto emit = [&](const TTreeNode *node, int card, const std::string &text, bool hasBranch, int level) {
            if (hasBranch && compact && Cards[card].BranchWritten) {
                marked.assign(text).append(SeeAboveSuffix);
                return line(level, marked);
            }
            if (!line(level, text))
                return false;
            if (hasBranch) {
                Cards[card].BranchWritten = true;
                Mark(card);
                TSource source = TSource::CardRelatives;
                if (node)
                    source = node->ChildrenBuilt ? TSource::BuiltChildren : TSource::NodeRelatives;
                frames.push_back({node, card, 0, level, source});
            }
            return true;
        };
        auto emitNode = [&](const TTreeNode *node, int level) {
            return emit(node, Intern(node->Identifier), node->Text, node->HasChildren(), level);
        };
        auto emitCard = [&](int card, int level) {
            Load(card);
            const bool hasBranch = Cards[card].OnPath == 0 && !Cards[card].Relatives.empty();
            return emit(nullptr, card, Cards[card].Text, hasBranch, level);
        };

        bool going = emitNode(root, 0);
        while (going && !frames.empty()) {
            TFrame &top = frames.back();
            const int level = top.Level + 1;
            switch (top.Source) {
            case TSource::BuiltChildren:
                if (top.Next < top.Node->Children.size()) {
                    going = emitNode(top.Node->Children[top.Next++].get(), level);
                    continue;
                }
                break;
            case TSource::NodeRelatives:
                if (top.Next < top.Node->Relatives.size()) {
                    going = emitCard(Intern(top.Node->Relatives[top.Next++]), level);
                    continue;
                }
                break;
            case TSource::CardRelatives:
                if (top.Next < Cards[top.Card].Relatives.size()) {
                    going = emitCard(Cards[top.Card].Relatives[top.Next++], level);
                    continue;
                }
                break;
            }
            Unmark(top.Card);
            frames.pop_back();
        }
        for (const TFrame &frame : frames)
            Unmark(frame.Card);
        return going;
    }
};

TTreeTextWriter::TTreeTextWriter(const TFamilyTree &tree) : impl_(std::make_unique<TImpl>(tree)) {}

TTreeTextWriter::~TTreeTextWriter() = default;

TTreeSize TTreeTextWriter::FullSize(std::uint64_t limit)
{
    return impl_->FullSize(limit);
}

std::uint64_t TTreeTextWriter::CompactLines()
{
    std::uint64_t lines = 0;
    impl_->WalkLines(TTreeFileForm::Compact, [&](int, std::string_view) {
        ++lines;
        return true;
    });
    return lines;
}

bool TTreeTextWriter::WalkLines(TTreeFileForm form, const std::function<bool(int, std::string_view)> &line)
{
    return impl_->WalkLines(form, line);
}

bool TTreeTextWriter::WriteFile(const std::string &path, TTreeFileForm form, const TTreeProgress &progress)
{
    std::uint64_t total = 0;
    if (progress) {
        if (form == TTreeFileForm::Compact) {
            total = CompactLines();
        } else {
            const TTreeSize size = FullSize(std::numeric_limits<std::uint64_t>::max());
            total = size.Lines > std::numeric_limits<std::uint64_t>::max()
                        ? std::numeric_limits<std::uint64_t>::max()
                        : static_cast<std::uint64_t>(size.Lines);
        }
        if (!progress(0, total))
            return false;
    }

    constexpr std::size_t ChunkSize = 1 << 20;
    constexpr std::uint64_t ProgressStep = 1 << 14;
    TAtomicFileWriter file(path);
    std::string buffer;
    buffer.reserve(ChunkSize + 4096);
    std::uint64_t written = 0;
    const bool complete = impl_->WalkLines(form, [&](int level, std::string_view text) {
        buffer.append(static_cast<std::size_t>(level), '\t');
        buffer.append(text);
        buffer.append("\r\n");
        if (buffer.size() >= ChunkSize) {
            file.Write(buffer);
            buffer.clear();
        }
        ++written;
        return !progress || written % ProgressStep != 0 || progress(written, total);
    });
    if (!complete)
        return false;  // the temporary file goes with the writer; the old file stays
    file.Write(buffer);
    file.Commit();
    if (progress)
        progress(written, total);
    return true;
}

bool SaveTreeFile(const TFamilyTree &tree, const std::string &path, std::uint64_t lineLimit,
                  const std::function<bool(const TTreeSize &)> &chooseCompact, const TTreeProgress &progress)
{
    TTreeTextWriter writer(tree);
    const TTreeSize size = writer.FullSize(lineLimit);
    if (size.Exact && size.Lines <= lineLimit)
        return writer.WriteFile(path, TTreeFileForm::Full, progress);
    if (!chooseCompact || !chooseCompact(size))
        return false;
    return writer.WriteFile(path, TTreeFileForm::Compact, progress);
}
