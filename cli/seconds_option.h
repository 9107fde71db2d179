// A duration given in seconds on the command line.
#pragma once

#include <cstdint>
#include <string>

namespace zelk::cli {

// "3", "0.5": a positive number of seconds, at most an hour, as milliseconds (at least 1);
// UsageError naming the option otherwise.
std::uint64_t secondsOption(const std::string& option, const std::string& text);

} // namespace zelk::cli
