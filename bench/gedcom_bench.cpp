// GEDCOM export of a large storage against the least any program must do:
// list the storage and read every person.ini once.
//
//   gedcom_bench [--cards=N] [benchmark flags]
//
// The storage (100,000 generated cards unless --cards says otherwise, with
// now and then a biography, a photo and documents) is made once and kept
// under the build tree; startup_bench uses the same one. Each export reads
// every card with its files, builds the families and writes the whole file
// atomically (flushed to disk before it replaces the old one).
//
// ExportGedcom551 and ExportGedcom7 are exports as the user repeats them:
// card folders an earlier run listed and that have not changed since are not
// listed again. FirstExport forgets them before each run.
#include "gedcom/GedcomExport.h"
#include "generator/StorageGenerator.h"
#include "store/FolderMemo.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchCommon.h"

namespace fs = std::filesystem;

namespace {

std::size_t CardCount = 100000;

std::string StorageFolder()
{
    return bench::GeneratedStorage(CardCount);
}

void ReadEveryCardFile(benchmark::State &state)
{
    bench::ReadEveryCardFile(state, StorageFolder(), CardCount);
}

void Export(benchmark::State &state, gedcom::TGedcomFormat format, const char *name, bool first = false)
{
    const std::string target = std::string(KINLORE_BENCH_DATA) + "/" + name;
    gedcom::TExportOptions options;
    options.Format = format;
    double cpu = 0;
    for (auto _ : state) {
        if (first)
            std::remove(TFolderMemo::FilePath(StorageFolder()).c_str());
        const bench::TStopwatch watch;
        const gedcom::TExportReport report = gedcom::ExportGedcom(StorageFolder(), target, options);
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (report.People != CardCount)
            state.SkipWithError("the export does not hold every card");
    }
    bench::ReportCpu(state, cpu);
    fs::remove(target);
}

void ExportGedcom551(benchmark::State &state)
{
    Export(state, gedcom::TGedcomFormat::Gedcom551, "export.ged");
}

void ExportGedcom7(benchmark::State &state)
{
    Export(state, gedcom::TGedcomFormat::Gedcom70, "export7.ged");
}

void FirstExport(benchmark::State &state)
{
    Export(state, gedcom::TGedcomFormat::Gedcom551, "export.ged", true);
}

} // namespace

BENCHMARK(ReadEveryCardFile)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2)->Repetitions(3);
BENCHMARK(ExportGedcom551)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2)->Repetitions(3);
BENCHMARK(ExportGedcom7)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2)->Repetitions(3);
BENCHMARK(FirstExport)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2)->Repetitions(3);

int main(int argc, char **argv)
{
    return bench::GeneratedStorageMain(argc, argv, "gedcom_bench", CardCount);
}
