#include "app/CommandLine.h"
#include "store/StoreError.h"

#include "app/ExportCommand.h"
#include "app/ReportCommands.h"

#include "gedcom/GedcomImport.h"
#include "store/Options.h"

#include <exception>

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
    "      --version  показать версию программы и выйти\n"
    "      --import ФАЙЛ --storage ПАПКА [--code-page CP1252]\n"
    "                 перенести файл GEDCOM или GEDZIP в новое древо в папке\n"
    "      --export ФАЙЛ --storage ПАПКА [--format 5.5.1|7|gdz]\n"
    "                 записать древо из папки в файл GEDCOM или GEDZIP\n"
    "      --report rospis|ancestors --person ID --storage ПАПКА\n"
    "               [--numbering konovalov|daboville|dolgorukov|henry] [--format odt|pdf|html] ФАЙЛ\n"
    "                 записать поколенную (или восходящую) роспись человека в файл\n"
    "      --site ПАПКА --storage ПАПКА\n"
    "                 записать сайт семьи в папку\n";

// A reply that cannot be written (a closed pipe, a full disk) is a failure, not an answer.
int Reply(const std::string &text)
{
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    written = std::fflush(stdout) == 0 && written;
    if (written)
        return 0;
    std::fprintf(stderr, "kinlore: не удалось вывести ответ: %s\n",
                 ErrorReason(errno ? errno : EIO).c_str());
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

std::string TArguments::Value(const std::string &name) const
{
    const auto it = Options.find(name);
    return it != Options.end() ? it->second : std::string();
}

TArguments ParseArguments(int argc, const char *const *argv)
{
    TArguments arguments;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            arguments.Positional.push_back(arg);
            continue;
        }
        std::string value;
        if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        } else if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
            value = argv[++i];
        }
        arguments.Options[arg] = value;
        arguments.Order.push_back(arg);
    }
    return arguments;
}

namespace {

struct TCommand {
    const char *Option;
    int (*Run)(const TArguments &, std::ostream &, std::ostream &);
};

// The commands; the first one named in the arguments runs.
const TCommand Commands[] = {
    {"--import", RunImport},
    {"--report", RunReport},
    {"--site", RunSite},
};

}  // namespace

std::optional<int> RunCommandLine(int argc, const char *const *argv, std::ostream &out, std::ostream &err)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (IsExportCommand(args))
        return RunExportCommand(args);
    const TArguments arguments = ParseArguments(argc, argv);
    for (const std::string &name : arguments.Order)
        for (const TCommand &command : Commands)
            if (name == command.Option)
                return command.Run(arguments, out, err);
    return std::nullopt;
}

int RunImport(const TArguments &arguments, std::ostream &out, std::ostream &err)
{
    const std::string file = arguments.Value("--import");
    const std::string storage = arguments.Value("--storage");
    if (file.empty() || storage.empty()) {
        err << "kinlore: нужно указать файл и папку: kinlore --import ФАЙЛ --storage ПАПКА\n";
        return 2;
    }
    gedcom::TImportOptions options;
    if (arguments.Has("--code-page"))
        options.Read.AnsiCodePage = arguments.Value("--code-page");
    try {
        // The folder names follow the user's template, as in the window.
        TOptions settings;
        LoadOptions(settings);
        options.Template = settings.Template;
        const gedcom::TImportReport report = gedcom::ImportGedcom(file, storage, options);
        out << "Импорт из «" << file << "» в «" << storage << "» завершён.\n" << gedcom::ReportText(report);
        return 0;
    } catch (const std::exception &error) {
        err << "kinlore: " << UserErrorText(error) << "\n";
        return 1;
    }
}
