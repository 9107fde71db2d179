// The one rule for every worker thread: no exception leaves it. An exception that escapes
// the work is the outcome the user sees, as its text in the status line.
#pragma once

#include "sinks.h"

#include <exception>
#include <string>

namespace zelk {

// Runs work. An exception that escapes it puts its text in the status line, or fallback
// when it carries none (an object that is no std::exception). True when work returned.
template <class Work>
bool runGuarded(StatusLine& status, const std::string& fallback, Work&& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        status.showStatus(e.what());
    } catch (...) {
        status.showStatus(fallback);
    }
    return false;
}

} // namespace zelk
