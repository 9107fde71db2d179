/*
 * Wraps one IPv4 UDP socket that a test drives by hand. The constructor parses the address, opens
 * and binds the socket, then reads back the bound endpoint, so local() reports the real port when
 * port 0 was asked for. receive waits with poll up to the time limit and takes one datagram with
 * its sender's endpoint, and sendTo sends a whole buffer to a given endpoint. The descriptor
 * belongs to the object until the destructor closes it, which is why copying is deleted.
 */
#include "plain_peer.h"

#include "socket_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace zelk::test {

PlainPeer::PlainPeer(const std::string& ip, std::uint16_t port) {
    Endpoint wanted;
    if (!parseEndpoint(ip, std::to_string(port), wanted))
        throw std::runtime_error("not an address: " + ip);
    // SOCK_CLOEXEC keeps the descriptor out of any program started with exec while the peer is
    // open.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in a = toSockaddr(wanted);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // errno is copied before close, which may overwrite it, so the message gives the bind
        // failure's reason.
        const std::string reason = std::strerror(errno);
        ::close(fd_);
        throw std::runtime_error("cannot bind " + ip + ":" + std::to_string(port) + ": " + reason);
    }
    socklen_t length = sizeof a;
    // Reading the name back is what turns a requested port 0 into the port the system actually
    // chose.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    local_ = fromSockaddr(a);
}

PlainPeer::~PlainPeer() {
    ::close(fd_);
}

std::optional<Datagram> PlainPeer::receive(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    // A time-out (0) and a poll failure (negative) both give no datagram.
    if (::poll(&p, 1, timeoutMs) <= 0)
        return std::nullopt;
    // A datagram longer than 2048 bytes is cut to the buffer's size by recvfrom, and the rest is
    // lost.
    std::uint8_t buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n =
        ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0)
        return std::nullopt;
    return Datagram{{buffer, buffer + n}, fromSockaddr(from)};
}

void PlainPeer::sendTo(const std::vector<std::uint8_t>& bytes, const Endpoint& to) {
    const sockaddr_in a = toSockaddr(to);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

} // namespace zelk::test
