// UdpSocket on Winsock, on loopback: the behaviour the exchanges rely on, as Windows gives it.
#include "udp_socket.h"
#include "winsock_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

using zelk::UdpSocket;
using zelk::test::WinsockPeer;

namespace {

long long millisecondsOf(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// A loopback port that nobody listens on: bound once, then freed.
std::uint16_t closedPort() {
    WinsockPeer gone;
    return gone.port();
}

// A socket whose remote is the peer, after one datagram to it (the OS gives the local
// port at the first send).
void connectTo(UdpSocket& s, WinsockPeer& peer, int timeoutMs = 1000) {
    s.setTimeout(timeoutMs);
    ASSERT_TRUE(s.setRemote("127.0.0.1", peer.portText()));
    const std::uint8_t ping[1] = {1};
    ASSERT_EQ(1, s.send(ping, 1));
    ASSERT_EQ(1u, peer.receive().size());
}

} // namespace

TEST(WinsockSocket, NoOsSocketUntilTheFirstRemoteAddress) {
    UdpSocket s;
    s.setTimeout(100);
    EXPECT_FALSE(s.isOpen());
    std::uint8_t buf[4];
    EXPECT_EQ(-1, s.send(buf, 4));
    EXPECT_EQ(-1, s.receive(buf, 4));
    ASSERT_TRUE(s.setRemote("127.0.0.1", "2312"));
    EXPECT_TRUE(s.isOpen());
}

TEST(WinsockSocket, ExactReplyGivesItsLengthAndTheSenderBecomesTheRemote) {
    WinsockPeer peer;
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
    WinsockPeer device;
    WinsockPeer other;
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

TEST(WinsockSocket, DatagramAfterALongerOneIsStillReceived) {
    WinsockPeer peer;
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

TEST(WinsockSocket, TimeOutGivesMinusOneAfterItsTime) {
    WinsockPeer peer;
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

TEST(WinsockSocket, LaterTimeOutBeforeOpeningWins) {
    WinsockPeer peer;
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
TEST(WinsockSocket, UnreachablePortDoesNotCutTheWaitShort) {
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

TEST(WinsockSocket, ReplyAfterAnUnreachablePortIsReceived) {
    WinsockPeer peer;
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

TEST(WinsockSocket, ReceivesFromAnySenderAndFollowsIt) {
    WinsockPeer device;
    WinsockPeer other;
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

TEST(WinsockSocket, BroadcastOnlyWhenEnabledEvenBeforeOpening) {
    // 127.255.255.255 is the loopback network's broadcast address: it never leaves the host.
    WinsockPeer peer;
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
