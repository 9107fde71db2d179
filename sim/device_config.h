// What one simulated device is: its properties and the faults it is told to show.
#pragma once

#include "protocol.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace zelk::sim {

// How the device misbehaves when it answers one command code.
struct ReplyFaults {
    bool silent = false;                    // acts on the request, answers nothing
    std::optional<std::size_t> length;      // reply cut or zero-padded to this length
    std::optional<std::uint16_t> command;   // Command code field of the reply
    std::optional<std::uint16_t> sequence;  // Sequence field of the reply
    std::optional<std::uint16_t> error;     // an Error reply with this code instead
    bool twice = false;                     // every reply sent two times
    bool hold = false;                      // reply sent after the device's next reply
    int delayMs = 0;                        // reply sent this much later
    bool otherPort = false;                 // reply sent from another port
    std::optional<std::uint32_t> from;      // reply sent from this address instead
    std::optional<std::uint32_t> extraFrom; // a copy from this address before the reply
};

// Faults of the upload blocks, by block number, for every upload stream.
struct BlockFaults {
    std::map<std::uint16_t, std::uint16_t> errorAt; // block -> Error reply code
    std::set<std::uint16_t> noAck;
    std::set<std::uint16_t> staleAck; // the previous block's acknowledgement first
};

// Command codes 0 to 8 index the reply faults (3 is never used by the protocol).
inline constexpr std::size_t kFaultSlots = 9;

struct DeviceConfig {
    std::uint32_t address = 0; // host byte order
    proto::Announce announce;
    proto::StartupConfig startup{};
    proto::NetDatagram network{}; // header bytes 0-3 unused; the record is bytes 4-45
    std::array<ReplyFaults, kFaultSlots> faults{};
    BlockFaults blocks;

    const ReplyFaults& faultsFor(std::uint16_t command) const;
};

// The default properties of a device at this address: a MAC made from the address (so that
// devices differ), library version 1.05, a 1 MiB flash, a mixed startup configuration and a
// static network record on the device's own address. A device on 0.0.0.0 takes the first
// address of its network that is not loopback for these.
DeviceConfig defaultDevice(std::uint32_t address);

// "127.0.0.2"
std::string addressText(std::uint32_t address);

} // namespace zelk::sim
