// zelk-spoofer: a third host for the reliability tests. From port 2312 of its own address
// it sends forged device datagrams (Announce replies, acknowledgements, Error replies,
// settings replies) to every port of a range of the workstation, round after round, and
// counts what reaches it. It runs only inside a network namespace made by a reliability
// test (zrl-...) and stops by itself after a bounded time.
//
//   zelk-spoofer --bind IP --to IP --ports FIRST-LAST [--kinds LIST] [--interval-ms N]
//                [--seconds N]
//
// LIST is a comma-separated choice of announce, ack, error, startup, net, write (all by
// default). It prints "ready" once bound, and when it ends (SIGTERM or the time limit)
// "sent N" and one line "received LEN cmd=C seq=S" per datagram it got.
#include "protocol.h"
#include "udp_socket.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace zelk;
using namespace zelk::proto;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
    stopRequested = 1;
}

constexpr int kLongestRunSeconds = 120;
constexpr std::uint16_t kForgedSequences = 8;

using Datagram = std::vector<std::uint8_t>;

template <std::size_t N> Datagram bytesOf(const std::array<std::uint8_t, N>& a) {
    return Datagram(a.begin(), a.end());
}

// The forged datagrams of one round. Their values differ from every simulated device's.
std::vector<Datagram> forged(const std::set<std::string>& kinds) {
    std::vector<Datagram> all;
    if (kinds.count("announce")) {
        Announce a;
        a.mac = {0x0E, 0x5B, 0xF0, 0x4D, 0x00, 0x01};
        a.libVersion = 999;
        a.flashSize = 666;
        a.fsUsage = 13;
        all.push_back(bytesOf(encodeAnnounce(a)));
    }
    if (kinds.count("ack"))
        for (std::uint16_t command : {kCmdFirmware, kCmdFileSystem})
            for (std::uint16_t seq = 0; seq < kForgedSequences; ++seq)
                all.push_back(bytesOf(encodeAck(command, seq)));
    if (kinds.count("error"))
        for (std::uint16_t code : {0, 1, 2, 3, 4, 5})
            all.push_back(bytesOf(encodeErrorReply(code)));
    if (kinds.count("startup")) {
        StartupConfig pins;
        pins.fill(0x21);
        Datagram d = bytesOf(encodeStartupWrite(pins));
        putHeader(d.data(), {kCmdReadStartup, 0});
        all.push_back(d);
    }
    if (kinds.count("net")) {
        NetDatagram d{};
        putHeader(d.data(), {kCmdReadNetwork, 0});
        setNetAddress(d, kNetIp, {6, 6, 6, 6});
        setNetName(d, "FORGED");
        setNetMac(d, {0x0E, 0x5B, 0xF0, 0x4D, 0x00, 0x02});
        all.push_back(bytesOf(d));
    }
    if (kinds.count("write"))
        for (std::uint16_t command : {kCmdReboot, kCmdWriteStartup, kCmdWriteNetwork})
            all.push_back(bytesOf(encodeAck(command, 0)));
    return all;
}

// Sending from the host's own namespace could reach a real network: it runs only inside a
// namespace that a reliability test made (named zrl-... under /run/netns).
bool inTestNamespace() {
    struct stat self {};
    if (stat("/proc/self/ns/net", &self) != 0)
        return false;
    DIR* dir = opendir("/run/netns");
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat ns {};
        if (name.rfind("zrl-", 0) == 0 && stat(("/run/netns/" + name).c_str(), &ns) == 0 &&
            ns.st_ino == self.st_ino && ns.st_dev == self.st_dev)
            found = true;
    }
    closedir(dir);
    return found;
}

struct Options {
    std::string bind;
    std::string to;
    int firstPort = 0;
    int lastPort = -1;
    std::set<std::string> kinds = {"announce", "ack", "error", "startup", "net", "write"};
    int intervalMs = 20;
    int seconds = 30;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--bind") {
            o.bind = value;
        } else if (key == "--to") {
            o.to = value;
        } else if (key == "--ports") {
            if (std::sscanf(value.c_str(), "%d-%d", &o.firstPort, &o.lastPort) != 2)
                return false;
        } else if (key == "--kinds") {
            o.kinds.clear();
            std::size_t start = 0;
            while (start <= value.size()) {
                const std::size_t comma = value.find(',', start);
                const std::size_t end = comma == std::string::npos ? value.size() : comma;
                o.kinds.insert(value.substr(start, end - start));
                start = end + 1;
            }
        } else if (key == "--interval-ms") {
            o.intervalMs = std::stoi(value);
        } else if (key == "--seconds") {
            o.seconds = std::stoi(value);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !o.bind.empty() && !o.to.empty() && o.firstPort > 0 &&
           o.lastPort >= o.firstPort && o.lastPort < 65536 && o.seconds > 0 &&
           o.seconds <= kLongestRunSeconds && o.intervalMs >= 1;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: zelk-spoofer --bind IP --to IP --ports FIRST-LAST "
                             "[--kinds LIST] [--interval-ms N] [--seconds N<=120]\n");
        return 2;
    }
    if (!inTestNamespace()) {
        std::fprintf(stderr, "zelk-spoofer: runs only inside a network namespace of a test\n");
        return 2;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    Endpoint local;
    Endpoint target;
    if (!parseEndpoint(o.bind, kDevicePortText, local) || !parseEndpoint(o.to, "0", target)) {
        std::fprintf(stderr, "zelk-spoofer: not an IPv4 address\n");
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_port = htons(local.port);
    own.sin_addr.s_addr = htonl(local.address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
        std::perror("zelk-spoofer: bind");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    const std::vector<Datagram> round = forged(o.kinds);
    std::vector<std::string> received;
    long sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
    while (!stopRequested && std::chrono::steady_clock::now() < deadline) {
        for (int port = o.firstPort; port <= o.lastPort; ++port) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<std::uint16_t>(port));
            to.sin_addr.s_addr = htonl(target.address);
            for (const Datagram& d : round)
                if (sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to),
                           sizeof to) == static_cast<ssize_t>(d.size()))
                    ++sent;
        }
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, o.intervalMs) > 0) {
            std::uint8_t buffer[2048];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0)
                break;
            std::string line = "received " + std::to_string(n);
            if (n >= 4)
                line += " cmd=" + std::to_string(getBE16(buffer)) +
                        " seq=" + std::to_string(getBE16(buffer + 2));
            received.push_back(line);
        }
    }
    std::printf("sent %ld\n", sent);
    for (const std::string& line : received)
        std::printf("%s\n", line.c_str());
    close(fd);
    return 0;
}
