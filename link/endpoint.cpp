#include "endpoint.h"

#include <cstdio>

namespace zelk {

std::string Endpoint::addressText() const {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFFu,
                  (address >> 16) & 0xFFu, (address >> 8) & 0xFFu, address & 0xFFu);
    return text;
}

bool parseEndpoint(const std::string& ip, const std::string& port, Endpoint& out) {
    unsigned parts[4];
    int consumed = 0;
    if (std::sscanf(ip.c_str(), "%3u.%3u.%3u.%3u%n", &parts[0], &parts[1], &parts[2], &parts[3],
                    &consumed) != 4 ||
        static_cast<std::size_t>(consumed) != ip.size())
        return false;
    for (unsigned p : parts)
        if (p > 255)
            return false;
    for (char c : ip)
        if (c != '.' && (c < '0' || c > '9'))
            return false;
    unsigned long portValue = 0;
    if (port.empty() || port.size() > 5)
        return false;
    for (char c : port) {
        if (c < '0' || c > '9')
            return false;
        portValue = portValue * 10 + static_cast<unsigned long>(c - '0');
    }
    if (portValue > 65535)
        return false;
    out.address = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
    out.port = static_cast<std::uint16_t>(portValue);
    return true;
}

} // namespace zelk
