// What the program answers on its command line without a window: the version and
// the usage. Checked before the application object exists, so these work without
// a display (in a terminal over ssh, in scripts, while packaging).
#pragma once

#include <optional>

// The exit code when the arguments asked for such an answer (written to standard
// output); nothing when the window is to open. Other arguments are left to Qt.
std::optional<int> AnswerWithoutWindow(int argc, char **argv);
