/*
 * Implements the loopback peer: the constructor opens a UDP socket, binds it to the given address
 * on port 0, reads back the port the system chose and sets a 2 s receive time-out. A failure at
 * any step returns early and leaves port_ at 0, which ok() reports. receive stores each datagram's
 * sender in from_ and reply sends to that stored address, so reply needs a receive before it;
 * sendTo always aims at 127.0.0.1.
 */
#include "winsock_peer.h"

namespace zelk::test {

WinsockPeer::WinsockPeer(const char* address) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket_ == INVALID_SOCKET)
        return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (inet_pton(AF_INET, address, &a.sin_addr) != 1)
        return;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return;
    // In and out: the size of the address buffer going in, the size written coming back.
    int length = sizeof a;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return;
    port_ = ntohs(a.sin_port);
    const DWORD timeoutMs = 2000;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
               sizeof timeoutMs);
}

WinsockPeer::~WinsockPeer() {
    if (socket_ != INVALID_SOCKET)
        closesocket(socket_);
}

std::vector<std::uint8_t> WinsockPeer::receive() {
    std::vector<std::uint8_t> buffer(2048);
    int length = sizeof from_;
    const int n =
        ::recvfrom(socket_, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()),
                   0, reinterpret_cast<sockaddr*>(&from_), &length);
    // An error or time-out gives an empty vector, not an exception.
    buffer.resize(n == SOCKET_ERROR ? 0 : static_cast<std::size_t>(n));
    return buffer;
}

void WinsockPeer::reply(std::size_t length, std::uint8_t fill) {
    const std::vector<char> data(length, static_cast<char>(fill));
    ::sendto(socket_, data.data(), static_cast<int>(data.size()), 0,
             reinterpret_cast<const sockaddr*>(&from_), sizeof from_);
}

void WinsockPeer::sendTo(std::uint16_t port, std::size_t length, std::uint8_t fill) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    const std::vector<char> data(length, static_cast<char>(fill));
    ::sendto(socket_, data.data(), static_cast<int>(data.size()), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

} // namespace zelk::test
