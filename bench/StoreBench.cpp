// Start-up cost of the card list: reading every card of a large storage folder
// through the store, against merely reading every person.ini once.
//   StoreBench [--benchmark_...]   KINLORE_BENCH_CARDS=N (default 100000)
// The storage is generated once under /tmp and reused by later runs (the first
// run takes minutes: every card is written atomically, with fsync).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "list/logic/CardRow.h"
#include "store/CardDate.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"

namespace {

const char *const Surnames[] = {"Иванова,Петрова", "Смирнов", "Кузнецов", "Попова", "Соколов", "Лебедева,Орлова",
                                "Козлов", "Новикова", "Морозов", "Волков"};
const char *const Names[] = {"Анна", "Иван", "\"Анна Мария\",Анна", "Пётр", "Екатерина", "Сергей", "Ольга",
                             "Алексей", "Мария", "Николай"};
const char *const Patronymics[] = {"Сергеевна", "Иванович", "Петровна", "Алексеевич", ""};

struct TStorage {
    std::string Path;
    std::vector<std::string> Identifiers;
};

const TStorage &Storage()
{
    static TStorage storage = [] {
        const char *env = std::getenv("KINLORE_BENCH_CARDS");
        const unsigned count = env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : 100000;
        TStorage s;
        s.Path = "/tmp/kinlore-bench-" + std::to_string(count);
        const std::string done = s.Path + "/.complete";
        if (!std::filesystem::exists(done)) {
            std::filesystem::remove_all(s.Path);
            std::filesystem::create_directories(s.Path);
            for (unsigned i = 0; i < count; ++i) {
                TPersonRecord r;
                r.Identifier = "card-" + std::to_string(i);
                r.Surname = Surnames[i % 10];
                r.Name = Names[(i / 10) % 10];
                r.Patronymic = Patronymics[i % 5];
                r.Birthday = EncodeCardDate(1800 + i % 200, i % 13, i % 29);
                r.Obit = i % 3 ? std::string(UnknownCardDate) : EncodeCardDate(1900 + i % 100, 1 + i % 12, 0);
                r.Sex = static_cast<int>(1 + i % 2);
                r.Comment = i % 4 ? "" : "Переехал в Тулу";
                r.Father = i > 2 ? "card-" + std::to_string(i / 2) : "";
                r.Mother = i > 3 ? "card-" + std::to_string(i / 2 + 1) : "";
                r.Children = "card-" + std::to_string(2 * i + 3) + "\r\ncard-" + std::to_string(2 * i + 4) + "\r\n";
                r.Spouses = "card-" + std::to_string(i ^ 1) + "\r\n";
                CreateCardFolder(s.Path, r.Identifier);
                SavePerson(s.Path, r);
            }
            std::ofstream(done).put('\n');
        }
        s.Identifiers = ListCardFolders(s.Path);
        return s;
    }();
    return storage;
}

// The floor: list the folders and read every person.ini once.
void BM_ListAndReadEveryFile(benchmark::State &state)
{
    const TStorage &s = Storage();
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const std::string &id : ListCardFolders(s.Path)) {
            const std::string path = s.Path + "/" + id + "/person.ini";
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            ssize_t n;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
                bytes += static_cast<std::size_t>(n);
            ::close(fd);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["cards"] = static_cast<double>(s.Identifiers.size());
}

// What the store costs: list the folders and load every card.
void BM_ListAndLoadEveryCard(benchmark::State &state)
{
    const TStorage &s = Storage();
    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string &id : ListCardFolders(s.Path))
            total += LoadPerson(id, s.Path).Name.size();
        benchmark::DoNotOptimize(total);
    }
}

// Loading every card and making its list row, one by one.
void BM_ListLoadAndRowTexts(benchmark::State &state)
{
    const TStorage &s = Storage();
    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string &id : ListCardFolders(s.Path))
            total += MakeCardRow(LoadPerson(id, s.Path)).Text(ColumnDisplay).size();
        benchmark::DoNotOptimize(total);
    }
}

}  // namespace

BENCHMARK(BM_ListAndReadEveryFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListAndLoadEveryCard)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListLoadAndRowTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
