/*
 * Turns a seconds option into milliseconds, and rejects anything that is not a fixed-notation
 * number above 0 and at most 3600.
 */
#include "seconds_option.h"

#include "usage_error.h"

#include <charconv>
#include <cmath>

namespace zelk::cli {

namespace {
constexpr double kMaxSeconds = 3600;
} // namespace

std::uint64_t secondsOption(const std::string& option, const std::string& text) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, seconds, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > kMaxSeconds)
        throw UsageError(TextId::NotSeconds, {option, text});
    // Rounds to the nearest millisecond, but never below 1: 0.0004 would round to 0 and becomes 1,
    // and 0.5 gives 500.
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(seconds * 1000)));
}

} // namespace zelk::cli
