// One device found by a search: its Announce reply, IP text, startup configuration and
// whether an exchange with it has failed. A plain record: the exchanges that fill and send
// its configuration are in startup_exchange.h.
#pragma once

#include "protocol.h"

#include <cstdint>
#include <optional>
#include <string>

class TZelkWebInfo {
  public:
    // A record from what is already known; no exchange.
    TZelkWebInfo(const zelk::proto::AnnounceBytes& announce, const std::string& ip,
                 const zelk::proto::StartupConfig& config, bool failed);
    // A record from the result of the startup configuration read (zelk::readStartupConfig):
    // without a configuration the record is all zero and Failed, listed all the same with
    // every device action disabled.
    TZelkWebInfo(const zelk::proto::AnnounceBytes& announce, const std::string& ip,
                 const std::optional<zelk::proto::StartupConfig>& config);

    zelk::proto::Mac mac() const;
    std::uint16_t libraryVersion() const;
    std::uint32_t flashSize() const;
    std::uint32_t fsUsage() const;

    zelk::proto::AnnounceBytes Announce{};
    zelk::proto::StartupConfig StartupConfig{};
    std::string IP;
    bool Failed = false;
};
