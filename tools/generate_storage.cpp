// generate_storage [--cousin-marriages] <folder> <count> [seed]: fills an empty
// folder with count generated cards (see generator/StorageGenerator.h).
#include "generator/StorageGenerator.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <string_view>

namespace {

// Succeeds only when the whole text is a number of type T, so "12x", an empty string or a value
// out of T's range are all rejected.
template <typename T>
bool ParseNumber(std::string_view text, T &value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

int main(int argc, char **argv)
{
    TGeneratorOptions options;
    // The flag is recognised only as the first argument; shifting argc and argv makes the rest
    // parse as if it were absent.
    if (argc > 1 && std::string_view(argv[1]) == "--cousin-marriages") {
        options.CousinMarriages = true;
        --argc;
        ++argv;
    }
    // Without a fourth argument, Seed keeps its default from TGeneratorOptions.
    if (argc < 3 || argc > 4 || !ParseNumber(argv[2], options.Count) ||
        (argc == 4 && !ParseNumber(argv[3], options.Seed))) {
        std::fprintf(stderr, "usage: generate_storage [--cousin-marriages] <folder> <count> [seed]\n");
        return 2;
    }
    try {
        WriteStorage(argv[1], GenerateFamily(options));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "generate_storage: %s\n", error.what());
        return 1;
    }
    // Count is a size_t, hence %zu; this prints the requested count.
    std::printf("%zu cards written to %s\n", options.Count, argv[1]);
    return 0;
}
