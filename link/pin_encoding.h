// How a GPIO pin starts up, as one byte of the startup configuration.
#pragma once

#include <cstdint>

namespace zelk {

// How a GPIO pin starts up: the high nibble of its startup byte.
enum class PinMode { NotConfigured, Output, Input };
// 0x0 not configured, 0x2 output, any other value input.
PinMode pinMode(std::uint8_t startupByte);
// Any non-zero low nibble is the high level.
bool pinHigh(std::uint8_t startupByte);
// One of 0x00, 0x01, 0x10, 0x11, 0x20, 0x21.
std::uint8_t encodePin(PinMode mode, bool high);

} // namespace zelk
