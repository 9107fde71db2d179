// The exit codes of zelk: scripts tell success, a device failure and a wrong command line
// apart by them.
#pragma once

namespace zelk::cli {

enum ExitCode : int {
    kExitSuccess = 0,
    // A device did not answer or refused, or a file could not be read, converted or written.
    kExitFailure = 1,
    // The command line is wrong: nothing was sent.
    kExitUsage = 2,
};

} // namespace zelk::cli
