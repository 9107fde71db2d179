#include "u_ZelkInfo.h"

#include "exchange.h"

using namespace zelk::proto;

TZelkWebInfo::TZelkWebInfo(const AnnounceBytes& announce, const std::string& ip)
    : Announce(announce), IP(ip) {
    const auto request = encodeShortRequest(kCmdReadStartup);
    std::array<std::uint8_t, kStartupDatagramSize> reply{};
    const zelk::ExchangeResult result =
        zelk::exchange(IP, kCmdReadStartup, request.data(), request.size(), reply.data());
    if (result.accepted)
        StartupConfig = decodeStartup(reply.data());
    else
        Failed = true; // listed all the same, with every device action disabled
}

TZelkWebInfo::TZelkWebInfo(const AnnounceBytes& announce, const std::string& ip,
                           const zelk::proto::StartupConfig& config, bool failed)
    : Announce(announce), StartupConfig(config), IP(ip), Failed(failed) {}

bool TZelkWebInfo::WriteStartupConfig() {
    const auto request = encodeStartupWrite(StartupConfig);
    std::array<std::uint8_t, kAckSize> reply{};
    return zelk::exchange(IP, kCmdWriteStartup, request.data(), request.size(), reply.data())
        .accepted;
}

Mac TZelkWebInfo::mac() const {
    return decodeAnnounce(Announce).mac;
}
std::uint16_t TZelkWebInfo::libraryVersion() const {
    return decodeAnnounce(Announce).libVersion;
}
std::uint32_t TZelkWebInfo::flashSize() const {
    return decodeAnnounce(Announce).flashSize;
}
std::uint32_t TZelkWebInfo::fsUsage() const {
    return decodeAnnounce(Announce).fsUsage;
}

namespace zelk {

namespace {
constexpr std::uint8_t kModeOutput = 0x2;
constexpr std::uint8_t kModeInput = 0x1;
constexpr std::uint8_t kModeNone = 0x0;
} // namespace

PinMode pinMode(std::uint8_t startupByte) {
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
    return static_cast<std::uint8_t>((nibble << 4) | (high ? 0x1 : 0x0));
}

} // namespace zelk
