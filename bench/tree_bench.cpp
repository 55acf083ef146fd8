// Trees of a large storage whose families marry their cousins, against the
// least any program must do: list the storage and read every person.ini once.
//
//   tree_bench [--cards=N] [benchmark flags]
//
// The storage (100,000 cards unless --cards says otherwise, generated with
// cousin marriages) is made once and kept under the build tree. Measured:
// opening the ancestor tree of a person of the last generation, expanding
// 1,000 of its nodes, writing the full text file of a descendant tree of
// about 100,000 lines, and the compact file of the most collapsed tree (more
// than 1,000,000 lines in full). At the end the times are printed as ratios
// to the plain read.
#include "generator/StorageGenerator.h"
#include "store/CardDate.h"
#include "store/CardStore.h"
#include "store/ListText.h"
#include "trees/TreeFrm.h"
#include "trees/logic/TreeText.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_map>

#include "BenchCommon.h"

namespace fs = std::filesystem;

namespace {

std::size_t CardCount = 100000;

// The cards the benchmarks start from, chosen once from the generated family.
struct TRoots {
    std::string Youngest;      // born last: a person of the last generation
    std::string HundredK;      // descendant tree closest to 100,000 lines
    std::string Largest;       // the largest descendant tree
    double HundredKLines = 0;
    double LargestLines = 0;
};
TRoots Roots;

std::string DataFolder()
{
    return std::string(KINLORE_BENCH_DATA) + "/cousins-" + std::to_string(CardCount);
}

std::string StorageFolder()
{
    return DataFolder() + "/storage";
}

// Sizes of every card's descendant tree, from the generated records (no
// cycles there), to choose the roots; the benchmarks count for themselves.
TRoots ChooseRoots(const std::vector<TGeneratedCard> &cards)
{
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < cards.size(); ++i)
        index.emplace(cards[i].Record.Identifier, i);
    std::vector<double> lines(cards.size(), 0);
    std::function<double(std::size_t)> descendants = [&](std::size_t i) {
        if (lines[i] == 0) {
            double sum = 1;
            for (const std::string &child : SplitList(cards[i].Record.Children))
                sum += descendants(index.at(child));
            lines[i] = sum;
        }
        return lines[i];
    };
    TRoots roots;
    std::string latestBirth;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const TPersonRecord &r = cards[i].Record;
        const TDecodedDate birth = DecodeCardDate(r.Birthday);
        const std::string sortable = ZeroPadded(birth.Year, 4) + ZeroPadded(birth.Month, 2) + ZeroPadded(birth.Day, 2);
        if (sortable > latestBirth) {
            latestBirth = sortable;
            roots.Youngest = r.Identifier;
        }
        const double size = descendants(i);
        if (roots.HundredK.empty() || std::abs(size - 1e5) < std::abs(roots.HundredKLines - 1e5)) {
            roots.HundredK = r.Identifier;
            roots.HundredKLines = size;
        }
        if (size > roots.LargestLines) {
            roots.Largest = r.Identifier;
            roots.LargestLines = size;
        }
    }
    return roots;
}

void PrepareStorage()
{
    const std::vector<TGeneratedCard> cards = GenerateFamily({CardCount, 1, true});
    Roots = ChooseRoots(cards);
    bench::KeepStorage(DataFolder(), [&](const std::string &storage) { WriteStorage(storage, cards); });
    std::fprintf(stderr, "youngest %s; descendant trees of %.0f and %.0f lines\n", Roots.Youngest.c_str(),
                 Roots.HundredKLines, Roots.LargestLines);
}

// (a) The floor.
void ReadEveryCardFile(benchmark::State &state)
{
    bench::ReadEveryCardFile(state, StorageFolder(), CardCount);
}

// (b) From the command to the window on the screen with its root.
void OpenAncestorTree(benchmark::State &state)
{
    double cpu = 0;
    for (auto _ : state) {
        const bench::TStopwatch watch;
        TFrmTree window(TCardEditor{});
        window.BuildParentsTree(StorageFolder(), Roots.Youngest);
        window.show();
        QApplication::processEvents();
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (window.TrVw->model()->rowCount() != 1)
            state.SkipWithError("no tree");
    }
    bench::ReportCpu(state, cpu);
}

// (c) Opening 1,000 nodes of that tree, breadth first, as the view does
// when the user opens them one by one.
void Expand1000Nodes(benchmark::State &state)
{
    double cpu = 0;
    for (auto _ : state) {
        TFrmTree window(TCardEditor{});
        window.BuildParentsTree(StorageFolder(), Roots.Youngest);
        window.show();
        QApplication::processEvents();
        QAbstractItemModel *model = window.TrVw->model();
        const bench::TStopwatch watch;
        int expanded = 0;
        std::deque<QModelIndex> pending{model->index(0, 0)};
        while (expanded < 1000 && !pending.empty()) {
            const QModelIndex node = pending.front();
            pending.pop_front();
            if (!model->hasChildren(node))
                continue;
            window.TrVw->expand(node);
            ++expanded;
            for (int row = 0; row < model->rowCount(node); ++row)
                pending.push_back(model->index(row, 0, node));
        }
        QApplication::processEvents();
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (expanded < 1000)
            state.SkipWithError("the tree has fewer than 1,000 nodes to open");
    }
    bench::ReportCpu(state, cpu);
}

// (d), (e) Saving a descendant tree as the window does: count, then write.
void WriteTreeFile(benchmark::State &state, const std::string &root, bool compact)
{
    const std::string path = DataFolder() + "/tree.txt";
    double cpu = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const bench::TStopwatch watch;
        TFamilyTree tree;
        tree.BuildChildrenTree(StorageFolder(), root);
        bool asked = false;
        const bool written = SaveTreeFile(tree, path, TreeFileLineLimit, [&](const TTreeSize &) {
            asked = true;
            return true;
        });
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (!written || asked != compact)
            state.SkipWithError(compact ? "the tree fits the limit" : "the tree passes the limit");
        bytes = fs::file_size(path);
    }
    bench::ReportCpu(state, cpu);
    state.counters["file_MB"] = double(bytes) / 1e6;
}

void WriteFullTree(benchmark::State &state)
{
    WriteTreeFile(state, Roots.HundredK, false);
}

void WriteCompactTree(benchmark::State &state)
{
    WriteTreeFile(state, Roots.Largest, true);
}

} // namespace

BENCHMARK(ReadEveryCardFile)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(OpenAncestorTree)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(Expand1000Nodes)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(WriteFullTree)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(WriteCompactTree)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    CardCount = bench::CardCountFlag(argc, argv, CardCount);
    if (CardCount == 0) {
        std::fprintf(stderr, "usage: tree_bench [--cards=N] [benchmark flags]\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PrepareStorage();
    QApplication app(argc, argv);
    return bench::RunAndPrintRatios(CardCount);
}
