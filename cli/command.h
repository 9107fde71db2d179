// One command of zelk: its name, help and options, and what it runs.
#pragma once

#include "argument_parser.h"
#include "console.h"

#include <functional>
#include <string>
#include <vector>

namespace zelk::cli {

struct Command {
    std::string name;
    std::string summary; // one line for the overview
    std::string help;    // the whole text of "zelk NAME --help"
    std::vector<OptionDefinition> options;
    // Returns the exit code; throws UsageError for a wrong command line.
    std::function<int(const ParsedArguments&, Console&)> run;
};

// The commands in the order the overview lists them.
const std::vector<Command>& commandTable();

Command searchCommand();
Command rebootCommand();
Command firmwareCommand();
Command fsCommand();
Command fsPackCommand();
Command fsListCommand();
Command startupCommand();
Command netCommand();

} // namespace zelk::cli
