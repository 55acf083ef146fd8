// Charts of 8 generations in a large storage whose families marry their
// cousins, against the least any program must do: list the storage and read
// every person.ini once.
//
//   chart_bench [--cards=N] [benchmark flags]
//
// The storage is the one tree_bench makes (100,000 cards unless --cards says
// otherwise), made once and kept under the build tree. Measured, for the
// largest chart of each kind among many roots: the layout alone, and from the
// command to the chart window on the screen. At the end the times are
// printed as ratios to the plain read.
#include "charts/ChartFrm.h"
#include "charts/logic/ChartLayout.h"
#include "generator/StorageGenerator.h"
#include "store/CardStore.h"

#include <QApplication>
#include <QSpinBox>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "BenchCommon.h"


namespace {

std::size_t CardCount = 100000;
constexpr int Generations = 8;

struct TRoot {
    std::string Identifier;
    std::size_t Boxes = 0;
};
TRoot Roots[3];  // by TChartKind

std::string DataFolder()
{
    return std::string(KINLORE_BENCH_DATA) + "/cousins-" + std::to_string(CardCount);
}

std::string StorageFolder()
{
    return DataFolder() + "/storage";
}

// The root of each kind whose 8-generation chart has the most boxes, among
// every 25th card, laid out from the generated records in memory.
void ChooseRoots(const std::vector<TGeneratedCard> &cards)
{
    std::unordered_map<std::string, const TPersonRecord *> index;
    for (const TGeneratedCard &card : cards)
        index.emplace(card.Record.Identifier, &card.Record);
    const TChartCardReader read = [&](const std::string &id, TPersonRecord &record) {
        const auto found = index.find(id);
        record = found == index.end() ? TPersonRecord{} : *found->second;
    };
    for (int kind = 0; kind < 3; ++kind)
        for (std::size_t i = 0; i < cards.size(); i += 25) {
            const TChart chart = LayoutChart(read, cards[i].Record.Identifier, TChartKind(kind), Generations);
            if (chart.Boxes.size() > Roots[kind].Boxes)
                Roots[kind] = {cards[i].Record.Identifier, chart.Boxes.size()};
        }
}

void PrepareStorage()
{
    const std::vector<TGeneratedCard> cards = GenerateFamily({CardCount, 1, true});
    ChooseRoots(cards);
    bench::KeepStorage(DataFolder(), [&](const std::string &storage) { WriteStorage(storage, cards); });
    const char *names[] = {"ancestors", "descendants", "hourglass"};
    for (int kind = 0; kind < 3; ++kind)
        std::fprintf(stderr, "%s: %s, %zu boxes\n", names[kind], Roots[kind].Identifier.c_str(), Roots[kind].Boxes);
}

void ReadEveryCardFile(benchmark::State &state)
{
    bench::ReadEveryCardFile(state, StorageFolder(), CardCount);
}

void Layout(benchmark::State &state, TChartKind kind)
{
    const TRoot &root = Roots[int(kind)];
    double cpu = 0;
    for (auto _ : state) {
        const bench::TStopwatch watch;
        const TChart chart = LayoutChart(StorageFolder(), root.Identifier, kind, Generations);
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (chart.Boxes.size() != root.Boxes)
            state.SkipWithError("not the chart chosen");
    }
    bench::ReportCpu(state, cpu);
    state.counters["boxes"] = double(root.Boxes);
}

// From the command to the window on the screen, painted.
void OpenChart(benchmark::State &state, TChartKind kind)
{
    const TRoot &root = Roots[int(kind)];
    double cpu = 0;
    for (auto _ : state) {
        const bench::TStopwatch watch;
        TFrmChart window(TChartServices{});
        window.resize(1400, 870);
        window.SpnGenerations->setValue(Generations);
        window.ShowChart(StorageFolder(), root.Identifier, kind);
        window.show();
        QApplication::processEvents();
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (window.Picture().Chart().Boxes.size() != root.Boxes)
            state.SkipWithError("not the chart chosen");
    }
    bench::ReportCpu(state, cpu);
}

void LayoutAncestors(benchmark::State &state) { Layout(state, TChartKind::Ancestors); }
void LayoutDescendants(benchmark::State &state) { Layout(state, TChartKind::Descendants); }
void LayoutHourglass(benchmark::State &state) { Layout(state, TChartKind::Hourglass); }
void OpenAncestors(benchmark::State &state) { OpenChart(state, TChartKind::Ancestors); }
void OpenDescendants(benchmark::State &state) { OpenChart(state, TChartKind::Descendants); }
void OpenHourglass(benchmark::State &state) { OpenChart(state, TChartKind::Hourglass); }

} // namespace

BENCHMARK(ReadEveryCardFile)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(LayoutAncestors)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);
BENCHMARK(LayoutDescendants)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);
BENCHMARK(LayoutHourglass)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);
BENCHMARK(OpenAncestors)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);
BENCHMARK(OpenDescendants)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);
BENCHMARK(OpenHourglass)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    CardCount = bench::CardCountFlag(argc, argv, CardCount);
    if (CardCount == 0) {
        std::fprintf(stderr, "usage: chart_bench [--cards=N] [benchmark flags]\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PrepareStorage();
    QApplication app(argc, argv);
    return bench::RunAndPrintRatios(CardCount);
}
