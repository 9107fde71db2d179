// Where a command writes: results on standard output (text or JSON), failures and the
// progress bar on standard error.
#pragma once

#include "user_texts.h"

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
    // The language of every outcome and failure text of the run.
    Language language = Language::English;

    // One line on standard error: "zelk: TEXT", its control characters made visible.
    void failure(const std::string& text) const;
};

} // namespace zelk::cli
