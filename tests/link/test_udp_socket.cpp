#include "udp_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using zelk::UdpSocket;

namespace {

// A bound loopback peer that plays the device's side.
class Peer {
  public:
    explicit Peer(const char* address = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr(address);
        EXPECT_EQ(0, ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a));
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        timeval tv{2, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Peer() { ::close(fd_); }
    std::string port() const { return std::to_string(port_); }
    std::uint16_t portNumber() const { return port_; }

    // Receives one datagram and remembers where it came from.
    std::vector<std::uint8_t> receive() {
        std::vector<std::uint8_t> buf(2048);
        socklen_t len = sizeof from_;
        ssize_t n =
            ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from_), &len);
        buf.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return buf;
    }
    void reply(std::size_t length) {
        std::vector<std::uint8_t> data(length, 0x5A);
        ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&from_),
                 sizeof from_);
    }
    void sendTo(std::uint16_t port, std::size_t length) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = inet_addr("127.0.0.1");
        to.sin_port = htons(port);
        std::vector<std::uint8_t> data(length, 0x33);
        ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    sockaddr_in from_{};
};

long long millisecondsOf(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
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

TEST(UdpSocket, ExactReplyGivesItsLengthAndSenderBecomesRemote) {
    Peer peer;
    UdpSocket s;
    s.setTimeout(1000);
    ASSERT_TRUE(s.setRemote("127.0.0.1", peer.port()));
    const std::uint8_t request[4] = {0, 1, 0, 0};
    ASSERT_EQ(4, s.send(request, 4));
    ASSERT_EQ(4u, peer.receive().size());
    peer.reply(4);
    std::uint8_t buf[4];
    EXPECT_EQ(4, s.receive(buf, sizeof buf));
    EXPECT_EQ(0x5A, buf[3]);
    EXPECT_EQ("127.0.0.1", s.senderAddress());
    EXPECT_EQ(peer.portNumber(), s.remote().port);
}

TEST(UdpSocket, LongerDatagramGivesMinusOneNeverACutOne) {
    Peer peer;
    UdpSocket s;
    s.setTimeout(1000);
    ASSERT_TRUE(s.setRemote("127.0.0.1", peer.port()));
    const std::uint8_t request[1] = {0};
    s.send(request, 1);
    peer.receive();
    peer.reply(5);
    peer.reply(3);
    std::uint8_t buf[4] = {};
    EXPECT_EQ(-1, s.receive(buf, sizeof buf));
    EXPECT_EQ(3, s.receive(buf, sizeof buf)); // shorter ones are reported as they are
}

TEST(UdpSocket, TimeOutGivesMinusOne) {
    UdpSocket s;
    s.setTimeout(150);
    ASSERT_TRUE(s.setRemote("127.0.0.1", "9"));
    std::uint8_t buf[4];
    int n = 0;
    const auto ms = millisecondsOf([&] { n = s.receive(buf, sizeof buf); });
    EXPECT_EQ(-1, n);
    EXPECT_GE(ms, 120);
    EXPECT_LT(ms, 1000);
}

TEST(UdpSocket, LaterTimeOutBeforeOpeningWins) {
    UdpSocket s;
    s.setTimeout(3000);
    s.setTimeout(100);
    ASSERT_TRUE(s.setRemote("127.0.0.1", "9"));
    std::uint8_t buf[4];
    const auto ms = millisecondsOf([&] { s.receive(buf, sizeof buf); });
    EXPECT_LT(ms, 1500);
}

TEST(UdpSocket, ReceivesFromAnySenderAndFollowsIt) {
    Peer device;
    Peer other;
    UdpSocket s;
    s.setTimeout(1000);
    ASSERT_TRUE(s.setRemote("127.0.0.1", device.port()));
    const std::uint8_t ping[1] = {1};
    s.send(ping, 1);
    device.receive();
    other.sendTo(s.localPort(), 4);
    std::uint8_t buf[4];
    ASSERT_EQ(4, s.receive(buf, sizeof buf));
    EXPECT_EQ(other.portNumber(), s.remote().port);
    s.send(ping, 1); // the next send goes to the last sender
    EXPECT_EQ(1u, other.receive().size());
}

TEST(UdpSocket, BroadcastOnlyWhenEnabledEvenBeforeOpening) {
    // 127.255.255.255 is the loopback network's broadcast address: it never leaves the host.
    Peer peer;
    const std::uint8_t probe[6] = {0, 0, 0, 0, 0x68, 0x34};
    UdpSocket plain;
    ASSERT_TRUE(plain.setRemote("127.255.255.255", peer.port()));
    EXPECT_EQ(-1, plain.send(probe, sizeof probe));

    UdpSocket broadcast;
    broadcast.enableBroadcast();
    ASSERT_TRUE(broadcast.setRemote("127.255.255.255", peer.port()));
    EXPECT_EQ(6, broadcast.send(probe, sizeof probe));
}
