// The request/reply exchange against zelk-sim: every command row under every fault switch,
// and replies that come from somewhere else than the device that was asked.
#include "exchange.h"
#include "exchange_cases.h"
#include "protocol.h"
#include "sim_process.h"
#include "udp_socket.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

using namespace zelk;
using namespace zelk::proto;
using zelk::test::ExchangeCase;
using zelk::test::nextLoopbackAddress;
using zelk::test::SimConfig;
using zelk::test::SimProcess;

namespace {

// The startup record's bytes are not all equal, so a read-back that swaps or shifts bytes differs
// from it. WritesAreKeptAndReadBack also expects the simulator to log these bytes as hex in this
// order.
const StartupConfig kWrittenConfig{0x21, 0x20, 0x11, 0x10, 0x01, 0x00, 0x21,
                                   0x20, 0x11, 0x10, 0x01, 0x00, 0x21, 0x20};

// A network write whose fields differ from the simulator's default record: DHCP on, built-in MAC
// off, and the reset byte set. Its 17-character name is a length the simulator keeps.
NetDatagram writtenNetwork() {
    NetDatagram d{};
    putHeader(d.data(), {kCmdWriteNetwork, 0});
    d[kNetBuiltinMac] = 0;
    d[kNetDhcp] = 1;
    setNetAddress(d, kNetIp, {10, 1, 2, 3});
    setNetAddress(d, kNetMask, {255, 255, 0, 0});
    setNetAddress(d, kNetGateway, {10, 1, 0, 1});
    setNetAddress(d, kNetDns, {10, 1, 0, 2});
    setNetName(d, "Seventeen-bytes!!");
    d[kNetReset] = 0xFF;
    setNetMac(d, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
    return d;
}

// The request the program sends for a command of the table.
std::vector<std::uint8_t> requestFor(std::uint16_t command) {
    switch (command) {
    case kCmdWriteStartup: {
        const auto d = encodeStartupWrite(kWrittenConfig);
        return {d.begin(), d.end()};
    }
    case kCmdWriteNetwork: {
        const auto d = writtenNetwork();
        return {d.begin(), d.end()};
    }
    default: {
        const auto d = encodeShortRequest(command);
        return {d.begin(), d.end()};
    }
    }
}

// The reply buffer is sized from the command's rule, so it holds exactly the reply length that
// rule describes. reply keeps the bytes for the tests that decode them. commandRule is
// dereferenced without a check, so the command must be in the table.
ExchangeResult run(const std::string& address, std::uint16_t command,
                   std::vector<std::uint8_t>& reply) {
    const auto request = requestFor(command);
    reply.assign(commandRule(command)->replySize, 0);
    return exchange(address, command, request.data(), request.size(), reply.data());
}

// Replaces each occurrence, searching again from the start after every replacement. It is used to
// put a fresh loopback address where a switch names FOREIGN.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;)
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

class ExchangeAgainstSim : public ::testing::TestWithParam<ExchangeCase> {};

// Each row starts its own simulator with the row's switches. It checks whether the exchange
// accepted a reply and how many receives it used.
TEST_P(ExchangeAgainstSim, AcceptsOrFailsAfterTheExpectedReceives) {
    const ExchangeCase& c = GetParam();
    SimProcess sim({replaced(c.switches, "FOREIGN", nextLoopbackAddress())});
    std::vector<std::uint8_t> reply;
    const ExchangeResult r = run(sim.address(), c.command, reply);
    EXPECT_EQ(c.accepted, r.accepted);
    EXPECT_EQ(c.receivesUsed, r.receivesUsed);
    // The request went out once, whatever happened after.
    EXPECT_EQ(1u, sim.countLog("recv " + sim.address() + " from")) << sim.log();
}

// Fields are the name, command, switch string, whether a reply is accepted, and the receives used.
// In ReadStartupForeignFirst, the foreign datagram uses up the first receive and the device's own
// reply is accepted on the second. The lambda makes each row's name the test name.
INSTANTIATE_TEST_SUITE_P(
    Table, ExchangeAgainstSim,
    ::testing::Values(
        // Reboot: one receive, command 1 and sequence 0 only.
        ExchangeCase{"Reboot", 1, "", true, 1},
        ExchangeCase{"RebootSilent", 1, "silent=1", false, 1},
        ExchangeCase{"RebootSequence1", 1, "sequence=1:1", false, 1},
        ExchangeCase{"RebootWrongCommand", 1, "command=1:2", false, 1},
        ExchangeCase{"RebootFiveBytes", 1, "length=1:5", false, 1},
        ExchangeCase{"RebootErrorReply", 1, "error=1:0", false, 1},
        ExchangeCase{"RebootOtherPort", 1, "other-port=1", true, 1},
        ExchangeCase{"RebootFromForeignAddress", 1, "from=1:FOREIGN", false, 1},
        // Startup configuration read: three receives, any header on 18 bytes.
        ExchangeCase{"ReadStartup", 5, "", true, 1},
        ExchangeCase{"ReadStartupAnyHeader", 5, "command=5:0x50,sequence=5:9", true, 1},
        ExchangeCase{"ReadStartupSilent", 5, "silent=5", false, 3},
        ExchangeCase{"ReadStartup17Bytes", 5, "length=5:17", false, 3},
        ExchangeCase{"ReadStartup19Bytes", 5, "length=5:19", false, 3},
        ExchangeCase{"ReadStartupForeignFirst", 5, "extra-from=5:FOREIGN", true, 2},
        ExchangeCase{"ReadStartupFromForeignAddress", 5, "from=5:FOREIGN", false, 3},
        // Startup configuration write: command 6 with sequence 0.
        ExchangeCase{"WriteStartup", 6, "", true, 1},
        ExchangeCase{"WriteStartupSequence1", 6, "sequence=6:1", false, 3},
        ExchangeCase{"WriteStartupErrorReply", 6, "error=6:4", false, 3},
        // Network settings read: four receives, command 7 on 46 bytes, any sequence.
        ExchangeCase{"ReadNetwork", 7, "", true, 1},
        ExchangeCase{"ReadNetworkAnySequence", 7, "sequence=7:9", true, 1},
        ExchangeCase{"ReadNetworkWrongCommand", 7, "command=7:8", false, 4},
        ExchangeCase{"ReadNetwork45Bytes", 7, "length=7:45", false, 4},
        // Network settings write: command 8, the sequence not examined.
        ExchangeCase{"WriteNetwork", 8, "", true, 1},
        ExchangeCase{"WriteNetworkNonZeroSequence", 8, "sequence=8:5", true, 1},
        ExchangeCase{"WriteNetworkWrongCommand", 8, "command=8:6", false, 4},
        ExchangeCase{"WriteNetworkSilent", 8, "silent=8", false, 4},
        ExchangeCase{"WriteNetworkErrorReply", 8, "error=8:0", false, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// The late, repeated and held-back replies; the network-namespace tests run the same rows.
INSTANTIATE_TEST_SUITE_P(Timing, ExchangeAgainstSim,
                         ::testing::ValuesIn(zelk::test::timingExchangeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The startup log line shows the 14 written bytes in hex, in the order of kWrittenConfig.
TEST(ExchangeAgainstSim, WritesAreKeptAndReadBack) {
    SimProcess sim;
    std::vector<std::uint8_t> reply;
    ASSERT_TRUE(run(sim.address(), kCmdWriteStartup, reply).accepted);
    ASSERT_TRUE(run(sim.address(), kCmdReadStartup, reply).accepted);
    EXPECT_EQ(kWrittenConfig, decodeStartup(reply.data()));
    // waitForLog is used because the simulator is another process and its log line may land after
    // the reply.
    EXPECT_TRUE(sim.waitForLog("startup " + sim.address() + " 2120111001002120111001002120"));

    ASSERT_TRUE(run(sim.address(), kCmdWriteNetwork, reply).accepted);
    ASSERT_TRUE(run(sim.address(), kCmdReadNetwork, reply).accepted);
    const NetDatagram written = writtenNetwork();
    // The header is compared on its own, since the request carried the write command and the reply
    // carries the read command with sequence 0. Every byte after the header, reset byte included,
    // must equal the written record.
    EXPECT_EQ((Header{kCmdReadNetwork, 0}), getHeader(reply.data()));
    EXPECT_TRUE(
        std::equal(written.begin() + kHeaderSize, written.end(), reply.begin() + kHeaderSize));
}

TEST(ExchangeAgainstSim, TheDefaultNetworkRecordIsTheDevicesOwn) {
    SimProcess sim;
    std::vector<std::uint8_t> reply;
    ASSERT_TRUE(run(sim.address(), kCmdReadNetwork, reply).accepted);
    NetDatagram d{};
    std::copy(reply.begin(), reply.end(), d.begin());
    EXPECT_EQ(sim.address(), formatIPv4(netAddress(d, kNetIp)));
    EXPECT_EQ("255.255.255.0", formatIPv4(netAddress(d, kNetMask)));
    EXPECT_TRUE(netBuiltinMac(d));
    EXPECT_EQ(0u, netName(d).rfind("Zelk-", 0));
}

// Two devices of one simulator, the first answering some commands from the second's port.
class ForeignReplies : public ::testing::Test {
  protected:
    // One simulator holds two addresses. The first device answers a startup read only from the
    // second address, and precedes its network-read reply with an extra datagram from that
    // address. The second device has no switches.
    static SimConfig config() {
        SimConfig c;
        const std::string device = nextLoopbackAddress();
        const std::string foreign = nextLoopbackAddress();
        c.addresses = {device, foreign};
        c.devices = {"from=5:" + foreign + ",extra-from=7:" + foreign, ""};
        return c;
    }
    const std::string& device() const { return sim.address(0); }
    const std::string& foreign() const { return sim.address(1); }

    // Each test of the fixture starts its own simulator with this configuration.
    SimProcess sim{config()};
};

// With only foreign answers, all three receives go unused and nothing is accepted. The log shows
// the device sent once, and that the 18-byte datagram came from the foreign device's port 2312.
TEST_F(ForeignReplies, AreNeverAccepted) {
    std::vector<std::uint8_t> reply;
    const ExchangeResult r = run(device(), kCmdReadStartup, reply);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(3, r.receivesUsed);
    EXPECT_EQ(1u, sim.countLog("sent " + device() + " to ")) << sim.log();
    EXPECT_EQ(1u, sim.countLog("from " + foreign() + ":2312 len=18")) << sim.log();
}

// The foreign datagram uses the first receive; the device's own reply is accepted on the second.
TEST_F(ForeignReplies, UseUpAnAttemptBeforeTheDevicesOwnReply) {
    std::vector<std::uint8_t> reply;
    const ExchangeResult r = run(device(), kCmdReadNetwork, reply);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(2, r.receivesUsed);
}

// After a foreign reply is refused, the socket's remote endpoint stays the asked one. The reboot
// therefore reaches the device, which the log shows as two receives on the device and none on the
// foreign address.
TEST_F(ForeignReplies, DoNotRedirectLaterSends) {
    UdpSocket socket;
    socket.setTimeout(500);
    ASSERT_TRUE(socket.setRemote(device(), kDevicePortText));
    const Endpoint asked = socket.remote();
    const auto read = encodeShortRequest(kCmdReadStartup);
    ASSERT_EQ(4, socket.send(read.data(), read.size()));
    std::uint8_t reply[kNetDatagramSize];
    EXPECT_EQ(-1, receiveFromDevice(socket, asked.address, reply, kStartupDatagramSize));
    EXPECT_EQ(asked, socket.remote());

    const auto reboot = encodeShortRequest(kCmdReboot);
    ASSERT_EQ(4, socket.send(reboot.data(), reboot.size()));
    ASSERT_EQ(4, receiveFromDevice(socket, asked.address, reply, kAckSize));
    EXPECT_EQ((Header{kCmdReboot, 0}), getHeader(reply));
    EXPECT_EQ(2u, sim.countLog("recv " + device() + " from"));
    EXPECT_EQ(0u, sim.countLog("recv " + foreign() + " from")) << sim.log();
}

// A reply from another port of the same address is accepted, and the socket's remote port follows
// it. The next request goes to that port, as the simulator's to-port log line shows.
TEST(OtherPortReplies, AreFollowedByLaterSends) {
    SimProcess sim({"other-port=5"});
    UdpSocket socket;
    socket.setTimeout(500);
    ASSERT_TRUE(socket.setRemote(sim.address(), kDevicePortText));
    const std::uint32_t device = socket.remote().address;
    const auto read5 = encodeShortRequest(kCmdReadStartup);
    ASSERT_EQ(4, socket.send(read5.data(), read5.size()));
    std::uint8_t reply[kNetDatagramSize];
    ASSERT_EQ(18, receiveFromDevice(socket, device, reply, kStartupDatagramSize));
    const std::uint16_t otherPort = socket.remote().port;
    EXPECT_NE(kDevicePort, otherPort);

    // The device hears on that port too, and answers as itself.
    const auto read7 = encodeShortRequest(kCmdReadNetwork);
    ASSERT_EQ(4, socket.send(read7.data(), read7.size()));
    EXPECT_EQ(46, receiveFromDevice(socket, device, reply, kNetDatagramSize));
    EXPECT_TRUE(sim.waitForLog("len=4 cmd=7 seq=0 to-port=" + std::to_string(otherPort)))
        << sim.log();
}

// hold=5 keeps back the startup reply until the device's next reply. The 6 ack therefore arrives
// first and the held 18-byte reply after it, which shows replies arriving out of order.
TEST(HeldReplies, GoOutAfterTheDevicesNextReply) {
    SimProcess sim({"hold=5"});
    UdpSocket socket;
    socket.setTimeout(200);
    ASSERT_TRUE(socket.setRemote(sim.address(), kDevicePortText));
    std::uint8_t reply[kNetDatagramSize];
    const auto read5 = encodeShortRequest(kCmdReadStartup);
    ASSERT_EQ(4, socket.send(read5.data(), read5.size()));
    // A plain receive is used here, with no address filter, so any datagram would count.
    EXPECT_EQ(-1, socket.receive(reply, sizeof reply));

    const auto write6 = encodeStartupWrite(kWrittenConfig);
    ASSERT_EQ(18, socket.send(write6.data(), write6.size()));
    ASSERT_EQ(4, socket.receive(reply, sizeof reply));
    EXPECT_EQ((Header{kCmdWriteStartup, 0}), getHeader(reply));
    ASSERT_EQ(18, socket.receive(reply, sizeof reply));
    EXPECT_EQ((Header{kCmdReadStartup, 0}), getHeader(reply));
}

// One probe row: the switches, the lengths of every datagram that arrives, and how many of them
// acceptReply takes as announces.
struct ProbeCase {
    const char* name;
    const char* switches;
    std::vector<int> lengths; // of the datagrams that arrive
    int announces;            // how many of them pass the discovery rule
};

// Names the row in test listings.
void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

class ProbeAnswers : public ::testing::TestWithParam<ProbeCase> {};

// Sends one probe and collects datagrams until a 200 ms silence. The 64-byte buffer is larger than
// any row's length, so each datagram's length is recorded as sent.
TEST_P(ProbeAnswers, AsConfigured) {
    const ProbeCase& c = GetParam();
    SimProcess sim({c.switches});
    UdpSocket socket;
    socket.setTimeout(200);
    ASSERT_TRUE(socket.setRemote(sim.address(), kDevicePortText));
    const auto probe = encodeProbe();
    ASSERT_EQ(6, socket.send(probe.data(), probe.size()));
    std::vector<int> lengths;
    int announces = 0;
    for (;;) {
        std::uint8_t reply[64];
        const int n = socket.receive(reply, sizeof reply);
        if (n < 0)
            break;
        lengths.push_back(n);
        announces += acceptReply(kCmdDiscovery, reply, n) ? 1 : 0;
    }
    EXPECT_EQ(c.lengths, lengths);
    EXPECT_EQ(c.announces, announces);
}

// Only 22-byte answers pass, whatever their header holds. twice=0 gives two passing datagrams and
// silent=0 gives none.
INSTANTIATE_TEST_SUITE_P(
    Table, ProbeAnswers,
    ::testing::Values(ProbeCase{"Once", "", {22}, 1}, ProbeCase{"Twice", "twice=0", {22, 22}, 2},
                      ProbeCase{"Silent", "silent=0", {}, 0},
                      ProbeCase{"TwentyOneBytes", "length=0:21", {21}, 0},
                      ProbeCase{"TwentyThreeBytes", "length=0:23", {23}, 0},
                      ProbeCase{"AnyHeader", "command=0:0x1234,sequence=0:7", {22}, 1}),
    [](const auto& info) { return std::string(info.param.name); });
