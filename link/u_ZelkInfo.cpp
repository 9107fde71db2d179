/*
 * Builds device records. Each accessor decodes the stored Announce bytes again, so those bytes are
 * the only copy of the MAC, versions and sizes.
 */
#include "u_ZelkInfo.h"

using namespace zelk::proto;

TZelkWebInfo::TZelkWebInfo(const AnnounceBytes& announce, const std::string& ip,
                           const zelk::proto::StartupConfig& config, bool failed)
    : Announce(announce), StartupConfig(config), IP(ip), Failed(failed) {}

// An empty optional gives a default-constructed StartupConfig and sets Failed. A present one is
// copied, and Failed is false.
TZelkWebInfo::TZelkWebInfo(const AnnounceBytes& announce, const std::string& ip,
                           const std::optional<zelk::proto::StartupConfig>& config)
    : Announce(announce), StartupConfig(config.value_or(zelk::proto::StartupConfig{})), IP(ip),
      Failed(!config) {}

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
