// One device found by a search: its Announce reply, IP text, startup configuration and
// whether an exchange with it has failed.
#pragma once

#include "protocol.h"

#include <cstdint>
#include <string>

class TZelkWebInfo {
public:
    // Copies the reply and the IP text, then reads the startup configuration (command 5)
    // on the calling thread; a silent device takes up to 1.5 s and leaves Failed set.
    TZelkWebInfo(const zelk::proto::AnnounceBytes& announce, const std::string& ip);
    // A record whose startup configuration is already known; no exchange.
    TZelkWebInfo(const zelk::proto::AnnounceBytes& announce, const std::string& ip,
                 const zelk::proto::StartupConfig& config, bool failed);

    // Sends StartupConfig (command 6); true when the device acknowledged it. Leaves Failed
    // alone.
    bool WriteStartupConfig();

    zelk::proto::Mac mac() const;
    std::uint16_t libraryVersion() const;
    std::uint32_t flashSize() const;
    std::uint32_t fsUsage() const;

    zelk::proto::AnnounceBytes Announce{};
    zelk::proto::StartupConfig StartupConfig{};
    std::string IP;
    bool Failed = false;
};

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
