// One step of the card list's search against a refresh of every row (what a
// header click reads), on the main window of a large storage.
//
//   search_bench [--cards=N] [benchmark flags]
//
// The storage (100,000 cards unless --cards says otherwise) is the one
// startup_bench generates, made once under the build tree. A search step is
// measured as the user meets it: the field's text applied to the list, and the
// events that follow (the view laid out and drawn again) handled. At the end
// the fastest of five repetitions of each is printed as a ratio to the refresh.
// A file ../share/kinlore/name-variants.txt beside the program replaces its
// dictionary of name variants (an empty one: the search without it).
#include "list/CardList.h"
#include "app/ViewerFrm.h"
#include "generator/StorageGenerator.h"
#include "store/Options.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchCommon.h"

namespace fs = std::filesystem;

namespace {

std::size_t CardCount = 100000;
TFrmViewer *Window = nullptr;

std::string DataFolder()
{
    return std::string(KINLORE_BENCH_DATA) + "/cards-" + std::to_string(CardCount);
}

void PrepareStorage()
{
    const std::string storage = DataFolder() + "/storage";
    const std::string marker = DataFolder() + "/complete";
    if (!fs::exists(marker)) {
        std::fprintf(stderr, "generating %zu cards in %s ...\n", CardCount, storage.c_str());
        fs::remove_all(DataFolder());
        WriteStorage(storage, GenerateFamily({CardCount, 1}));
        std::ofstream(marker) << "done\n";
    }
    const std::string home = DataFolder() + "/home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    TOptions options;
    options.Path = storage;
    SaveOptions(options);
}

// The whole list read again from the cards, as a header click does.
void RefreshAllRows(benchmark::State &state)
{
    double cpu = 0;
    for (auto _ : state) {
        const bench::TStopwatch watch;
        Window->RefreshAllRows();
        QCoreApplication::processEvents();
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
    }
    bench::ReportCpu(state, cpu);
}

// From every row shown to the rows that hold what was typed: the longest
// step, as the first letters of a search make it.
void SearchStep(benchmark::State &state, const char *typed)
{
    double cpu = 0;
    int shown = 0;
    for (auto _ : state) {
        Window->EdtSearch->clear();
        Window->ApplySearch();
        QCoreApplication::processEvents();
        const bench::TStopwatch watch;
        Window->EdtSearch->setText(QString::fromUtf8(typed));
        Window->ApplySearch();
        QCoreApplication::processEvents();
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        shown = Window->RowCount();
    }
    state.counters["shown"] = shown;
    bench::ReportCpu(state, cpu);
}

// Back to every row, as Esc or deleting the last letter does.
void SearchClearStep(benchmark::State &state)
{
    double cpu = 0;
    for (auto _ : state) {
        Window->EdtSearch->setText(QStringLiteral("марья"));
        Window->ApplySearch();
        QCoreApplication::processEvents();
        const bench::TStopwatch watch;
        Window->EdtSearch->clear();
        Window->ApplySearch();
        QCoreApplication::processEvents();
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
    }
    bench::ReportCpu(state, cpu);
}

// The same step in the list's model alone, without the view: what the search
// itself costs.
void SearchModelStep(benchmark::State &state, const char *typed)
{
    double cpu = 0;
    for (auto _ : state) {
        Window->LstVwModel->SetSearch({});
        const bench::TStopwatch watch;
        Window->LstVwModel->SetSearch(typed);
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
    }
    Window->LstVwModel->SetSearch({});
    bench::ReportCpu(state, cpu);
}

// Typing one letter more: only the rows shown are looked at again.
void SearchNarrowingStep(benchmark::State &state)
{
    double cpu = 0;
    for (auto _ : state) {
        Window->EdtSearch->setText(QStringLiteral("с"));
        Window->ApplySearch();
        QCoreApplication::processEvents();
        const bench::TStopwatch watch;
        Window->EdtSearch->setText(QStringLiteral("се"));
        Window->ApplySearch();
        QCoreApplication::processEvents();
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
    }
    bench::ReportCpu(state, cpu);
}

} // namespace

BENCHMARK(RefreshAllRows)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2)->Repetitions(5);
BENCHMARK_CAPTURE(SearchStep, OneLetter, "с")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1)->Repetitions(5);
BENCHMARK_CAPTURE(SearchStep, TwoWords, "семёнов 18")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1)->Repetitions(5);
BENCHMARK_CAPTURE(SearchStep, NameVariant, "марья")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1)->Repetitions(5);
// A church form: the row holds it, or any everyday form of the name as a whole word.
BENCHMARK_CAPTURE(SearchStep, ChurchForm, "иоанн")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1)->Repetitions(5);
BENCHMARK(SearchClearStep)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1)->Repetitions(5);
BENCHMARK_CAPTURE(SearchModelStep, OneLetter, "с")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1)->Repetitions(5);
BENCHMARK_CAPTURE(SearchModelStep, NameVariant, "марья")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1)->Repetitions(5);
BENCHMARK(SearchNarrowingStep)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1)->Repetitions(5);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    CardCount = bench::CardCountFlag(argc, argv, CardCount);
    if (CardCount == 0) {
        std::fprintf(stderr, "usage: search_bench [--cards=N] [benchmark flags]\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PrepareStorage();
    QApplication app(argc, argv);
    auto window = std::make_unique<TFrmViewer>();
    window->resize(1400, 900);
    window->show();
    QCoreApplication::processEvents();
    if (window->RowCount() != int(CardCount)) {
        std::fprintf(stderr, "the list does not hold every card\n");
        return 1;
    }
    Window = window.get();
    return bench::RunAndPrintRatios(CardCount, "RefreshAllRows", "a refresh of every row (a header click's reading)");
}
