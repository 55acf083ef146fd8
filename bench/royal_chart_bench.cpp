// The full ancestor chart of I609 in royal92 (3,010 people; 74,468 lines of
// ancestry lead to 491 of them), every generation: the layout alone, and from
// the command to the chart window on the screen, against listing the storage
// and reading every person.ini once.
//
//   royal_chart_bench [benchmark flags]
//
// The storage is converted from the GEDCOM file once and kept under the
// build tree.
#include "charts/ChartFrm.h"
#include "charts/logic/ChartLayout.h"

#include <QApplication>
#include <QSpinBox>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchCommon.h"


namespace {

const std::string Root = "I609";

std::string StorageFolder()
{
    return bench::RoyalStorage();
}

void ReadEveryCardFile(benchmark::State &state)
{
    bench::ReadEveryCardFile(state, StorageFolder(), bench::RoyalCardCount);
}

void LayoutFullPedigree(benchmark::State &state)
{
    double cpu = 0;
    std::size_t boxes = 0, people = 0;
    for (auto _ : state) {
        const bench::TStopwatch watch;
        const TChart chart = LayoutChart(StorageFolder(), Root, TChartKind::Ancestors, AllGenerations);
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        boxes = chart.Boxes.size();
        people = chart.People.size();
    }
    bench::ReportCpu(state, cpu);
    state.counters["boxes"] = double(boxes);
    state.counters["people"] = double(people);
}

void OpenFullPedigree(benchmark::State &state)
{
    double cpu = 0;
    for (auto _ : state) {
        const bench::TStopwatch watch;
        TFrmChart window(TChartServices{});
        window.resize(1400, 870);
        window.SpnGenerations->setValue(AllGenerations);
        window.ShowChart(StorageFolder(), Root, TChartKind::Ancestors);
        window.show();
        QApplication::processEvents();
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (window.Picture().Chart().People.size() < 400)
            state.SkipWithError("not the full pedigree");
    }
    bench::ReportCpu(state, cpu);
}

} // namespace

BENCHMARK(ReadEveryCardFile)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);
BENCHMARK(LayoutFullPedigree)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);
BENCHMARK(OpenFullPedigree)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bench::KeepRoyalStorage();
    QApplication app(argc, argv);
    return bench::RunAndPrintRatios(bench::RoyalCardCount);
}
