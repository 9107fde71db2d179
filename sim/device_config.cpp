#include "device_config.h"

#include "local_addresses.h"
#include "udp_socket.h"

#include <cstdio>

namespace zelk::sim {

const ReplyFaults& DeviceConfig::faultsFor(std::uint16_t command) const {
    static const ReplyFaults none;
    return command < kFaultSlots ? faults[command] : none;
}

std::string addressText(std::uint32_t address) {
    return Endpoint{address, 0}.addressText();
}

namespace {
// A device on 0.0.0.0 takes its MAC and record from the first address of its network that
// is not loopback, so that such devices in different namespaces differ.
std::uint32_t identityOf(std::uint32_t address) {
    if (address != 0)
        return address;
    for (const std::string& text : localIPv4Addresses()) {
        Endpoint e;
        if (parseEndpoint(text, proto::kDevicePortText, e) && (e.address >> 24) != 127)
            return e.address;
    }
    return 0;
}
} // namespace

DeviceConfig defaultDevice(std::uint32_t address) {
    using namespace proto;
    DeviceConfig d;
    d.address = address;
    const std::uint32_t identity = identityOf(address);
    const IPv4 ip{static_cast<std::uint8_t>(identity >> 24),
                  static_cast<std::uint8_t>(identity >> 16),
                  static_cast<std::uint8_t>(identity >> 8), static_cast<std::uint8_t>(identity)};
    // Locally administered, then the four address bytes.
    d.announce.mac = {0x02, 0x5A, ip[0], ip[1], ip[2], ip[3]};
    d.announce.libVersion = 105;
    d.announce.flashSize = 1048576;
    d.announce.fsUsage = 24576;
    // Pins 0-3 outputs (two high), 4-7 inputs (two high), the rest not configured.
    d.startup = {0x20, 0x21, 0x20, 0x21, 0x10, 0x11, 0x10, 0x11, 0, 0, 0, 0, 0, 0};

    NetDatagram& n = d.network;
    putHeader(n.data(), {kCmdReadNetwork, 0});
    n[kNetBuiltinMac] = 1;
    n[kNetDhcp] = 0;
    const IPv4 own = identity == 0 ? IPv4{192, 168, 1, 100} : ip;
    setNetAddress(n, kNetIp, own);
    setNetAddress(n, kNetMask, {255, 255, 255, 0});
    setNetAddress(n, kNetGateway, {own[0], own[1], own[2], 1});
    setNetAddress(n, kNetDns, {own[0], own[1], own[2], 1});
    char name[kNetNameSize + 1];
    std::snprintf(name, sizeof name, "Zelk-%02X%02X", d.announce.mac[4], d.announce.mac[5]);
    setNetName(n, name);
    n[kNetReset] = 0;
    setNetMac(n, d.announce.mac);
    return d;
}

} // namespace zelk::sim
