/*
 * Helpers for dialog tests run against zelk-sim. They start one simulated device on a loopback
 * address and make a device record for it. They also scan the simulator's log for writes and
 * received commands, and send the read-network and write-network commands directly.
 */
#include "dialog_sim.h"

#include "exchange.h"
#include "u_ZelkInfo.h"

#include <array>
#include <sstream>
#include <stdexcept>

namespace zelk::test {

namespace {

bool hasGroup255(const std::string& address) {
    std::istringstream groups(address);
    std::string group;
    while (std::getline(groups, group, '.'))
        if (group == "255")
            return true;
    return false;
}

} // namespace

// Keeps drawing loopback addresses until one has no "255" group, then starts a simulator with one
// device using the given switches at that address.
std::unique_ptr<SimProcess> startDevice(const std::string& switches) {
    std::string address = nextLoopbackAddress();
    while (hasGroup255(address))
        address = nextLoopbackAddress();
    SimConfig config;
    config.devices = {switches};
    config.addresses = {address};
    return std::make_unique<SimProcess>(config);
}

// The record is made from an announce with a fixed MAC, the simulator's address and the given
// startup config.
std::unique_ptr<TZelkWebInfo> recordOf(const SimProcess& sim, const proto::StartupConfig& config) {
    proto::Announce announce;
    announce.mac = {0x02, 0x5A, 1, 2, 3, 4};
    return std::make_unique<TZelkWebInfo>(proto::encodeAnnounce(announce), sim.address(), config,
                                          false);
}

// Upper-case hex, two digits per byte with no separators: {0x0A, 0xFF} gives "0AFF".
std::string hexOf(const std::uint8_t* data, std::size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0xF];
    }
    return text;
}

// Returns the text after "<kind> <address> " on the last log line containing that prefix, or an
// empty string if no line has it.
std::string lastWritten(const SimProcess& sim, const std::string& kind) {
    const std::string prefix = kind + " " + sim.address() + " ";
    std::istringstream log(sim.log());
    std::string line;
    std::string last;
    while (std::getline(log, line)) {
        const std::size_t at = line.find(prefix);
        if (at != std::string::npos)
            last = line.substr(at + prefix.size());
    }
    return last;
}

// Counts log lines that start with "recv <address> from " and contain " cmd=<n> ". The spaces
// around the number keep cmd=7 from also counting cmd=70.
std::size_t received(const SimProcess& sim, std::uint16_t command) {
    const std::string from = "recv " + sim.address() + " from ";
    const std::string code = " cmd=" + std::to_string(command) + " ";
    std::istringstream log(sim.log());
    std::string line;
    std::size_t count = 0;
    while (std::getline(log, line))
        if (line.rfind(from, 0) == 0 && line.find(code) != std::string::npos)
            ++count;
    return count;
}

// Throws if the exchange is not accepted, so callers never get an unfilled reply.
proto::NetDatagram readNetwork(const SimProcess& sim) {
    const auto request = proto::encodeShortRequest(proto::kCmdReadNetwork);
    proto::NetDatagram reply{};
    if (!exchange(sim.address(), proto::kCmdReadNetwork, request.data(), request.size(),
                  reply.data())
             .accepted)
        throw std::runtime_error("the simulated device did not answer command 7");
    return reply;
}

// Rewrites the header of a copy with the write command and 0 before sending it. The reply buffer
// is sized for an acknowledgement.
void writeNetwork(const SimProcess& sim, const proto::NetDatagram& datagram) {
    proto::NetDatagram request = datagram;
    proto::putHeader(request.data(), {proto::kCmdWriteNetwork, 0});
    std::array<std::uint8_t, proto::kAckSize> reply{};
    if (!exchange(sim.address(), proto::kCmdWriteNetwork, request.data(), request.size(),
                  reply.data())
             .accepted)
        throw std::runtime_error("the simulated device did not acknowledge command 8");
}

} // namespace zelk::test
