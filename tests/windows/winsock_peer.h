// A bound loopback UDP socket that plays the device's side in the Windows socket tests,
// written against Winsock so that it runs where the code under test runs.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

// Winsock started for the lifetime of the object (the library counts starts and ends).
class WinsockSession {
  public:
    WinsockSession() { started_ = WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
    ~WinsockSession() {
        if (started_)
            WSACleanup();
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    bool started() const { return started_; }

  private:
    WSADATA data_{};
    bool started_ = false;
};

class WinsockPeer {
  public:
    // Binds address:0; ok() tells whether that worked.
    explicit WinsockPeer(const char* address = "127.0.0.1");
    ~WinsockPeer();
    WinsockPeer(const WinsockPeer&) = delete;
    WinsockPeer& operator=(const WinsockPeer&) = delete;

    bool ok() const { return socket_ != INVALID_SOCKET && port_ != 0; }
    std::uint16_t port() const { return port_; }
    std::string portText() const { return std::to_string(port_); }

    // One datagram (empty after 2 s without one); its sender becomes the reply address.
    std::vector<std::uint8_t> receive();
    // length bytes of fill to the last sender.
    void reply(std::size_t length, std::uint8_t fill = 0x5A);
    // length bytes of fill to 127.0.0.1:port.
    void sendTo(std::uint16_t port, std::size_t length, std::uint8_t fill = 0x33);

  private:
    WinsockSession session_;
    SOCKET socket_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
    sockaddr_in from_{};
};

} // namespace zelk::test
