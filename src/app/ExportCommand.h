// kinlore --export FILE --storage DIR [--format 5.5.1|7|gdz]: the export
// without a window, for scripts and tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// True when the arguments (without the program name) ask for an export.
bool IsExportCommand(const std::vector<std::string> &args);
// Runs it: 0 on success with a line of figures on out; otherwise one line
// saying what went wrong on err and a non-zero status.
int RunExportCommand(const std::vector<std::string> &args, std::FILE *out = stdout, std::FILE *err = stderr);
