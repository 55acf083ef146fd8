// The family site of royal92 (3,010 people) and the descendants' listing of
// Queen Victoria (I1) in each format, against listing the storage and reading
// every person.ini once.
//
//   report_bench [benchmark flags]
//
// The storage is converted from the GEDCOM file once and kept under the
// build tree; the site is written into a folder beside it, replaced each time.
#include "reports/ReportFiles.h"
#include "reports/logic/FamilySite.h"
#include "reports/logic/Rospis.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "BenchCommon.h"

namespace {

std::string StorageFolder()
{
    return bench::RoyalStorage();
}

void ReadEveryCardFile(benchmark::State &state)
{
    bench::ReadEveryCardFile(state, StorageFolder(), bench::RoyalCardCount);
}

void FamilySite(benchmark::State &state)
{
    double cpu = 0;
    const std::string site = std::string(KINLORE_BENCH_DATA) + "/royal92-site";
    for (auto _ : state) {
        const bench::TStopwatch watch;
        const TSiteReport report = WriteFamilySite(StorageFolder(), site);
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (report.People != bench::RoyalCardCount)
            state.SkipWithError("not every card");
    }
    bench::ReportCpu(state, cpu);
}

void VictoriasDescendants(benchmark::State &state)
{
    const auto format = TReportFormat(state.range(0));
    const std::string file = std::string(KINLORE_BENCH_DATA) + "/royal92-rospis." + ReportFormatExtension(format);
    state.SetLabel(ReportFormatExtension(format));
    double cpu = 0;
    for (auto _ : state) {
        const bench::TStopwatch watch;
        const std::size_t people = WriteRospisFile(StorageFolder(), "I1", {}, format, QString::fromStdString(file));
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        state.counters["people"] = double(people);
    }
    bench::ReportCpu(state, cpu);
}

} // namespace

BENCHMARK(ReadEveryCardFile)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);
BENCHMARK(FamilySite)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);
BENCHMARK(VictoriasDescendants)
    ->Arg(int(TReportFormat::Odt))
    ->Arg(int(TReportFormat::Pdf))
    ->Arg(int(TReportFormat::Html))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bench::KeepRoyalStorage();
    QGuiApplication app(argc, argv);
    return bench::RunAndPrintRatios(bench::RoyalCardCount);
}
