/*
 * Parses the command line into options and runs the window-less commands from one table, Commands,
 * which gives each command's name, the options it accepts, its usage line and its function.
 * AnswerWithoutWindow acts only when the first command named is --help or --version.
 * RunCommandLine picks the first command named, rejects any option that command does not take with
 * status 2, and runs it. Each of the two parses argv afresh with ParseArguments, so they share no
 * state. When no command is named and every option is known, RunCommandLine returns nothing and
 * the window starts.
 */
#include "app/CommandLine.h"
#include "app/ReportCommands.h"
#include "app/GedcomImportDlg.h"

#include "gedcom/GedcomExport.h"
#include "gedcom/GedcomImport.h"
#include "store/Options.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string>
#include <string_view>

namespace {

using TRun = int (*)(const TArguments &, std::ostream &out, std::ostream &err);

// One row of the command table. Options lists the option names besides Name that UnknownOption
// accepts for this command. An empty list makes RunCommandLine skip that check altogether, so
// "--help --anything" still prints the usage.
struct TCommand {
    std::string_view Name;                  // the option that names it
    std::vector<std::string_view> Options;  // the others it takes; none listed: any
    std::string_view Synopsis;              // how it is written, for the usage
    std::string_view Description;
    TRun Run;
    bool Answer = false;  // the version and the usage: answered before anything is tidied or opened
};

int RunHelp(const TArguments &, std::ostream &out, std::ostream &err);
int RunVersion(const TArguments &, std::ostream &out, std::ostream &err);
int RunImport(const TArguments &arguments, std::ostream &out, std::ostream &err);
int RunExport(const TArguments &arguments, std::ostream &out, std::ostream &err);

// The row order is the order of the usage text only. The command run is the one named first in the
// arguments, since both lookups walk the arguments and search the table for each name.
const TCommand Commands[] = {
    {"--help", {}, "--help", "показать эту справку и выйти", RunHelp, true},
    {"--version", {}, "--version", "показать версию программы и выйти", RunVersion, true},
    {"--import", {"--storage", "--code-page"}, "--import ФАЙЛ --storage ПАПКА [--code-page CP1252]",
     "перенести файл GEDCOM или GEDZIP в новое древо в папке", RunImport},
    {"--export", {"--storage", "--format"}, "--export ФАЙЛ --storage ПАПКА [--format 5.5.1|7|gdz]",
     "записать древо из папки в файл GEDCOM или GEDZIP", RunExport},
    {"--report", {"--person", "--storage", "--numbering", "--format"},
     "--report rospis|ancestors --person ID --storage ПАПКА\n"
     "               [--numbering konovalov|daboville|dolgorukov|henry] [--format odt|pdf|html] ФАЙЛ",
     "записать поколенную (или восходящую) роспись человека в файл", RunReport},
    {"--site", {"--storage"}, "--site ПАПКА --storage ПАПКА", "записать сайт семьи в папку", RunSite},
};

// Qt's own options, which it takes with two dashes as well as with one.
const std::string_view QtOptions[] = {
    "--platform", "--platformpluginpath", "--platformtheme", "--plugin", "--qwindowgeometry", "--qwindowicon",
    "--qwindowtitle", "--reverse", "--session", "--style", "--stylesheet", "--widgetcount", "--display",
    "--geometry", "--name", "--title", "--visual", "--nograb", "--dograb", "--sync", "--qmljsdebugger"};

// Each synopsis is padded to Column bytes and followed by its description; a longer synopsis gets
// its description on the next line, indented by Column spaces. For example "      --help" is 12
// bytes and gets 5 spaces, while the --import synopsis runs past 17 and breaks. Sizes are in
// bytes, so each Cyrillic letter counts twice.
std::string Usage()
{
    std::string usage =
        "Использование: kinlore [ПАРАМЕТР]\n"
        "Фамильное древо в виде картотеки: каждый человек - папка с карточкой.\n"
        "Без параметров открывает окно программы с папкой хранения из настроек.\n"
        "\n";
    constexpr std::size_t Column = 17;  // where the descriptions start
    for (const TCommand &command : Commands) {
        // Only --help shows the short form -h, which ParseArguments turns into --help.
        std::string line = (command.Name == "--help" ? "  -h, " : "      ") + std::string(command.Synopsis);
        if (line.size() < Column)
            line.resize(Column, ' ');
        else
            line += "\n" + std::string(Column, ' ');
        usage += line + std::string(command.Description) + "\n";
    }
    return usage;
}

// An answer that cannot be written (a closed pipe, a full disk) is a failure.
int Reply(std::ostream &out, std::ostream &err, const std::string &text)
{
    // Cleared so that a failure reports the errno of this write, not a leftover one; when the
    // stream fails without setting errno, EIO is given as the reason.
    errno = 0;
    out << text << std::flush;
    if (out)
        return 0;
    err << "kinlore: не удалось вывести ответ: " << ErrorReason(errno ? errno : EIO) << "\n";
    return 1;
}

int RunHelp(const TArguments &, std::ostream &out, std::ostream &err)
{
    return Reply(out, err, Usage());
}

int RunVersion(const TArguments &, std::ostream &out, std::ostream &err)
{
    return Reply(out, err, std::string("kinlore ") + KINLORE_VERSION + "\n");
}

int RunImport(const TArguments &arguments, std::ostream &out, std::ostream &err)
{
    // Value gives "" both for an absent option and for one given without a value, so either case
    // ends here with status 2.
    const std::string file = arguments.Value("--import");
    const std::string storage = arguments.Value("--storage");
    if (file.empty() || storage.empty()) {
        err << "kinlore: нужно указать файл и папку: kinlore --import ФАЙЛ --storage ПАПКА\n";
        return 2;
    }
    gedcom::TImportOptions options;
    // With no QGuiApplication running, MakeImportedThumbnail paints the thumbnails on white.
    options.MakeThumbnail = MakeImportedThumbnail;
    if (arguments.Has("--code-page"))
        options.Read.AnsiCodePage = arguments.Value("--code-page");
    try {
        // The folder names follow the user's template, as in the window.
        TOptions settings;
        // Loaded inside the try, so a settings failure is reported as one error line with status
        // 1, like an import failure.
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

int RunExport(const TArguments &arguments, std::ostream &out, std::ostream &err)
{
    const std::string file = arguments.Value("--export");
    const std::string storage = arguments.Value("--storage");
    if (file.empty() || storage.empty()) {
        err << "kinlore: нужно указать файл и папку: kinlore --export ФАЙЛ --storage ПАПКА\n";
        return 2;
    }
    // Only an absent --format means 5.5.1; a "--format" given without a value passes "" to
    // GedcomFormatByName.
    const std::string format = arguments.Has("--format") ? arguments.Value("--format") : "5.5.1";
    const auto chosen = gedcom::GedcomFormatByName(format);
    if (!chosen) {
        err << "kinlore: неизвестный формат \"" << format << "\"; возможны 5.5.1, 7 и gdz\n";
        return 2;
    }
    // A save cut short is finished first: the export must not take a half of it.
    try {
        // The export starts only after the replay returns; a TStoreError gets the message about an
        // unfinished save and status 1.
        ReplayJournal(storage);
    } catch (const TStoreError &error) {
        err << "kinlore: " << error.what()
            << " Экспорт не сделан: картотека в середине незаконченного сохранения.\n";
        return 1;
    }
    try {
        gedcom::TExportOptions options;
        options.Format = *chosen;
        const gedcom::TExportReport report = gedcom::ExportGedcom(storage, file, options);
        out << "Экспортировано в \"" << file << "\": людей " << report.People << ", семей " << report.Families
            << ", файлов " << report.MediaFiles << ".\n";
        if (report.InexactDates > 0)
            out << "Дат, которые GEDCOM не передаёт точно: " << report.InexactDates << ".\n";
        return 0;
    } catch (const std::exception &error) {
        err << "kinlore: " << UserErrorText(error) << "\n";
        return 1;
    }
}

// The first option of the arguments that is none of the command's (or, with
// no command, none of any command's nor Qt's).
std::optional<std::string> UnknownOption(const TArguments &arguments, const TCommand *command)
{
    // Qt's options are accepted in every case. With a command, only that command's row is
    // consulted, so another command's name counts as unknown: "--export f --help" stops at
    // "--help" with status 2. With no command, the names and options of every row count.
    for (const std::string &name : arguments.Order) {
        bool known = std::find(std::begin(QtOptions), std::end(QtOptions), name) != std::end(QtOptions);
        for (const TCommand &each : Commands)
            if (!command || &each == command)
                known = known || name == each.Name ||
                        std::find(each.Options.begin(), each.Options.end(), name) != each.Options.end();
        if (!known)
            return name;
    }
    return std::nullopt;
}

} // namespace

// An absent option and one given without a value both give ""; Has tells them apart.
std::string TArguments::Value(const std::string &name) const
{
    const auto it = Options.find(name);
    return it != Options.end() ? it->second : std::string();
}

TArguments ParseArguments(int argc, const char *const *argv)
{
    TArguments arguments;
    // Starts at 1 to skip the program name. An argument is an option when it starts with "--". Its
    // value is the text after '=', or else the next argument when that does not start with "--".
    // For example "--format=7" gives "7", and "--storage -x" takes "-x" as the value. A repeated
    // option keeps its last value in Options but appears twice in Order.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Only an "-h" standing as its own argument is renamed; one taken as the value of the
        // option before it stays "-h".
        if (arg == "-h")
            arg = "--help";
        if (arg.rfind("--", 0) != 0) {
            arguments.Positional.push_back(arg);
            continue;
        }
        std::string value;
        // Split at the first '=', so "--a=b=c" names "--a" with the value "b=c".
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

std::optional<int> AnswerWithoutWindow(int argc, const char *const *argv, std::ostream &out, std::ostream &err)
{
    const TArguments arguments = ParseArguments(argc, argv);
    // Only the first command name in the arguments decides. "--import f --help" returns nothing,
    // because --import is not an answer, even though --help follows.
    for (const std::string &name : arguments.Order)
        for (const TCommand &command : Commands)
            if (name == command.Name)
                return command.Answer ? std::optional<int>(command.Run(arguments, out, err)) : std::nullopt;
    return std::nullopt;
}

std::optional<int> RunCommandLine(int argc, const char *const *argv, std::ostream &out, std::ostream &err)
{
    const TArguments arguments = ParseArguments(argc, argv);
    const TCommand *command = nullptr;
    // The !command test keeps the first command given; later command names are left for
    // UnknownOption to reject.
    for (const std::string &name : arguments.Order)
        for (const TCommand &each : Commands)
            if (!command && name == each.Name)
                command = &each;
    // The version and the usage take whatever else is given.
    if (!command || !command->Options.empty()) {
        if (const std::optional<std::string> unknown = UnknownOption(arguments, command)) {
            err << "kinlore: неизвестный параметр \"" << *unknown << "\"; "
                << (command ? "ожидается kinlore " + std::string(command->Synopsis)
                            : std::string("параметры программы: kinlore --help"))
                << "\n";
            return 2;
        }
    }
    // Reached with no command only when every option is one of Qt's, or there are none.
    if (!command)
        return std::nullopt;
    return command->Run(arguments, out, err);
}
