// The tree check on a large storage, against the least any program must do:
// list the storage and read every person.ini once.
//
//   check_bench [--cards=N] [benchmark flags]
//
// The storage (100,000 cards unless --cards says otherwise) is generated once
// and kept under the build tree, shared with startup_bench. The check reads
// every card, lists the card folders and checks links, loops, dates and
// duplicates; at the end the fastest of five repetitions is printed as a
// ratio to the plain read, for wall-clock and for processor time.
//
// WholeCheck is a check as the user repeats it: card folders the check before
// found clean and that have not changed since are not listed again.
// FirstCheck forgets them before each run, so it lists every folder.
#include "store/FolderMemo.h"
#include "check/logic/TreeCheck.h"
#include "generator/StorageGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "BenchCommon.h"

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

// The whole check, on one processor and on every one.
void Check(benchmark::State &state, bool first)
{
    const bench::TProcessors processors(state.range(0));
    double cpu = 0;
    for (auto _ : state) {
        if (first)
            std::remove(TFolderMemo::FilePath(StorageFolder()).c_str());
        const bench::TStopwatch watch;
        const TCheckReport report = CheckTree(StorageFolder());
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (report.CardCount != CardCount)
            state.SkipWithError("the check did not read every card");
        state.counters["findings"] = double(report.Findings.size());
    }
    bench::ReportCpu(state, cpu);
}

void WholeCheck(benchmark::State &state)
{
    Check(state, false);
}

void FirstCheck(benchmark::State &state)
{
    Check(state, true);
}

} // namespace

BENCHMARK(ReadEveryCardFile)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2)->Repetitions(5);
BENCHMARK(WholeCheck)->Apply(bench::OnOneAndEveryProcessor);
BENCHMARK(FirstCheck)->Apply(bench::OnOneAndEveryProcessor);

int main(int argc, char **argv)
{
    return bench::GeneratedStorageMain(argc, argv, "check_bench", CardCount);
}
