// The program's command line run in the test's own process: its exit status
// (nothing when the arguments name no command and the window would start)
// and what it wrote on its two outputs.
#pragma once

#include "app/CommandLine.h"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

struct TRun {
    std::optional<int> Status;
    std::string Out, Err;
};

inline TRun RunKinlore(std::vector<std::string> args)
{
    args.insert(args.begin(), "kinlore");
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    TRun run;
    run.Status = RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    run.Out = out.str();
    run.Err = err.str();
    return run;
}
