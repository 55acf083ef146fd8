// The program without a window, for scripts and tests, checked before the
// application object exists (so it works without a display):
//   kinlore --version, kinlore --help
//   kinlore --import FILE --storage DIR [--code-page CP1252]
//   kinlore --export FILE --storage DIR [--format 5.5.1|7|gdz] (ExportCommand.h)
// Each command is one function; the table in CommandLine.cpp names them.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The arguments as options: "--name value" or "--name=value"; a "--name"
// followed by another option or by nothing has the value "".
struct TArguments {
    std::map<std::string, std::string> Options;
    std::vector<std::string> Order;  // option names as given
    std::vector<std::string> Positional;  // arguments that are neither options nor their values
    bool Has(const std::string &name) const { return Options.count(name) != 0; }
    std::string Value(const std::string &name) const;
};
TArguments ParseArguments(int argc, const char *const *argv);

// Runs the command the arguments name and returns its exit status (0 done,
// 1 failed, 2 wrong arguments), having written one clear line to err on
// failure. Nothing when they name no command: the window starts.
std::optional<int> RunCommandLine(int argc, const char *const *argv, std::ostream &out, std::ostream &err);

// The version and the usage: the exit code when the arguments asked for one
// (written to standard output); nothing otherwise. Other arguments are left
// to the commands above and to Qt.
std::optional<int> AnswerWithoutWindow(int argc, char **argv);

int RunImport(const TArguments &arguments, std::ostream &out, std::ostream &err);
