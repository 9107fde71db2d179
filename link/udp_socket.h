// A small IPv4 UDP socket for the device exchanges. It never throws: failures show
// only as the return values of send and receive.
#pragma once

#include "endpoint.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk {

class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Receive and send time-out in milliseconds. Before the socket is open the value is
    // kept and applied when it opens; the last value given wins.
    void setTimeout(int milliseconds);
    // Allows sends to broadcast addresses; same rule as the time-out before opening.
    void enableBroadcast();

    // Opens the OS socket at its first call, then makes ip:port the destination of later
    // sends. Receives still take datagrams from any sender. False when the address text is
    // not a dotted IPv4 address or the socket cannot be opened.
    bool setRemote(const std::string& ip, const std::string& port);
    void setRemote(const Endpoint& remote) { remote_ = remote; }
    Endpoint remote() const { return remote_; }

    // Sends one datagram to the remote address; the count sent, or -1.
    int send(const void* data, std::size_t length);

    // Waits at most the time-out for one datagram from any sender. Returns its length when
    // it fits into capacity; -1 on time-out, on any error, and when the datagram is longer
    // than capacity (a datagram is never cut). The sender becomes the remote address.
    int receive(void* buffer, std::size_t capacity);

    // The dotted text of the remote address: after a receive, of the last sender.
    std::string senderAddress() const { return remote_.addressText(); }

    // The local port the OS gave the socket (0 while not open or not yet sent).
    std::uint16_t localPort() const;
    bool isOpen() const;

  private:
    bool open();
    void applyOptions();

#ifdef _WIN32
    using Handle = std::uintptr_t;
#else
    using Handle = int;
#endif
    Handle handle_ = static_cast<Handle>(-1);
    int timeoutMs_ = 0;
    bool broadcast_ = false;
    Endpoint remote_;
};

} // namespace zelk
