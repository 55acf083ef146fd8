// The reports and the family site from the command line:
//   kinlore --report rospis|ancestors --person ID --storage DIR
//           [--numbering konovalov|daboville|dolgorukov|henry] [--format odt|pdf|html] FILE
//   kinlore --site DIR --storage DIR
// Each returns the exit status (0 done, 1 failed, 2 wrong arguments) with one
// line on err when it fails.
#pragma once

#include "app/CommandLine.h"

#include <ostream>

int RunReport(const TArguments &arguments, std::ostream &out, std::ostream &err);
int RunSite(const TArguments &arguments, std::ostream &out, std::ostream &err);
