// A backup copy of a large storage, against the least any program must do:
// list the storage and read every person.ini once.
//
//   backup_bench [--cards=N] [benchmark flags]
//
// The storage (100,000 cards unless --cards says otherwise) is generated once
// and kept under the build tree, shared with the other benchmarks.
// WholeBackup writes a copy with no earlier one to take from (every run
// changes one card, so that a copy is due); TenChangedBackup the copy after
// ten cards changed since the last one; UnchangedBackup is the closing of a
// program that changed nothing, which only looks at the folders' times.
#include "gedcom/Backup.h"
#include "generator/StorageGenerator.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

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

// The copies go into a folder of this run's own, one kept.
void UseOwnOptionsFolder()
{
    static const std::string folder = [] {
        std::string pattern = "/tmp/kinlore-backup-bench-XXXXXX";
        return std::string(::mkdtemp(pattern.data()) ? pattern : "/tmp");
    }();
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
}

void ChangeCards(const std::string &storage, const std::vector<std::string> &cards, std::size_t count)
{
    for (std::size_t i = 0; i < count && i < cards.size(); ++i) {
        TPersonRecord record = LoadPerson(cards[i * (cards.size() / count)], storage);
        record.Comment = record.Comment == "a" ? "b" : "a";
        SavePerson(storage, record);
    }
}

// changedCards: 0 for none, else that many cards change after a copy is
// made untimed; whole: no earlier copy to take from.
void Backup(benchmark::State &state, std::size_t changedCards, bool whole)
{
    UseOwnOptionsFolder();
    const gedcom::TBackupOptions options{1, true};
    const std::string storage = StorageFolder();
    const std::vector<std::string> cards = ListCardFolders(storage);
    const bool changed = changedCards > 0;
    double cpu = 0;
    for (auto _ : state) {
        if (whole) {
            for (const std::string &copy : gedcom::StorageBackups(storage))
                ::unlink(copy.c_str());
        } else if (changed && gedcom::StorageBackups(storage).empty()) {
            ChangeCards(storage, cards, 1);
            gedcom::BackUpStorage(storage, options);
        }
        if (changed)
            ChangeCards(storage, cards, changedCards);
        const bench::TStopwatch watch;
        const std::string copy = gedcom::BackUpStorage(storage, options);
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (copy.empty() == changed)
            state.SkipWithError(changed ? "no copy was made" : "a copy of an unchanged storage was made");
    }
    bench::ReportCpu(state, cpu);
}

void WholeBackup(benchmark::State &state)
{
    Backup(state, 1, true);
}

void TenChangedBackup(benchmark::State &state)
{
    Backup(state, 10, false);
}

void UnchangedBackup(benchmark::State &state)
{
    Backup(state, 0, false);
}

} // namespace

BENCHMARK(ReadEveryCardFile)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2)->Repetitions(5);
BENCHMARK(WholeBackup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(TenChangedBackup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(UnchangedBackup)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2)->Repetitions(5);

int main(int argc, char **argv)
{
    return bench::GeneratedStorageMain(argc, argv, "backup_bench", CardCount);
}
