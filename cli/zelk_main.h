// zelk's command line from the first argument after the program name to the exit code.
#pragma once

#include "console.h"

#include <string>
#include <vector>

namespace zelk::cli {

int runZelk(const std::vector<std::string>& arguments, Console& console);

// The overview of "zelk --help".
std::string overviewText();

} // namespace zelk::cli
