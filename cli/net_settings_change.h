// "key=value" words of zelk net ... set: the network settings to change, each checked with
// the settings window's own parsers before anything is sent.
#pragma once

#include "protocol.h"

#include <optional>
#include <string>
#include <vector>

namespace zelk::cli {

class NetSettingsChange {
  public:
    // Keys: mac (builtin or a MAC), dhcp (on|off), ip, mask, gw, dns, name, reset (on|off);
    // each at most once. UsageError naming the word, with the window's message for a value
    // it would refuse ("Неверный IP адрес", ...).
    static NetSettingsChange parse(const std::vector<std::string>& words);

    // Overwrites the given fields in the datagram that the read delivered; every other byte
    // stays as the device sent it (the MAC too when the built-in one is chosen).
    void applyTo(proto::NetDatagram& datagram) const;

  private:
    std::optional<bool> builtinMac_;
    std::optional<proto::Mac> mac_;
    std::optional<bool> dhcp_;
    std::optional<proto::IPv4> ip_;
    std::optional<proto::IPv4> mask_;
    std::optional<proto::IPv4> gateway_;
    std::optional<proto::IPv4> dns_;
    std::optional<std::string> name_;
    std::optional<bool> reset_;
};

} // namespace zelk::cli
