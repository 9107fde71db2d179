/*
 * Packs a pin's startup mode into the high nibble of one byte and its level into the low nibble,
 * and reads them back.
 */
#include "pin_encoding.h"

namespace zelk {

namespace {
constexpr std::uint8_t kModeOutput = 0x2;
constexpr std::uint8_t kModeInput = 0x1;
constexpr std::uint8_t kModeNone = 0x0;
} // namespace

PinMode pinMode(std::uint8_t startupByte) {
    // Only the high nibble selects the mode: 0x35 reads as Input, since 3 is neither 0 nor 2.
    switch (startupByte >> 4) {
    case kModeNone:
        return PinMode::NotConfigured;
    case kModeOutput:
        return PinMode::Output;
    default:
        return PinMode::Input;
    }
}

bool pinHigh(std::uint8_t startupByte) {
    return (startupByte & 0x0F) != 0;
}

std::uint8_t encodePin(PinMode mode, bool high) {
    std::uint8_t nibble = kModeNone;
    if (mode == PinMode::Output)
        nibble = kModeOutput;
    else if (mode == PinMode::Input)
        nibble = kModeInput;
    // Output at the high level gives (0x2 << 4) | 1 = 0x21.
    return static_cast<std::uint8_t>((nibble << 4) | (high ? 0x1 : 0x0));
}

} // namespace zelk
