#include "app/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

const char Usage[] =
    "Использование: kinlore [ПАРАМЕТР]\n"
    "Фамильное древо в виде картотеки: каждый человек - папка с карточкой.\n"
    "Без параметров открывает окно программы с папкой хранения из настроек.\n"
    "\n"
    "  -h, --help     показать эту справку и выйти\n"
    "      --version  показать версию программы и выйти\n";

// A reply that cannot be written (a closed pipe, a full disk) is a failure, not an answer.
int Reply(const std::string &text)
{
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    written = std::fflush(stdout) == 0 && written;
    if (written)
        return 0;
    std::fprintf(stderr, "kinlore: не удалось вывести ответ: %s\n",
                 std::strerror(errno ? errno : EIO));
    return 1;
}

} // namespace

std::optional<int> AnswerWithoutWindow(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h")
            return Reply(Usage);
        if (argument == "--version")
            return Reply(std::string("kinlore ") + KINLORE_VERSION + "\n");
    }
    return std::nullopt;
}
