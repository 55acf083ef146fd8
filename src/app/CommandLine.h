// The program without a window, for scripts and tests, run before the
// application object exists (so it works without a display):
//   kinlore --version, kinlore --help
//   kinlore --import FILE --storage DIR [--code-page CP1252]
//   kinlore --export FILE --storage DIR [--format 5.5.1|7|gdz]
//   kinlore --report rospis|ancestors --person ID --storage DIR [...] FILE
//   kinlore --site DIR --storage DIR
// One table in CommandLine.cpp names each command, the options it takes and
// the function that runs it.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The arguments as options: "--name value" or "--name=value"; a "--name"
// followed by another option or by nothing has the value "". "-h" is
// "--help"; other arguments with one dash are Qt's.
struct TArguments {
    std::map<std::string, std::string> Options;
    std::vector<std::string> Order;  // option names as given
    std::vector<std::string> Positional;  // arguments that are neither options nor their values
    bool Has(const std::string &name) const { return Options.count(name) != 0; }
    std::string Value(const std::string &name) const;
};
TArguments ParseArguments(int argc, const char *const *argv);

// The version and the usage, when the arguments ask for one of them first:
// its exit status; nothing otherwise.
std::optional<int> AnswerWithoutWindow(int argc, const char *const *argv, std::ostream &out, std::ostream &err);

// Runs the command the arguments name (the first one given) and returns its
// exit status: 0 done, 1 failed, 2 wrong arguments (an option the command
// does not take, or that no command takes), having written one clear line
// to err on failure. Nothing when they name no command: the window starts.
std::optional<int> RunCommandLine(int argc, const char *const *argv, std::ostream &out, std::ostream &err);
