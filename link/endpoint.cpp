/*
 * Converts between the packed host-order Endpoint and its texts. parseEndpoint fills out only
 * after both the address and the port text pass their checks.
 */
#include "endpoint.h"

#include "address_text.h"

#include <cstdio>

namespace zelk {

std::string Endpoint::addressText() const {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFFu,
                  (address >> 16) & 0xFFu, (address >> 8) & 0xFFu, address & 0xFFu);
    return text;
}

bool parseEndpoint(const std::string& ip, const std::string& port, Endpoint& out) {
    proto::IPv4 parts{};
    if (parseDottedIPv4(ip, parts) != DottedIPv4Fault::None)
        return false;
    unsigned long portValue = 0;
    // Five digits at most keeps the sum small; "99999" passes here and is rejected by the 65535
    // check.
    if (port.empty() || port.size() > 5)
        return false;
    for (char c : port) {
        if (c < '0' || c > '9')
            return false;
        portValue = portValue * 10 + static_cast<unsigned long>(c - '0');
    }
    if (portValue > 65535)
        return false;
    out.address = (std::uint32_t{parts[0]} << 24) | (std::uint32_t{parts[1]} << 16) |
                  (std::uint32_t{parts[2]} << 8) | parts[3];
    out.port = static_cast<std::uint16_t>(portValue);
    return true;
}

} // namespace zelk
