/*
 * Parses "pin=mode[:level]" words, where mode is out, in or none and level is high or low, into
 * PinAssignment records, refusing bad pins, modes, levels and repeated pins. applyPinAssignments
 * then writes each record into a startup config at its pin's index through encodePin. pinModeName
 * and pinCaption give the names used when listing pins.
 */
#include "pin_assignments.h"

#include "usage_error.h"

#include <algorithm>
#include <charconv>

namespace zelk::cli {

namespace {

PinMode parseMode(const std::string& word, const std::string& text) {
    if (text == "out")
        return PinMode::Output;
    if (text == "in")
        return PinMode::Input;
    if (text == "none")
        return PinMode::NotConfigured;
    throw refusedValue(word, TextId::BadPinMode, {text});
}

int parsePin(const std::string& word, const std::string& text) {
    int pin = -1;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, pin);
    // The whole text must be a decimal number from 0 to kPinCount-1. "3x" fails on ptr != end, "
    // 3" and "+3" fail in from_chars, and "-1" parses but is below 0.
    if (text.empty() || ec != std::errc() || ptr != end || pin < 0 || pin >= kPinCount)
        throw refusedValue(word, TextId::BadPinNumber, {text});
    return pin;
}

} // namespace

std::vector<PinAssignment> parsePinAssignments(const std::vector<std::string>& words) {
    std::vector<PinAssignment> assignments;
    for (const std::string& word : words) {
        const auto equals = word.find('=');
        if (equals == std::string::npos)
            throw UsageError(TextId::NotPinMode, {word});
        PinAssignment a;
        a.pin = parsePin(word, word.substr(0, equals));
        std::string mode = word.substr(equals + 1);
        // The level is split off at the first ':' after '=', so "5=out:high" gives mode "out" with
        // high set. Without a colon, a.high keeps its default from PinAssignment.
        if (const auto colon = mode.find(':'); colon != std::string::npos) {
            const std::string level = mode.substr(colon + 1);
            if (level != "high" && level != "low")
                throw refusedValue(word, TextId::BadPinLevel, {level});
            a.high = level == "high";
            mode.resize(colon);
        }
        a.mode = parseMode(word, mode);
        // A repeated pin is checked only after the whole word has parsed, so a bad mode in the
        // second word is reported before the repetition.
        if (std::any_of(assignments.begin(), assignments.end(),
                        [&](const PinAssignment& other) { return other.pin == a.pin; }))
            throw UsageError(TextId::PinTwice, {std::to_string(a.pin)});
        assignments.push_back(a);
    }
    return assignments;
}

void applyPinAssignments(const std::vector<PinAssignment>& assignments,
                         proto::StartupConfig& config) {
    // Only the listed pins change, each at its own index; every other config entry keeps its
    // value.
    for (const PinAssignment& a : assignments)
        config[static_cast<std::size_t>(a.pin)] = encodePin(a.mode, a.high);
}

std::string pinModeName(PinMode mode) {
    switch (mode) {
    case PinMode::Output:
        return "out";
    case PinMode::Input:
        return "in";
    case PinMode::NotConfigured:
        return "none";
    }
    return "none";
}

std::string pinCaption(int pin) {
    static const char* const kRoles[kPinCount] = {
        "", "", "", "", "", "", "", "", " (SCL)", " (SDA)", " (RX1)", " (TX1)", " (TX0)", " (RX0)"};
    // The role suffix is looked up by pin, so pinCaption(8) gives "GPIO 8 (SCL)" and pinCaption(3)
    // gives "GPIO 3".
    return "GPIO " + std::to_string(pin) + kRoles[pin];
}

} // namespace zelk::cli
