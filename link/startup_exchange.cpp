/*
 * Runs both startup exchanges through exchange(): each encodes its request, passes it with its
 * command and a reply buffer sized for that command, and checks only whether the reply was
 * accepted.
 */
#include "startup_exchange.h"

#include "exchange.h"

#include <array>

namespace zelk {

std::optional<proto::StartupConfig> readStartupConfig(const std::string& deviceIp) {
    const auto request = proto::encodeShortRequest(proto::kCmdReadStartup);
    std::array<std::uint8_t, proto::kStartupDatagramSize> reply{};
    // The reply is decoded only after an accepted exchange, so bytes from a failed one never
    // become a configuration.
    if (!exchange(deviceIp, proto::kCmdReadStartup, request.data(), request.size(), reply.data())
             .accepted)
        return std::nullopt;
    return proto::decodeStartup(reply.data());
}

bool writeStartupConfig(const std::string& deviceIp, const proto::StartupConfig& config) {
    const auto request = proto::encodeStartupWrite(config);
    // Only an acknowledgement comes back, so the buffer holds kAckSize bytes and its contents are
    // not read.
    std::array<std::uint8_t, proto::kAckSize> reply{};
    return exchange(deviceIp, proto::kCmdWriteStartup, request.data(), request.size(), reply.data())
        .accepted;
}

} // namespace zelk
