// What every benchmark program measures against and how it reports: the plain
// read of every card file (the floor), wall and processor time per run, and
// the ratios of each benchmark to the floor.
#pragma once

#include "gedcom/GedcomImport.h"
#include "generator/StorageGenerator.h"
#include "ui/Dialogs.h"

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
#include <functional>
#include <map>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bench {

// Wall-clock and processor time of one measured stretch. The processor time is
// the whole process's, so that work handed to other threads counts too; it
// keeps the ratios meaningful on a machine busy with other work.
class TStopwatch {
public:
    TStopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(ProcessSeconds()) {}
    double WallSeconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
    }
    double CpuSeconds() const { return ProcessSeconds() - cpu_; }

private:
    static double ProcessSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

// Keeps the calling thread, and the threads it starts, on one processor while
// it lives (processors = 1), or on every one the process may use (0). The
// program reads the cards on one thread per processor it may run on, so this
// measures both the serial read and the parallel one.
class TProcessors {
public:
    explicit TProcessors(std::int64_t processors)
    {
        sched_getaffinity(0, sizeof saved_, &saved_);
        if (processors != 1)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~TProcessors() { sched_setaffinity(0, sizeof saved_, &saved_); }
    TProcessors(const TProcessors &) = delete;
    TProcessors &operator=(const TProcessors &) = delete;

private:
    cpu_set_t saved_;
};

// A benchmark run on one processor and on every one (its argument), timed by
// hand in milliseconds, the fastest of five repetitions counting.
inline void OnOneAndEveryProcessor(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgName("processors")
        ->Arg(1)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(2)
        ->Repetitions(5);
}

inline void ReportCpu(benchmark::State &state, double cpuSeconds)
{
    state.counters["cpu_ms"] = benchmark::Counter(cpuSeconds * 1000, benchmark::Counter::kAvgIterations);
}

// The floor: list the storage folder and read each person.ini into a buffer.
inline void ReadEveryCardFile(benchmark::State &state, const std::string &storage, std::size_t cardCount)
{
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
        if (files != cardCount)
            state.SkipWithError("the storage does not hold the expected cards");
    }
    ReportCpu(state, cpu);
}

// Keeps each benchmark's time per iteration for the ratios to the floor,
// the benchmark named ReadEveryCardFile.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    explicit TRatioReporter(std::size_t cardCount) : cardCount_(cardCount) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // With repetitions the fastest counts: on a busy machine the
                // others mostly measure the waiting for a processor.
                const auto cpuCounter = run.counters.find("cpu_ms");
                const double wall = run.GetAdjustedRealTime();
                const double cpu = cpuCounter == run.counters.end() ? 0.0 : double(cpuCounter->second);
                const auto [entry, added] = times_.try_emplace(Short(run.benchmark_name()), TTimes{wall, cpu});
                if (!added)
                    entry->second = {std::min(entry->second.Wall, wall), std::min(entry->second.Cpu, cpu)};
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // The ratios to the benchmark named baseline, described as what.
    void PrintRatios(const std::string &baseline = "ReadEveryCardFile",
                     const char *what = "listing and reading every person.ini once") const
    {
        const auto floor = times_.find(baseline);
        if (floor == times_.end())
            return;
        std::printf("\nRatio to %s (%zu cards):\n", what, cardCount_);
        std::printf("  %-28s %10s %10s\n", "", "wall", "cpu");
        for (const auto &[name, time] : times_)
            std::printf("  %-28s %10.3f %10.3f\n", name.c_str(), time.Wall / floor->second.Wall,
                        time.Cpu / floor->second.Cpu);
    }

private:
    struct TTimes {
        double Wall;
        double Cpu;
    };
    // The name without the settings that every run shares.
    static std::string Short(const std::string &name)
    {
        std::string kept;
        std::size_t start = 0;
        while (start <= name.size()) {
            const std::size_t end = std::min(name.find('/', start), name.size());
            const std::string part = name.substr(start, end - start);
            if (part != "manual_time" && part.rfind("min_time:", 0) != 0 && part.rfind("repeats:", 0) != 0)
                kept += (kept.empty() ? "" : "/") + part;
            start = end + 1;
        }
        return kept;
    }
    std::size_t cardCount_;
    std::map<std::string, TTimes> times_;
};

// A message box would wait for an answer that never comes: stop instead.
inline void StopOnMessages()
{
    SetDialogHandler([](const TDialogRequest &request) -> TDialogAnswer {
        std::fprintf(stderr, "unexpected message: %s\n", request.Text.toUtf8().constData());
        std::exit(1);
    });
}

// A storage made once and kept for later runs: folder/storage is written by
// write unless an earlier run finished it; HOME and XDG_DATA_HOME point into
// folder/home, so that the program's options stay there.
inline void KeepStorage(const std::string &folder, const std::function<void(const std::string &storage)> &write)
{
    namespace fs = std::filesystem;
    const std::string marker = folder + "/complete";
    if (!fs::exists(marker)) {
        std::fprintf(stderr, "writing the storage %s/storage ...\n", folder.c_str());
        fs::remove_all(folder);
        write(folder + "/storage");
        std::ofstream(marker) << "done\n";
    }
    const std::string home = folder + "/home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
}

// The generated family of cardCount cards that the start-up, check and export
// benchmarks share: the folder that holds it (with the marker and the home
// folder of KeepStorage), and the storage inside.
inline std::string GeneratedFolder(std::size_t cardCount)
{
    return std::string(KINLORE_BENCH_DATA) + "/cards-" + std::to_string(cardCount);
}
inline std::string GeneratedStorage(std::size_t cardCount)
{
    return GeneratedFolder(cardCount) + "/storage";
}
// Generates that storage unless a complete one is there (see KeepStorage).
inline void KeepGeneratedStorage(std::size_t cardCount)
{
    KeepStorage(GeneratedFolder(cardCount), [cardCount](const std::string &storage) {
        WriteStorage(storage, GenerateFamily({cardCount, 1}));
    });
}

// royal92 (3,010 people, heavy pedigree collapse) as cards named by the file's
// cross references (I1, I2, ...): the folder, the storage, and its making.
inline constexpr std::size_t RoyalCardCount = 3010;
inline std::string RoyalFolder()
{
    return std::string(KINLORE_BENCH_DATA) + "/royal92";
}
inline std::string RoyalStorage()
{
    return RoyalFolder() + "/storage";
}
inline void KeepRoyalStorage()
{
    KeepStorage(RoyalFolder(), [](const std::string &storage) {
        gedcom::TImportOptions byXref;
        byXref.XrefFolderNames = true;
        gedcom::ImportGedcom(KINLORE_SOURCE_DIR "/tests/data/gedcom/royal92.ged", storage, byXref);
    });
}

// The value of --cards=N, or fallback when it is not given.
inline std::size_t CardCountFlag(int argc, char **argv, std::size_t fallback)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--cards=", 8) == 0)
            return std::strtoul(argv[i] + 8, nullptr, 10);
    return fallback;
}

// Runs the benchmarks the command line asks for and prints their ratios to the
// floor, or to the benchmark named baseline.
inline int RunAndPrintRatios(std::size_t cardCount, const std::string &baseline = "ReadEveryCardFile",
                             const char *what = "listing and reading every person.ini once")
{
    StopOnMessages();
    TRatioReporter reporter(cardCount);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(baseline, what);
    benchmark::Shutdown();
    return 0;
}

// The whole main of a benchmark over the generated storage: --cards=N (or
// cardCount as given), the storage made once, the benchmarks and their ratios.
inline int GeneratedStorageMain(int argc, char **argv, const char *program, std::size_t &cardCount)
{
    benchmark::Initialize(&argc, argv);
    cardCount = CardCountFlag(argc, argv, cardCount);
    if (cardCount == 0) {
        std::fprintf(stderr, "usage: %s [--cards=N] [benchmark flags]\n", program);
        return 2;
    }
    KeepGeneratedStorage(cardCount);
    return RunAndPrintRatios(cardCount);
}

} // namespace bench
