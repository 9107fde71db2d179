// An IPv4 address and port as the link keeps them, and the parse of their texts.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// An IPv4 address and port, host byte order.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
    std::string addressText() const;
};

// Parses a dotted IPv4 text ("192.168.1.37") as parseDottedIPv4 reads it; false when it is
// not one, or when the port is not a decimal number up to 65535.
bool parseEndpoint(const std::string& ip, const std::string& port, Endpoint& out);

} // namespace zelk
