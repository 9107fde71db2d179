// A bare UDP socket bound to a chosen address, for tests that script a device's datagrams
// one by one (answers from other addresses and ports, exact counts of wrong replies).
#pragma once

#include "udp_socket.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk::test {

struct Datagram {
    std::vector<std::uint8_t> bytes;
    Endpoint from;
};

class PlainPeer {
  public:
    // Binds ip:port (port 0: any free port). Throws std::runtime_error when it cannot.
    PlainPeer(const std::string& ip, std::uint16_t port);
    ~PlainPeer();
    PlainPeer(const PlainPeer&) = delete;
    PlainPeer& operator=(const PlainPeer&) = delete;

    Endpoint local() const { return local_; }
    // One datagram, or nothing within the time limit.
    std::optional<Datagram> receive(int timeoutMs);
    void sendTo(const std::vector<std::uint8_t>& bytes, const Endpoint& to);

  private:
    int fd_ = -1;
    Endpoint local_;
};

} // namespace zelk::test
