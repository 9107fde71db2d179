// A simulated device for the dialog tests, and what it logs about the records written to it.
#pragma once

#include "protocol.h"
#include "sim_process.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TZelkWebInfo;

namespace zelk::test {

// One device with the given switches on a loopback address none of whose groups is 255, so
// that the address, gateway and DNS server it reports pass the address checks of the
// network settings window.
std::unique_ptr<SimProcess> startDevice(const std::string& switches = "");

// A record of that device with a known startup configuration; no exchange.
std::unique_ptr<TZelkWebInfo> recordOf(const SimProcess& sim,
                                       const proto::StartupConfig& config = {});

// Upper-case hexadecimal, two digits per byte, as the simulator logs records.
std::string hexOf(const std::uint8_t* data, std::size_t size);

// The hexadecimal bytes of the last record the device took: "network" for command 8 (the
// 42-byte network settings record), "startup" for command 6 (14 bytes). Empty when none.
std::string lastWritten(const SimProcess& sim, const std::string& kind);

// How many datagrams with this Command code the device received.
std::size_t received(const SimProcess& sim, std::uint16_t command);

// The device's network settings as it sends them now (command 7); fails the test when it
// does not answer.
proto::NetDatagram readNetwork(const SimProcess& sim);

// Makes the device hold this network settings record (bytes 4-45 of the datagram), as a
// write with command 8 does; fails the test when it does not acknowledge.
void writeNetwork(const SimProcess& sim, const proto::NetDatagram& datagram);

} // namespace zelk::test
