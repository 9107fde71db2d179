// The request/reply exchange: one request sent once, then up to the command's number of
// receives, each judged by the command's acceptance rule.
#pragma once

#include "udp_socket.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk {

// Receives one datagram and takes it only from the device's own address: a datagram from
// any other address counts as a wrong reply (-1) and leaves the socket's remote address as
// it was, so it never redirects later sends. A reply from the device's address but another
// port is followed, as the devices may answer from another port.
int receiveFromDevice(UdpSocket& socket, std::uint32_t deviceAddress, void* buffer,
                      std::size_t capacity);

struct ExchangeResult {
    bool accepted = false;
    int receivesUsed = 0;
};

// Runs one exchange with the device at deviceIp, port 2312, for a command of the table
// (1, 5, 6, 7 or 8). reply must hold the command's expected reply size; on success it holds
// the accepted reply. The socket is created and freed here on every path.
ExchangeResult exchange(const std::string& deviceIp, std::uint16_t command,
                        const std::uint8_t* request, std::size_t requestLength,
                        std::uint8_t* reply);

} // namespace zelk
