// The GEDCOM import of the royal houses (3,010 people): the whole import into
// a new storage folder as the program does it (read, map, write every card
// into a hidden folder, one flush of the file system, rename), its parts, and
// the way the old converter wrote cards (each file flushed on its own), all
// against the plain read of every person.ini of the imported storage.
//   import_bench [--benchmark_...]
// The ratio to Gramps's import of the same file is measured by scripts/compare.
#include "gedcom/GedcomImport.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/FileIO.h"

#include <benchmark/benchmark.h>

#include <filesystem>

#include "BenchCommon.h"

namespace fs = std::filesystem;

namespace {

const std::string Royal = KINLORE_SOURCE_DIR "/tests/data/gedcom/royal92.ged";
const std::string Work = std::string(KINLORE_BENCH_DATA) + "/import";

void ImportRoyal(benchmark::State &state)
{
    double cpu = 0;
    const std::string target = Work + "/imported";
    for (auto _ : state) {
        fs::remove_all(target);
        const bench::TStopwatch watch;
        const gedcom::TImportReport report = gedcom::ImportGedcom(Royal, target);
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (report.People != 3010)
            state.SkipWithError("not every person was imported");
    }
    bench::ReportCpu(state, cpu);
}

// Reading and mapping alone: what the import costs before it writes.
void ReadAndMapRoyal(benchmark::State &state)
{
    double cpu = 0;
    for (auto _ : state) {
        const bench::TStopwatch watch;
        gedcom::TImportData data = gedcom::MapGedcom(gedcom::ReadGedcomFile(Royal));
        gedcom::NameCards(data.Cards, {});
        benchmark::DoNotOptimize(data.Cards.data());
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
    }
    bench::ReportCpu(state, cpu);
}

// The same cards written as single cards are saved: every file flushed and
// renamed on its own (what the converter did before).
void WriteEachCardFlushed(benchmark::State &state)
{
    gedcom::TImportData data = gedcom::MapGedcom(gedcom::ReadGedcomFile(Royal));
    gedcom::NameCards(data.Cards, {});
    double cpu = 0;
    for (auto _ : state) {
        const std::string target = Work + "/flushed";
        fs::remove_all(target);
        fs::create_directories(target);
        const bench::TStopwatch watch;
        for (const gedcom::TImportedCard &card : data.Cards) {
            CreateCardFolder(target, card.Record.Identifier);
            SavePerson(target, card.Record);
            if (!card.Biography.empty())
                WriteFileAtomically(CardFolderPath(target, card.Record.Identifier) + "/biography.txt", card.Biography);
        }
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
    }
    bench::ReportCpu(state, cpu);
}

void ReadEveryCardFile(benchmark::State &state)
{
    const std::string storage = Work + "/read";
    static const bool imported = [&] {
        fs::remove_all(storage);
        return gedcom::ImportGedcom(Royal, storage).People == 3010;
    }();
    if (!imported) {
        state.SkipWithError("import failed");
        return;
    }
    bench::ReadEveryCardFile(state, storage, 3010);
}

}  // namespace

BENCHMARK(ReadEveryCardFile)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ImportRoyal)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ReadAndMapRoyal)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(WriteEachCardFlushed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

int main(int argc, char **argv)
{
    fs::create_directories(Work);
    benchmark::Initialize(&argc, argv);
    const int status = bench::RunAndPrintRatios(3010);
    fs::remove_all(Work);
    return status;
}
