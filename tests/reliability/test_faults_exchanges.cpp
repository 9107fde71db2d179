// The short exchanges (reboot, startup configuration read and write, network settings read
// and write) over a real network path under late, duplicated, held-back and lost replies:
// each request goes out once, each receive uses up an attempt, and a reply is taken only
// when it is the device's own and in time.
#include "exchange.h"
#include "exchange_cases.h"
#include "figures.h"
#include "lab_test.h"
#include "protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace {

using zelk::test::NetnsLab;
using Host = NetnsLab::Host;
namespace proto = zelk::proto;

constexpr const char* kStartupHex = "2120111000012021101100102120";
constexpr const char* kDeviceName = "Genuine";

proto::StartupConfig deviceStartup() {
    proto::StartupConfig c{};
    const std::string hex = kStartupHex;
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return c;
}

std::vector<std::uint8_t> requestFor(std::uint16_t command) {
    switch (command) {
    case proto::kCmdWriteStartup: {
        const auto d = proto::encodeStartupWrite(deviceStartup());
        return {d.begin(), d.end()};
    }
    case proto::kCmdWriteNetwork: {
        proto::NetDatagram d{};
        proto::putHeader(d.data(), {proto::kCmdWriteNetwork, 0});
        d[proto::kNetDhcp] = 1;
        proto::setNetName(d, kDeviceName);
        proto::setNetMac(d, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
        return {d.begin(), d.end()};
    }
    default: {
        const auto d = proto::encodeShortRequest(command);
        return {d.begin(), d.end()};
    }
    }
}

// The device's own answer, as far as the acceptance rule leaves it open.
void expectGenuineReply(std::uint16_t command, const std::vector<std::uint8_t>& reply) {
    if (command == proto::kCmdReadStartup) {
        EXPECT_EQ(deviceStartup(), proto::decodeStartup(reply.data()));
    } else if (command == proto::kCmdReadNetwork) {
        proto::NetDatagram d{};
        std::copy_n(reply.begin(), d.size(), d.begin());
        EXPECT_EQ(kDeviceName, proto::netName(d));
    }
}

struct ExchangeFault {
    const char* name;
    std::uint16_t command;
    std::string switches;
    std::vector<bool> accepted; // per exchange, in order; empty: either, runs times
    int receives = 0;           // receives each exchange used (0: not checked)
    int runs = 1;
    int lossPercent = 0; // random loss each way
};

void PrintTo(const ExchangeFault& f, std::ostream* os) {
    *os << f.name;
}

class ExchangeFaults : public zelk::test::LabTest,
                       public ::testing::WithParamInterface<ExchangeFault> {
  protected:
    // Requests of this command the device received.
    std::size_t requestsReceived(std::uint16_t command) {
        std::istringstream log(sim().log());
        std::size_t n = 0;
        const std::string wanted = " cmd=" + std::to_string(command) + " ";
        for (std::string line; std::getline(log, line);)
            n += line.rfind("recv ", 0) == 0 && line.find(wanted) != std::string::npos;
        return n;
    }
};

TEST_P(ExchangeFaults, TakeOnlyTimelyRepliesOfTheDevice) {
    const ExchangeFault& f = GetParam();
    startDevice(std::string("mac=0A:1B:2C:3D:4E:5F,name=") + kDeviceName +
                ",startup=" + kStartupHex + (f.switches.empty() ? "" : "," + f.switches));
    if (f.lossPercent > 0) {
        const std::string percent = std::to_string(f.lossPercent);
        lab().dropIncoming(
            Host::Device, {"udp", "dport", "2312", "numgen", "random", "mod", "100", "<", percent});
        lab().dropIncoming(Host::Workstation, {"udp", "sport", "2312", "numgen", "random", "mod",
                                               "100", "<", percent});
    }
    const proto::CommandRule* rule = proto::commandRule(f.command);
    ASSERT_NE(nullptr, rule);
    const int runs = f.accepted.empty() ? f.runs : static_cast<int>(f.accepted.size());
    long taken = 0;
    for (int run = 0; run < runs; ++run) {
        const std::vector<std::uint8_t> request = requestFor(f.command);
        std::vector<std::uint8_t> reply(rule->replySize);
        const auto start = std::chrono::steady_clock::now();
        const zelk::ExchangeResult r = zelk::exchange(NetnsLab::kDeviceIp, f.command,
                                                      request.data(), request.size(), reply.data());
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LE(elapsed, std::chrono::milliseconds(rule->attempts * rule->timeoutMs + 300))
            << "an exchange ends after its receives";
        EXPECT_LE(r.receivesUsed, rule->attempts);
        if (!f.accepted.empty()) {
            EXPECT_EQ(f.accepted[static_cast<std::size_t>(run)], r.accepted) << "exchange " << run;
        }
        if (f.receives > 0) {
            EXPECT_EQ(f.receives, r.receivesUsed) << "exchange " << run;
        }
        if (r.accepted)
            expectGenuineReply(f.command, reply);
        taken += r.accepted;
    }
    // Sent once: with loss some requests never arrive, none arrives twice.
    if (f.lossPercent == 0) {
        EXPECT_EQ(static_cast<std::size_t>(runs), requestsReceived(f.command));
    } else {
        EXPECT_GE(static_cast<std::size_t>(runs), requestsReceived(f.command));
    }
    zelk::test::printFigures("exchanges", f.name,
                             {{"runs", runs},
                              {"accepted", taken},
                              {"failed", runs - taken},
                              {"dropped", lab().countedPackets(Host::Device) +
                                              lab().countedPackets(Host::Workstation)}});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ExchangeFaults,
    ::testing::Values(
        ExchangeFault{"startup_read_answered_after_1650ms", 5, "delay=5:1650", {false}, 3},
        ExchangeFault{"startup_write_answered_twice", 6, "twice=6", {true, true}, 1},
        ExchangeFault{"network_read_answered_after_1650ms", 7, "delay=7:1650", {true}, 4},
        ExchangeFault{"network_read_answered_after_2150ms", 7, "delay=7:2150", {false}, 4},
        // The held-back answer goes out behind the next one, to the first exchange's port.
        ExchangeFault{"network_write_answer_held_back", 8, "hold=8", {false, true}},
        ExchangeFault{"reboot_random_loss", 1, "", {}, 0, 6, 25},
        ExchangeFault{"startup_read_random_loss", 5, "", {}, 0, 6, 25},
        ExchangeFault{"startup_write_random_loss", 6, "", {}, 0, 6, 25},
        ExchangeFault{"network_read_random_loss", 7, "", {}, 0, 6, 25},
        ExchangeFault{"network_write_random_loss", 8, "", {}, 0, 6, 25}),
    [](const auto& info) { return std::string(info.param.name); });

// The loopback table's late, repeated and held-back replies, here over a real network path.
std::vector<ExchangeFault> loopbackTimingFaults() {
    std::vector<ExchangeFault> faults;
    for (const zelk::test::ExchangeCase& c : zelk::test::timingExchangeCases())
        faults.push_back({c.name, c.command, c.switches, {c.accepted}, c.receivesUsed});
    return faults;
}

INSTANTIATE_TEST_SUITE_P(LoopbackTiming, ExchangeFaults,
                         ::testing::ValuesIn(loopbackTimingFaults()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
