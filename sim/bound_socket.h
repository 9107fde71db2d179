// A UDP socket bound to one local address and port, as a device listens.
#pragma once

#include "udp_socket.h"

#include <cstddef>
#include <cstdint>

namespace zelk::sim {

class BoundSocket {
  public:
    // Binds address:port (port 0: one the system chooses). reuseAddress lets a socket on
    // 0.0.0.0 share the port with sockets on single addresses. Throws std::runtime_error
    // naming the address and the reason.
    BoundSocket(std::uint32_t address, std::uint16_t port, bool reuseAddress);
    ~BoundSocket();
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    int fd() const { return fd_; }
    // The bound address and the port actually given.
    Endpoint local() const { return local_; }

    // Takes one datagram: one that is waiting, or with wait the next one to come. Returns its
    // full length, which may exceed capacity (the copy is then cut), or -1 when none could be
    // read. After shutDown a waiting receive ends at once.
    int receive(std::uint8_t* buffer, std::size_t capacity, Endpoint& from, bool wait = false);
    bool send(const std::uint8_t* data, std::size_t length, const Endpoint& to);
    // Ends every receive and wait on this socket, now and later; may be called from another
    // thread.
    void shutDown();

  private:
    int fd_ = -1;
    Endpoint local_;
};

} // namespace zelk::sim
