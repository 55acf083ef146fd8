// Kinlore's side of the comparison with another genealogy program on the same
// people: a real family (the royal houses of tests/data/gedcom, converted once
// under the build tree) or any storage folder.
//
//   compare_bench [--storage=FOLDER] [benchmark flags]
//       in-process: the plain read of every person.ini, the main window until
//       its list holds every card, the text file of the largest descendant tree
//   compare_bench [--storage=FOLDER] --largest-tree
//       prints the card whose descendant tree has the most lines within the
//       tree window's limit, and that number of lines
//   compare_bench [--storage=FOLDER] --open
//       one start as the program starts: application, main window shown and
//       painted with every card listed; prints the number of rows
//   compare_bench [--storage=FOLDER] --tree=ID --out=FILE
//       one save of the card's full descendant tree, as the tree window saves it
//
// The single runs are for timing whole processes, start-up included, beside
// the other program's command line.
#include "gedcom/GedcomImport.h"
#include "ui/Application.h"
#include "app/ViewerFrm.h"
#include "store/CardStore.h"
#include "store/ListText.h"
#include "store/Options.h"
#include "trees/logic/FamilyTree.h"
#include "trees/logic/TreeText.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchCommon.h"

namespace fs = std::filesystem;

namespace {

std::string Storage;
std::size_t CardCount = 0;

struct TTreeRoot {
    std::string Identifier;
    std::uint64_t Lines = 0;
};
TTreeRoot Largest;

std::string DataFolder()
{
    return std::string(KINLORE_BENCH_DATA) + "/royal92";
}

// The default storage: the royal houses, converted once.
std::string RoyalStorage()
{
    const std::string storage = DataFolder() + "/storage";
    const std::string marker = DataFolder() + "/complete";
    if (!fs::exists(marker)) {
        const fs::path file = KINLORE_SOURCE_DIR "/tests/data/gedcom/royal92.ged";
        std::fprintf(stderr, "converting %s into %s ...\n", file.c_str(), storage.c_str());
        fs::remove_all(DataFolder());
        gedcom::TImportOptions options;
        options.XrefFolderNames = true;  // the other program keeps the cross references as its IDs
        gedcom::ImportGedcom(file.string(), storage, options);
        std::ofstream(marker) << "done\n";
    }
    return storage;
}

std::vector<std::string> CardIdentifiers(const std::string &storage)
{
    std::vector<std::string> identifiers;
    for (const fs::directory_entry &entry : fs::directory_iterator(storage))
        if (entry.is_directory())
            identifiers.push_back(entry.path().filename().string());
    return identifiers;
}

// Points the program's options at the storage, in a home folder of its own.
// Written only when they point elsewhere, so that a timed start writes nothing.
void PrepareHome()
{
    const std::string home = std::string(KINLORE_BENCH_DATA) + "/compare-home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    TOptions options;
    LoadOptions(options);
    if (options.Path != Storage) {
        options.Path = Storage;
        SaveOptions(options);
    }
}

// The card with the largest descendant tree whose full file stays within the
// tree window's limit. Sizes are first estimated from every card read once
// (a card met again below itself counts one line, as the tree shows it
// without children); the tree file's own count then decides.
TTreeRoot LargestDescendantTree()
{
    std::unordered_map<std::string, std::vector<std::string>> children;
    for (const std::string &identifier : CardIdentifiers(Storage))
        children[identifier] = SplitList(LoadPerson(identifier, Storage).Children);
    std::unordered_map<std::string, double> estimate;
    std::function<double(const std::string &)> lines = [&](const std::string &identifier) {
        const auto [known, added] = estimate.try_emplace(identifier, 1.0);
        if (!added)
            return known->second;
        double sum = 1;
        if (const auto card = children.find(identifier); card != children.end())
            for (const std::string &child : card->second)
                sum += lines(child);
        return estimate[identifier] = sum;
    };
    std::vector<std::pair<double, std::string>> order;
    for (const auto &[identifier, unused] : children)
        order.emplace_back(lines(identifier), identifier);
    std::sort(order.begin(), order.end(), std::greater<>());
    for (const auto &[unused, identifier] : order) {
        TFamilyTree tree;
        tree.BuildChildrenTree(Storage, identifier);
        const TTreeSize size = TTreeTextWriter(tree).FullSize(TreeFileLineLimit);
        if (size.Exact && size.Lines <= TreeFileLineLimit)
            return {identifier, std::uint64_t(size.Lines)};
    }
    return {};
}

bool WriteDescendantTree(const std::string &identifier, const std::string &path)
{
    TFamilyTree tree;
    tree.BuildChildrenTree(Storage, identifier);
    return SaveTreeFile(tree, path, TreeFileLineLimit, [](const TTreeSize &) { return false; });
}

// (a) The floor.
void ReadEveryCardFile(benchmark::State &state)
{
    bench::ReadEveryCardFile(state, Storage, CardCount);
}

// (b) Creating the main window until its list holds every card.
void StartupToFilledList(benchmark::State &state)
{
    double cpu = 0;
    for (auto _ : state) {
        const bench::TStopwatch watch;
        TFrmViewer window;
        const int rows = window.RowCount();
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (rows != int(CardCount))
            state.SkipWithError("the list does not hold every card");
    }
    bench::ReportCpu(state, cpu);
}

// (c) Saving the largest descendant tree: count, then write in full.
void WriteLargestDescendantTree(benchmark::State &state)
{
    const std::string path = DataFolder() + "-tree.txt";
    double cpu = 0;
    for (auto _ : state) {
        const bench::TStopwatch watch;
        const bool written = WriteDescendantTree(Largest.Identifier, path);
        cpu += watch.CpuSeconds();
        state.SetIterationTime(watch.WallSeconds());
        if (!written)
            state.SkipWithError("the tree was not written in full");
    }
    bench::ReportCpu(state, cpu);
    state.counters["lines"] = double(Largest.Lines);
}

BENCHMARK(ReadEveryCardFile)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1)->Repetitions(3);
BENCHMARK(StartupToFilledList)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1)->Repetitions(3);
BENCHMARK(WriteLargestDescendantTree)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1)->Repetitions(3);

std::string FlagValue(int argc, char **argv, const char *name)
{
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0)
            return argv[i] + length;
    return {};
}

bool HasFlag(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

int OpenOnce(int argc, char **argv)
{
    TApplication app(argc, argv);
    bench::StopOnMessages();
    TFrmViewer viewer;
    viewer.show();
    QApplication::processEvents();
    std::printf("%d rows\n", viewer.RowCount());
    return 0;
}

int RunBenchmarks(int argc, char **argv)
{
    CardCount = CardIdentifiers(Storage).size();
    Largest = LargestDescendantTree();
    if (Largest.Identifier.empty()) {
        std::fprintf(stderr, "no descendant tree fits the line limit\n");
        return 1;
    }
    std::fprintf(stderr, "%zu cards; largest descendant tree: %s, %llu lines\n", CardCount,
                 Largest.Identifier.c_str(), static_cast<unsigned long long>(Largest.Lines));
    TApplication app(argc, argv);
    return bench::RunAndPrintRatios(CardCount);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    try {
        Storage = FlagValue(argc, argv, "--storage=");
        Storage = Storage.empty() ? RoyalStorage() : fs::absolute(Storage).lexically_normal().string();
        if (!fs::is_directory(Storage)) {
            std::fprintf(stderr, "no storage folder %s\n", Storage.c_str());
            return 2;
        }
        PrepareHome();
        if (HasFlag(argc, argv, "--largest-tree")) {
            const TTreeRoot root = LargestDescendantTree();
            if (root.Identifier.empty())
                return 1;
            std::printf("%s %llu\n", root.Identifier.c_str(), static_cast<unsigned long long>(root.Lines));
            return 0;
        }
        if (HasFlag(argc, argv, "--open"))
            return OpenOnce(argc, argv);
        if (const std::string root = FlagValue(argc, argv, "--tree="); !root.empty()) {
            const std::string out = FlagValue(argc, argv, "--out=");
            if (out.empty()) {
                std::fprintf(stderr, "--tree needs --out=FILE\n");
                return 2;
            }
            return WriteDescendantTree(root, out) ? 0 : 1;
        }
        return RunBenchmarks(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
