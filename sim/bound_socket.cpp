#include "bound_socket.h"

#include "device_config.h"
#include "socket_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace zelk::sim {

BoundSocket::BoundSocket(std::uint32_t address, std::uint16_t port, bool reuseAddress) {
    const std::string where = addressText(address) + ":" + std::to_string(port);
    // Blocking, so that a lone device can wait in its receive; every other receive and send
    // says MSG_DONTWAIT.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd_ < 0)
        throw std::runtime_error("cannot open a socket for " + where + ": " + std::strerror(errno));
    int on = 1;
    if (reuseAddress)
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in a = toSockaddr({address, port});
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        const int error = errno;
        ::close(fd_);
        throw std::runtime_error("cannot bind " + where + ": " + std::strerror(error));
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
    local_ = {address, ntohs(bound.sin_port)};
}

BoundSocket::~BoundSocket() {
    ::close(fd_);
}

void BoundSocket::shutDown() {
    // On a UDP socket without a peer the call answers ENOTCONN, but it still marks the socket
    // shut for reading and wakes whoever waits on it: receives then return 0 at once.
    ::shutdown(fd_, SHUT_RD);
}

int BoundSocket::receive(std::uint8_t* buffer, std::size_t capacity, Endpoint& from, bool wait) {
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    ssize_t n;
    do {
        n = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC | (wait ? 0 : MSG_DONTWAIT),
                       reinterpret_cast<sockaddr*>(&sender), &length);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return -1;
    from = fromSockaddr(sender);
    return static_cast<int>(n);
}

bool BoundSocket::send(const std::uint8_t* data, std::size_t length, const Endpoint& to) {
    const sockaddr_in a = toSockaddr(to);
    ssize_t n;
    do {
        n = ::sendto(fd_, data, length, MSG_NOSIGNAL | MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&a), sizeof a);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(length);
}

} // namespace zelk::sim
