/*
 * Wraps one IPv4 UDP socket over Winsock or POSIX sockets. The OS socket opens lazily at the first
 * setRemote. The time-out and broadcast settings live in fields, and applyOptions pushes them to
 * the OS both at opening and at each later change. remote_ serves as the send destination and as
 * the last sender, because every receive overwrites it. The destructor closes the handle only if
 * one was opened.
 */
#include "udp_socket.h"

#include "socket_address.h"

#include <algorithm>
#include <array>
#include <vector>

#ifdef _WIN32
// winsock2.h first: the other Winsock headers build on it.
#include <winsock2.h>

#include <mswsock.h>
#include <ws2tcpip.h>
#ifndef SIO_UDP_CONNRESET
// Defined here for Windows headers that lack this control code, so the call in open() still
// compiles.
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif
#else
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace zelk {

namespace {

#ifdef _WIN32
// Winsock must be started once per process before any socket call.
struct WinsockSession {
    WinsockSession() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockSession() { WSACleanup(); }
};
void ensureWinsock() {
    // The function-local static runs WSAStartup exactly once, at the first call from any thread,
    // and its destructor runs WSACleanup at process exit.
    static WinsockSession session;
}
// INVALID_SOCKET is all ones, the same value as the default handle_ of -1 cast to Handle, so
// isOpen reads a never-opened socket as closed.
constexpr std::uintptr_t kInvalid = INVALID_SOCKET;
#else
void ensureWinsock() {}
constexpr int kInvalid = -1;
#endif

} // namespace

UdpSocket::~UdpSocket() {
    if (!isOpen())
        return;
#ifdef _WIN32
    closesocket(static_cast<SOCKET>(handle_));
#else
    ::close(handle_);
#endif
}

bool UdpSocket::isOpen() const {
    return handle_ != static_cast<Handle>(kInvalid);
}

void UdpSocket::setTimeout(int milliseconds) {
    timeoutMs_ = milliseconds;
    if (isOpen())
        applyOptions();
}

void UdpSocket::enableBroadcast() {
    broadcast_ = true;
    if (isOpen())
        applyOptions();
}

bool UdpSocket::open() {
    ensureWinsock();
#ifdef _WIN32
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return false;
    handle_ = static_cast<Handle>(s);
    // Windows would end the next receive at once with WSAECONNRESET after an ICMP
    // port-unreachable for an earlier send; a receive must wait its time-out instead.
    BOOL reportReset = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &reportReset, sizeof reportReset, nullptr, 0, &returned, nullptr,
             nullptr);
#else
    // SOCK_CLOEXEC keeps the socket from being inherited by programs started with exec.
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (s < 0)
        return false;
    handle_ = s;
#endif
    // Applies the time-out and broadcast choices made before the socket existed.
    applyOptions();
    return true;
}

void UdpSocket::applyOptions() {
#ifdef _WIN32
    DWORD ms = static_cast<DWORD>(timeoutMs_);
    setsockopt(static_cast<SOCKET>(handle_), SOL_SOCKET, SO_RCVTIMEO,
               reinterpret_cast<const char*>(&ms), sizeof ms);
    setsockopt(static_cast<SOCKET>(handle_), SOL_SOCKET, SO_SNDTIMEO,
               reinterpret_cast<const char*>(&ms), sizeof ms);
    BOOL on = broadcast_ ? TRUE : FALSE;
    setsockopt(static_cast<SOCKET>(handle_), SOL_SOCKET, SO_BROADCAST,
               reinterpret_cast<const char*>(&on), sizeof on);
#else
    timeval tv{};
    // Example: 1500 ms becomes tv_sec 1 and tv_usec 500000. A time-out of 0 gives a zero timeval,
    // which the OS treats as no time-out at all.
    tv.tv_sec = timeoutMs_ / 1000;
    tv.tv_usec = (timeoutMs_ % 1000) * 1000;
    setsockopt(handle_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(handle_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int on = broadcast_ ? 1 : 0;
    setsockopt(handle_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
#endif
}

bool UdpSocket::setRemote(const std::string& ip, const std::string& port) {
    if (!isOpen() && !open())
        return false;
    Endpoint e;
    if (!parseEndpoint(ip, port, e))
        return false;
    remote_ = e;
    return true;
}

int UdpSocket::send(const void* data, std::size_t length) {
    // An address of 0 is refused, so a socket with no destination set sends nothing and returns
    // -1.
    if (!isOpen() || remote_.address == 0)
        return -1;
    const sockaddr_in to = toSockaddr(remote_);
#ifdef _WIN32
    int n =
        ::sendto(static_cast<SOCKET>(handle_), static_cast<const char*>(data),
                 static_cast<int>(length), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return n == SOCKET_ERROR ? -1 : n;
#else
    ssize_t n;
    do {
        // MSG_NOSIGNAL makes a failed send return an error instead of raising a signal. A send
        // interrupted by a signal is simply retried.
        n = ::sendto(handle_, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
#endif
}

int UdpSocket::receive(void* buffer, std::size_t capacity) {
    if (!isOpen())
        return -1;
    // One byte more than the caller's capacity tells a longer datagram apart from one
    // that fits exactly; Winsock reports such a datagram as WSAEMSGSIZE instead.
    std::array<char, 1024> small;
    std::vector<char> large;
    char* scratchData = small.data();
    // Example: with capacity 512 the scratch size is 513, and the 1024-byte stack array is used.
    // With capacity 1024 the scratch size is 1025, so a heap vector takes over.
    std::size_t scratchSize = capacity + 1;
    if (scratchSize > small.size()) {
        large.resize(scratchSize);
        scratchData = large.data();
    }
    sockaddr_in from{};
#ifdef _WIN32
    int fromLength = sizeof from;
    int n = ::recvfrom(static_cast<SOCKET>(handle_), scratchData, static_cast<int>(scratchSize), 0,
                       reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n == SOCKET_ERROR) {
        if (WSAGetLastError() == WSAEMSGSIZE) {
            // An oversized datagram still names its sender, the same as on the POSIX path below.
            remote_ = fromSockaddr(from);
        }
        return -1;
    }
#else
    socklen_t fromLength = sizeof from;
    ssize_t n;
    do {
        n = ::recvfrom(handle_, scratchData, scratchSize, 0, reinterpret_cast<sockaddr*>(&from),
                       &fromLength);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return -1;
#endif
    // The sender is recorded before the length check, so even a rejected datagram changes remote_
    // and therefore the destination of the next send.
    remote_ = fromSockaddr(from);
    // Example: with capacity 100, a 101-byte datagram gives n = 101, which is over 100. It is
    // dropped whole, and the caller's buffer is left untouched.
    if (static_cast<std::size_t>(n) > capacity)
        return -1;
    std::copy(scratchData, scratchData + n, static_cast<char*>(buffer));
    return static_cast<int>(n);
}

std::uint16_t UdpSocket::localPort() const {
    if (!isOpen())
        return 0;
    sockaddr_in local{};
#ifdef _WIN32
    int length = sizeof local;
    if (getsockname(static_cast<SOCKET>(handle_), reinterpret_cast<sockaddr*>(&local), &length) !=
        0)
        return 0;
#else
    socklen_t length = sizeof local;
    if (getsockname(handle_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
#endif
    // Stays 0 until the OS binds a port, which happens at the first send.
    return ntohs(local.sin_port);
}

} // namespace zelk
