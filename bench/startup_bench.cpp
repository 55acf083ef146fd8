// Start-up and sorting of the main window on a large storage, against the
// least any program must do: list the storage and read every person.ini once.
//
//   startup_bench [--cards=N] [benchmark flags]
//
// The storage (100,000 cards unless --cards says otherwise) is generated once
// and kept under the build tree. The program reads the cards on one thread per
// processor, so start-up and header clicks run on one processor and on every
// one. At the end the fastest of five repetitions of each is printed as a
// ratio to the plain read, for wall-clock and for processor time.
#include "list/CardList.h"
#include "app/ViewerFrm.h"
#include "generator/StorageGenerator.h"
#include "store/Options.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchCommon.h"


namespace {

std::size_t CardCount = 100000;

std::string StorageFolder()
{
    return bench::GeneratedStorage(CardCount);
}

// Generates the storage unless a complete one is there, and points the
// program's options at it.
void PrepareStorage()
{
    bench::KeepGeneratedStorage(CardCount);
    TOptions options;
    options.Path = StorageFolder();
    SaveOptions(options);
}

// (a) The floor.
void ReadEveryCardFile(benchmark::State &state)
{
    bench::ReadEveryCardFile(state, StorageFolder(), CardCount);
}

// (b) Creating the main window until its list holds every card.
void StartupToFilledList(benchmark::State &state)
{
    const bench::TProcessors processors(state.range(0));
    double cpu = 0;
    for (auto _ : state) {
        const bench::TStopwatch watch;
        auto window = std::make_unique<TFrmViewer>();
        const int rows = window->RowCount();
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (rows != int(CardCount))
            state.SkipWithError("the list does not hold every card");
    }
    bench::ReportCpu(state, cpu);
}

// (c) A header click: every card read again, then the sort.
void HeaderClick(benchmark::State &state)
{
    const int column = int(state.range(0));
    const bench::TProcessors processors(state.range(1));
    TFrmViewer window;
    double cpu = 0;
    for (auto _ : state) {
        // Start from another order each time, as after a click on another header.
        window.LstVwModel->Sort(column == ColumnSurname ? ColumnBirthday : ColumnSurname);
        const bench::TStopwatch watch;
        window.LstVwColumnClick(column);
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
    }
    bench::ReportCpu(state, cpu);
}

} // namespace

BENCHMARK(ReadEveryCardFile)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2)->Repetitions(5);
BENCHMARK(StartupToFilledList)->Apply(bench::OnOneAndEveryProcessor);
BENCHMARK(HeaderClick)
    ->ArgNames({"column", "processors"})
    ->ArgsProduct({{ColumnSurname, ColumnBirthday}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2)
    ->Repetitions(5);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    CardCount = bench::CardCountFlag(argc, argv, CardCount);
    if (CardCount == 0) {
        std::fprintf(stderr, "usage: startup_bench [--cards=N] [benchmark flags]\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PrepareStorage();
    QApplication app(argc, argv);
    return bench::RunAndPrintRatios(CardCount);
}
