// zelk-sim as a program: what any UDP client gets from it, its options, its exit codes.
#include "exchange.h"
#include "protocol.h"
#include "sim_process.h"
#include "udp_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zelk;
using namespace zelk::proto;
using zelk::test::runSim;
using zelk::test::SimProcess;

namespace {

// A plain POSIX client, to show that the simulator needs nothing of the project's socket.
class PlainClient {
  public:
    // SO_RCVTIMEO of 300 ms makes recvfrom return -1 instead of blocking when nothing arrives.
    PlainClient() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        timeval tv{0, 300000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~PlainClient() { ::close(fd_); }
    PlainClient(const PlainClient&) = delete;
    PlainClient& operator=(const PlainClient&) = delete;

    // Sends to kDevicePort on the given IPv4 address. A failed ASSERT returns only from this
    // helper, while the test records the failure and goes on.
    void send(const std::string& address, const std::vector<std::uint8_t>& data) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kDevicePort);
        ASSERT_EQ(1, inet_pton(AF_INET, address.c_str(), &to.sin_addr));
        ASSERT_EQ(static_cast<ssize_t>(data.size()),
                  ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                           sizeof to));
    }
    // One datagram, or an empty one after the time-out; the sender in from.
    std::vector<std::uint8_t> receive(std::string& from) {
        std::vector<std::uint8_t> buffer(2048);
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&sender), &length);
        buffer.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text);
        from = std::string(text) + ":" + std::to_string(ntohs(sender.sin_port));
        return buffer;
    }

  private:
    int fd_;
};

std::vector<std::uint8_t> probe() {
    const auto p = encodeProbe();
    return {p.begin(), p.end()};
}

// Copies the datagram into zero-filled AnnounceBytes for decodeAnnounce.
Announce announceOf(const std::vector<std::uint8_t>& datagram) {
    AnnounceBytes bytes{};
    std::copy(datagram.begin(), datagram.end(), bytes.begin());
    return decodeAnnounce(bytes);
}

} // namespace

TEST(SimProgram, AnswersTheProbeWithAnAnnounceFromItsPort) {
    SimProcess sim;
    PlainClient client;
    client.send(sim.address(), probe());
    std::string from;
    const auto reply = client.receive(from);
    ASSERT_EQ(kAnnounceSize, reply.size());
    EXPECT_TRUE(isAnnounce(reply.data(), static_cast<int>(reply.size())));
    EXPECT_EQ(sim.address() + ":2312", from);
    const Announce a = announceOf(reply);
    EXPECT_EQ(105, a.libVersion);
    EXPECT_EQ(1048576u, a.flashSize);
    // The default MAC is made from the address.
    in_addr ip{};
    inet_pton(AF_INET, sim.address().c_str(), &ip);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&ip.s_addr);
    EXPECT_EQ((Mac{0x02, 0x5A, b[0], b[1], b[2], b[3]}), a.mac);
    EXPECT_TRUE(sim.waitForLog("recv " + sim.address() + " from "));
    // The simulator logs exactly one 6-byte datagram with command 0 and sequence 0.
    EXPECT_EQ(1u, sim.countLog("len=6 cmd=0 seq=0"));
}

TEST(SimProgram, AnnouncesTheConfiguredProperties) {
    // The first device sets every announce field, including the largest 32-bit value for fs. The
    // second keeps the defaults, so its MAC must differ.
    SimProcess sim({"mac=0A:1B:2C:3D:4E:5F,version=0,flash=0x20000,fs=4294967295", ""});
    PlainClient client;
    std::string from;
    client.send(sim.address(0), probe());
    const Announce first = announceOf(client.receive(from));
    EXPECT_EQ((Announce{{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}, 0, 0x20000, 0xFFFFFFFF}), first);
    client.send(sim.address(1), probe());
    const auto second = client.receive(from);
    ASSERT_EQ(kAnnounceSize, second.size());
    EXPECT_EQ(sim.address(1) + ":2312", from);
    EXPECT_NE(first.mac, announceOf(second).mac);
}

// A probe-sized datagram with the wrong magic gets no answer. Unknown command 3 gets the error
// header, command 0x50 and sequence 0, each stored high byte first. A 2-byte datagram is logged
// without a header, so all three datagrams count as receives.
TEST(SimProgram, IgnoresSixBytesThatAreNotTheProbeAndRefusesUnknownCommands) {
    SimProcess sim;
    PlainClient client;
    std::string from;
    client.send(sim.address(), {0, 0, 0, 0, 0x34, 0x68}); // magic in the wrong order
    EXPECT_TRUE(client.receive(from).empty());
    client.send(sim.address(), {0, 3, 0, 0});
    EXPECT_EQ((std::vector<std::uint8_t>{0x00, 0x50, 0x00, 0x00}), client.receive(from));
    client.send(sim.address(), {0x12, 0x34}); // too short for a header: logged, not answered
    EXPECT_TRUE(client.receive(from).empty());
    EXPECT_TRUE(sim.waitForLog("len=2 cmd=- seq=-"));
    EXPECT_EQ(3u, sim.countLog("recv " + sim.address()));
}

TEST(SimProgram, KeepsWhatIsWrittenAndUsesTheConfiguredRecord) {
    // The 28 hex digits give the 14 startup bytes, read back one for one. The configured name
    // replaces the default, while DHCP stays off and the built-in MAC stays on.
    SimProcess sim({"name=Pump-House-17,startup=2021101100000000000000000001"});
    std::uint8_t config[kStartupDatagramSize];
    const auto read5 = encodeShortRequest(kCmdReadStartup);
    ASSERT_TRUE(
        exchange(sim.address(), kCmdReadStartup, read5.data(), read5.size(), config).accepted);
    EXPECT_EQ((StartupConfig{0x20, 0x21, 0x10, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}),
              decodeStartup(config));

    NetDatagram net{};
    const auto read7 = encodeShortRequest(kCmdReadNetwork);
    ASSERT_TRUE(
        exchange(sim.address(), kCmdReadNetwork, read7.data(), read7.size(), net.data()).accepted);
    EXPECT_EQ("Pump-House-17", netName(net));
    EXPECT_EQ(0, net[kNetDhcp]);
    EXPECT_TRUE(netBuiltinMac(net));
}

// A second simulator on an address the first already holds ends with code 1, names address:2312 on
// stderr, and never prints "ready".
TEST(SimProgram, ADeviceOnATakenAddressEndsWithExitCodeOne) {
    SimProcess sim;
    const auto run = runSim({"--device", sim.address()});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("cannot bind " + sim.address() + ":2312")) << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("ready"));
}

TEST(SimProgram, StopsCleanlyOnSigterm) {
    // stop sends SIGTERM to a simulator with two devices and expects exit code 0.
    SimProcess sim({"", ""});
    EXPECT_EQ(0, sim.stop());
}

TEST(SimProgram, StopsCleanlyOnSigint) {
    SimProcess sim;
    ASSERT_EQ(0, ::kill(sim.pid(), SIGINT));
    EXPECT_EQ(0, sim.stop()); // the SIGTERM that follows finds it ended already
}

// Help ends with code 0 and names each option and the syntax of several switches.
TEST(SimProgram, HelpDescribesTheSwitches) {
    const auto run = runSim({"--help"});
    EXPECT_EQ(0, run.exitCode);
    for (const char* word : {"--device", "--store", "--log", "silent=CMD", "error-at=K:CODE",
                             "other-port=CMD", "from=CMD:ADDR"})
        EXPECT_NE(std::string::npos, run.out.find(word)) << word;
}

class SimBadOptions : public ::testing::TestWithParam<std::vector<std::string>> {};

// Each bad command line ends with code 2 and a stderr message that starts "zelk-sim: " and points
// to --help, before "ready" is printed.
TEST_P(SimBadOptions, EndWithExitCodeTwoAndSayWhy) {
    const auto run = runSim(GetParam());
    EXPECT_EQ(2, run.exitCode) << run.err;
    EXPECT_EQ(0u, run.err.rfind("zelk-sim: ", 0)) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("--help")) << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("ready"));
}

// Rows cover no arguments, a missing value, an unknown option, and addresses that are invalid or
// are names. They also cover switches with unknown names, missing values, commands they do not
// apply to, and malformed or oversized values. The last rows are a repeated address and store or
// log paths that cannot be created.
INSTANTIATE_TEST_SUITE_P(
    Table, SimBadOptions,
    ::testing::Values(
        std::vector<std::string>{}, std::vector<std::string>{"--device"},
        std::vector<std::string>{"--frob"}, std::vector<std::string>{"--device", "300.1.1.1"},
        std::vector<std::string>{"--device", "localhost"},
        std::vector<std::string>{"--device", "127.0.0.2,silent=3"},
        std::vector<std::string>{"--device", "127.0.0.2,silent=9"},
        std::vector<std::string>{"--device", "127.0.0.2,bogus=1"},
        std::vector<std::string>{"--device", "127.0.0.2,silent"},
        std::vector<std::string>{"--device", "127.0.0.2,mac=0A:1B:2C:3D:4E"},
        std::vector<std::string>{"--device", "127.0.0.2,version=65536"},
        std::vector<std::string>{"--device", "127.0.0.2,name=ABCDEFGHIJKLMNOPQR"},
        std::vector<std::string>{"--device", "127.0.0.2,startup=2021"},
        std::vector<std::string>{"--device", "127.0.0.2,length=5"},
        std::vector<std::string>{"--device", "127.0.0.2,delay=soon"},
        std::vector<std::string>{"--device", "127.0.0.2,from=5:nowhere"},
        std::vector<std::string>{"--device", "127.0.0.2", "--device", "127.0.0.2"},
        std::vector<std::string>{"--device", "127.0.0.2", "--store", "/nonexistent/zelk-store"},
        std::vector<std::string>{"--device", "127.0.0.2", "--log", "/nonexistent/zelk.log"}));
