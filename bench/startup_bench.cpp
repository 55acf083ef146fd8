// Start-up and sorting of the main window on a large storage, against the
// least any program must do: list the storage and read every person.ini once.
//
//   startup_bench [--cards=N] [benchmark flags]
//
// The storage (100,000 cards unless --cards says otherwise) is generated once
// and kept under the build tree. At the end the fastest repetition of each is
// printed as a ratio to the plain read, for wall-clock and processor time.
#include "app/CardList.h"
#include "app/Dialogs.h"
#include "app/ViewerFrm.h"
#include "generator/StorageGenerator.h"
#include "store/CardStore.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::size_t CardCount = 100000;

std::string DataFolder()
{
    return std::string(KINLORE_BENCH_DATA) + "/cards-" + std::to_string(CardCount);
}

std::string StorageFolder()
{
    return DataFolder() + "/storage";
}

// Generates the storage unless a complete one is there, and points the
// program's options at it.
void PrepareStorage()
{
    const std::string marker = DataFolder() + "/complete";
    if (!fs::exists(marker)) {
        std::fprintf(stderr, "generating %zu cards in %s ...\n", CardCount, StorageFolder().c_str());
        fs::remove_all(DataFolder());
        WriteStorage(StorageFolder(), GenerateFamily({CardCount, 1}));
        std::ofstream(marker) << "done\n";
    }
    const std::string home = DataFolder() + "/home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    TOptions options;
    options.Path = StorageFolder();
    SaveOptions(options);
}

// Wall-clock and this thread's processor time of one measured stretch. The
// processor time keeps the ratios meaningful on a machine busy with other work.
class TStopwatch {
public:
    TStopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(ThreadSeconds()) {}
    double WallSeconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
    }
    double CpuSeconds() const { return ThreadSeconds() - cpu_; }

private:
    static double ThreadSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

void ReportCpu(benchmark::State &state, double cpuSeconds)
{
    state.counters["cpu_ms"] = benchmark::Counter(cpuSeconds * 1000, benchmark::Counter::kAvgIterations);
}

// (a) The floor: list the storage folder and read each person.ini into a buffer.
void ReadEveryCardFile(benchmark::State &state)
{
    const std::string storage = StorageFolder();
    std::string path;
    std::vector<char> buffer(1 << 16);
    double cpu = 0;
    for (auto _ : state) {
        const TStopwatch watch;
        std::size_t files = 0, bytes = 0;
        DIR *folder = opendir(storage.c_str());
        if (!folder) {
            state.SkipWithError("cannot list the storage");
            return;
        }
        while (dirent *entry = readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            path.assign(storage).append("/").append(entry->d_name);
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info;
                if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                    continue;
            } else if (entry->d_type != DT_DIR) {
                continue;
            }
            path.append("/person.ini");
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;)
                bytes += std::size_t(got);
            close(fd);
            ++files;
        }
        closedir(folder);
        benchmark::DoNotOptimize(bytes);
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (files != CardCount)
            state.SkipWithError("the storage does not hold the expected cards");
    }
    ReportCpu(state, cpu);
}

// (b) Creating the main window until its list holds every card.
void StartupToFilledList(benchmark::State &state)
{
    double cpu = 0;
    for (auto _ : state) {
        const TStopwatch watch;
        auto window = std::make_unique<TFrmViewer>();
        const int rows = window->RowCount();
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (rows != int(CardCount))
            state.SkipWithError("the list does not hold every card");
    }
    ReportCpu(state, cpu);
}

// (c) A header click: every card read again, then the sort.
void HeaderClick(benchmark::State &state)
{
    const int column = int(state.range(0));
    TFrmViewer window;
    double cpu = 0;
    for (auto _ : state) {
        // Start from another order each time, as after a click on another header.
        window.LstVwModel->Sort(column == ColumnSurname ? ColumnBirthday : ColumnSurname);
        const TStopwatch watch;
        window.LstVwColumnClick(column);
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
    }
    ReportCpu(state, cpu);
}

// Keeps each benchmark's time per iteration for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // The fastest repetition: on a busy machine the others mostly
                // measure the waiting for a processor.
                const auto cpuCounter = run.counters.find("cpu_ms");
                const double wall = run.GetAdjustedRealTime();
                const double cpu = cpuCounter == run.counters.end() ? 0.0 : double(cpuCounter->second);
                const auto [entry, added] = Times.try_emplace(Short(run.benchmark_name()), TTimes{wall, cpu});
                if (!added)
                    entry->second = {std::min(entry->second.Wall, wall), std::min(entry->second.Cpu, cpu)};
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const
    {
        const auto floor = Times.find("ReadEveryCardFile");
        if (floor == Times.end())
            return;
        std::printf("\nRatio to listing and reading every person.ini once (%zu cards):\n", CardCount);
        std::printf("  %-28s %10s %10s\n", "", "wall", "cpu");
        for (const auto &[name, time] : Times)
            std::printf("  %-28s %10.2f %10.2f\n", name.c_str(), time.Wall / floor->second.Wall,
                        time.Cpu / floor->second.Cpu);
    }

private:
    struct TTimes {
        double Wall;
        double Cpu;
    };
    // The name without the settings that every run shares.
    static std::string Short(std::string name)
    {
        for (const std::string tail : {"/manual_time", "/repeats:5", "/min_time:2.000"})
            if (const auto at = name.find(tail); at != std::string::npos)
                name.erase(at, tail.size());
        return name;
    }
    std::map<std::string, TTimes> Times;
};

} // namespace

BENCHMARK(ReadEveryCardFile)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2)->Repetitions(5);
BENCHMARK(StartupToFilledList)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2)->Repetitions(5);
BENCHMARK(HeaderClick)
    ->ArgName("column")
    ->Arg(ColumnSurname)
    ->Arg(ColumnBirthday)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2)
    ->Repetitions(5);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--cards=", 8) == 0)
            CardCount = std::strtoul(argv[i] + 8, nullptr, 10);
    if (CardCount == 0) {
        std::fprintf(stderr, "usage: startup_bench [--cards=N] [benchmark flags]\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PrepareStorage();
    QApplication app(argc, argv);
    // A message box would wait for an answer that never comes.
    SetDialogHandler([](const TDialogRequest &request) -> TDialogAnswer {
        std::fprintf(stderr, "unexpected message: %s\n", request.Text.toUtf8().constData());
        std::exit(1);
    });
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
