#include "local_addresses.h"

#ifdef _WIN32
#include <cstddef>
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace zelk {

#ifdef _WIN32

namespace {
// Room for 13 entries; a system with more addresses makes the query fail.
constexpr DWORD kInterfaceListBytes = 1024;
// Each entry is 76 bytes, its interface address the socket address at byte 4.
static_assert(sizeof(INTERFACE_INFO) == 76);
static_assert(offsetof(INTERFACE_INFO, iiAddress) == 4);
} // namespace

std::vector<std::string> localIPv4Addresses() {
    std::vector<std::string> addresses;
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0)
        return addresses;
    // The query needs some socket; this one serves only to ask.
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s != INVALID_SOCKET) {
        INTERFACE_INFO list[kInterfaceListBytes / sizeof(INTERFACE_INFO) + 1];
        DWORD returned = 0;
        if (WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, list, kInterfaceListBytes, &returned,
                     nullptr, nullptr) == 0) {
            const DWORD count = returned / sizeof(INTERFACE_INFO);
            for (DWORD i = 0; i < count; ++i)
                addresses.emplace_back(inet_ntoa(list[i].iiAddress.AddressIn.sin_addr));
        }
        closesocket(s);
    }
    WSACleanup();
    return addresses;
}

#else

std::vector<std::string> localIPv4Addresses() {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            addresses.emplace_back(text);
    }
    freeifaddrs(list);
    return addresses;
}

#endif

} // namespace zelk
