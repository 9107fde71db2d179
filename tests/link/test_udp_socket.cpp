// The contract of UdpSocket that the exchanges rely on, on loopback. One file for both
// builds: the Linux suite and the Windows one run under Wine (Winsock differs in how it
// reports longer datagrams and an earlier port-unreachable).
#include "udp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "winsock_peer.h"
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

using zelk::UdpSocket;

namespace {

#ifdef _WIN32
using Peer = zelk::test::WinsockPeer;
#else
// A bound loopback socket that plays the device's side, with the Windows peer's interface.
class Peer {
  public:
    explicit Peer(const char* address = "127.0.0.1") : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr(address);
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
            sockaddr_in bound{};
            socklen_t len = sizeof bound;
            if (getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &len) == 0)
                port_ = ntohs(bound.sin_port);
        }
        timeval tv{2, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Peer() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool ok() const { return fd_ >= 0 && port_ != 0; }
    std::uint16_t port() const { return port_; }
    std::string portText() const { return std::to_string(port_); }

    // One datagram (empty after 2 s without one); its sender becomes the reply address.
    std::vector<std::uint8_t> receive() {
        std::vector<std::uint8_t> buf(2048);
        socklen_t len = sizeof from_;
        const ssize_t n =
            ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from_), &len);
        buf.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return buf;
    }
    // length bytes of fill to the last sender.
    void reply(std::size_t length, std::uint8_t fill = 0x5A) {
        const std::vector<std::uint8_t> data(length, fill);
        ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&from_),
                 sizeof from_);
    }
    // length bytes of fill to 127.0.0.1:port.
    void sendTo(std::uint16_t port, std::size_t length, std::uint8_t fill = 0x33) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = inet_addr("127.0.0.1");
        to.sin_port = htons(port);
        const std::vector<std::uint8_t> data(length, fill);
        ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    sockaddr_in from_{};
};
#endif

long long millisecondsOf(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// A loopback port that nobody listens on: bound once, then freed.
std::uint16_t closedPort() {
    Peer gone;
    return gone.port();
}

// A socket whose remote is the peer, after one datagram to it (the OS gives the local
// port at the first send).
void connectTo(UdpSocket& s, Peer& peer, int timeoutMs = 1000) {
    s.setTimeout(timeoutMs);
    ASSERT_TRUE(s.setRemote("127.0.0.1", peer.portText()));
    const std::uint8_t ping[1] = {1};
    ASSERT_EQ(1, s.send(ping, 1));
    ASSERT_EQ(1u, peer.receive().size());
}

} // namespace

TEST(UdpSocket, NoOsSocketUntilTheFirstRemoteAddress) {
    UdpSocket s;
    s.setTimeout(100);
    EXPECT_FALSE(s.isOpen());
    std::uint8_t buf[4];
    EXPECT_EQ(-1, s.send(buf, 4));
    EXPECT_EQ(-1, s.receive(buf, 4));
    ASSERT_TRUE(s.setRemote("127.0.0.1", "2312"));
    EXPECT_TRUE(s.isOpen());
}

TEST(UdpSocket, RefusesAddressesThatAreNotDottedIPv4) {
    UdpSocket s;
    for (const char* bad :
         {"", "localhost", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", "-1.2.3.4", "127.0.0.02"})
        EXPECT_FALSE(s.setRemote(bad, "2312")) << bad;
    EXPECT_FALSE(s.setRemote("127.0.0.1", "70000"));
}

TEST(UdpSocket, ExactReplyGivesItsLengthAndTheSenderBecomesTheRemote) {
    Peer peer;
    ASSERT_TRUE(peer.ok());
    UdpSocket s;
    connectTo(s, peer);
    peer.reply(4);
    std::uint8_t buf[4] = {};
    EXPECT_EQ(4, s.receive(buf, sizeof buf));
    EXPECT_EQ(0x5A, buf[3]);
    EXPECT_EQ("127.0.0.1", s.senderAddress());
    EXPECT_EQ(peer.port(), s.remote().port);
}

struct LengthCase {
    std::size_t sent;
    int expected;
};

class DatagramLength : public ::testing::TestWithParam<LengthCase> {};

// Longer than the buffer: one byte more is told apart by the scratch byte; anything longer
// comes back from Winsock as WSAEMSGSIZE. Either way -1, never a cut datagram.
TEST_P(DatagramLength, LongerGivesMinusOneShorterComesAsItIs) {
    Peer device;
    Peer other;
    ASSERT_TRUE(device.ok() && other.ok());
    UdpSocket s;
    connectTo(s, device);
    other.sendTo(s.localPort(), GetParam().sent);
    std::uint8_t buf[4] = {};
    EXPECT_EQ(GetParam().expected, s.receive(buf, sizeof buf));
    // Every datagram received, the longer ones included, names its sender.
    EXPECT_EQ(other.port(), s.remote().port);
}

INSTANTIATE_TEST_SUITE_P(Lengths, DatagramLength,
                         ::testing::Values(LengthCase{3, 3}, LengthCase{4, 4}, LengthCase{5, -1},
                                           LengthCase{100, -1}, LengthCase{518, -1},
                                           LengthCase{2000, -1}));

TEST(UdpSocket, DatagramAfterALongerOneIsStillReceived) {
    Peer peer;
    ASSERT_TRUE(peer.ok());
    UdpSocket s;
    connectTo(s, peer);
    peer.reply(600);
    peer.reply(4, 0x11);
    std::uint8_t buf[4] = {};
    EXPECT_EQ(-1, s.receive(buf, sizeof buf));
    EXPECT_EQ(4, s.receive(buf, sizeof buf));
    EXPECT_EQ(0x11, buf[0]);
}

TEST(UdpSocket, TimeOutGivesMinusOneAfterItsTime) {
    Peer peer;
    ASSERT_TRUE(peer.ok());
    UdpSocket s;
    connectTo(s, peer, 300);
    std::uint8_t buf[4];
    int n = 0;
    const auto ms = millisecondsOf([&] { n = s.receive(buf, sizeof buf); });
    EXPECT_EQ(-1, n);
    EXPECT_GE(ms, 250);
    EXPECT_LT(ms, 2000);
}

TEST(UdpSocket, LaterTimeOutBeforeOpeningWins) {
    Peer peer;
    ASSERT_TRUE(peer.ok());
    UdpSocket s;
    s.setTimeout(5000);
    connectTo(s, peer, 200);
    std::uint8_t buf[4];
    const auto ms = millisecondsOf([&] { EXPECT_EQ(-1, s.receive(buf, sizeof buf)); });
    EXPECT_LT(ms, 2000);
}

// Windows reports the ICMP port-unreachable of an earlier send as WSAECONNRESET on the
// next receive. A device that is not there must cost the whole time-out of every
// attempt, not end them at once.
TEST(UdpSocket, UnreachablePortDoesNotCutTheWaitShort) {
    UdpSocket s;
    s.setTimeout(300);
    ASSERT_TRUE(s.setRemote("127.0.0.1", std::to_string(closedPort())));
    const std::uint8_t request[4] = {0, 1, 0, 0};
    ASSERT_EQ(4, s.send(request, sizeof request));
    std::uint8_t buf[4];
    for (int attempt = 0; attempt < 2; ++attempt) {
        int n = 0;
        const auto ms = millisecondsOf([&] { n = s.receive(buf, sizeof buf); });
        EXPECT_EQ(-1, n);
        EXPECT_GE(ms, 250) << "attempt " << attempt;
    }
}

TEST(UdpSocket, ReplyAfterAnUnreachablePortIsReceived) {
    Peer peer;
    ASSERT_TRUE(peer.ok());
    UdpSocket s;
    s.setTimeout(1000);
    ASSERT_TRUE(s.setRemote("127.0.0.1", std::to_string(closedPort())));
    const std::uint8_t request[4] = {0, 1, 0, 0};
    ASSERT_EQ(4, s.send(request, sizeof request));
    ASSERT_TRUE(s.setRemote("127.0.0.1", peer.portText()));
    ASSERT_EQ(4, s.send(request, sizeof request));
    ASSERT_EQ(4u, peer.receive().size());
    peer.reply(4);
    std::uint8_t buf[4];
    EXPECT_EQ(4, s.receive(buf, sizeof buf));
}

TEST(UdpSocket, ReceivesFromAnySenderAndFollowsIt) {
    Peer device;
    Peer other;
    ASSERT_TRUE(device.ok() && other.ok());
    UdpSocket s;
    connectTo(s, device);
    other.sendTo(s.localPort(), 4);
    std::uint8_t buf[4];
    ASSERT_EQ(4, s.receive(buf, sizeof buf));
    EXPECT_EQ(other.port(), s.remote().port);
    const std::uint8_t ping[1] = {1};
    ASSERT_EQ(1, s.send(ping, 1)); // the next send goes to the last sender
    EXPECT_EQ(1u, other.receive().size());
}

TEST(UdpSocket, BroadcastOnlyWhenEnabledEvenBeforeOpening) {
    // 127.255.255.255 is the loopback network's broadcast address: it never leaves the host.
    Peer peer;
    ASSERT_TRUE(peer.ok());
    const std::uint8_t probe[6] = {0, 0, 0, 0, 0x68, 0x34};
    UdpSocket plain;
    ASSERT_TRUE(plain.setRemote("127.255.255.255", peer.portText()));
    EXPECT_EQ(-1, plain.send(probe, sizeof probe));

    UdpSocket broadcast;
    broadcast.enableBroadcast();
    ASSERT_TRUE(broadcast.setRemote("127.255.255.255", peer.portText()));
    EXPECT_EQ(6, broadcast.send(probe, sizeof probe));
}
