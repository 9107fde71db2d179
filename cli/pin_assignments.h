// "PIN=MODE[:high]" words of zelk startup ... set: how each named GPIO pin starts up.
#pragma once

#include "pin_encoding.h"
#include "protocol.h"

#include <string>
#include <vector>

namespace zelk::cli {

inline constexpr int kPinCount = static_cast<int>(proto::kStartupConfigSize);

struct PinAssignment {
    int pin = 0;
    PinMode mode = PinMode::NotConfigured;
    bool high = false;
};

// PIN 0 to 13, MODE out, in or none, an optional ":high" (or ":low", the default); each
// pin at most once. UsageError naming the word otherwise.
std::vector<PinAssignment> parsePinAssignments(const std::vector<std::string>& words);

// Sets the named pins' bytes as the startup settings window builds them; every other byte
// stays as the device sent it.
void applyPinAssignments(const std::vector<PinAssignment>& assignments,
                         proto::StartupConfig& config);

// "out", "in", "none".
std::string pinModeName(PinMode mode);
// The window's caption of a pin: "GPIO 8 (SCL)".
std::string pinCaption(int pin);

} // namespace zelk::cli
