// Where a command writes: results on standard output (text or JSON), failures and the
// progress bar on standard error.
#pragma once

#include <ostream>
#include <string>

namespace zelk::cli {

struct Console {
    std::ostream& out;
    std::ostream& err;
    bool json = false;
    // Standard error is a terminal: progress is drawn there.
    bool progressOnTerminal = false;
    int terminalColumns = 80;
    // The user's decimal separator, for the rate in the upload summary.
    std::string decimalSeparator = ".";

    // One line on standard error: "zelk: TEXT".
    void failure(const std::string& text) const;
};

} // namespace zelk::cli
