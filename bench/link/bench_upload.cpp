// Upload throughput: the block upload loop against zelk-sim on loopback, beside bare
// stop-and-wait loops of the same datagrams (a 518-byte block 0, then 516-byte blocks, each
// waiting for its 4-byte acknowledgement) over plain sockets, in the same run. The partners:
// zelk-sim storing the stream and checking only, and a bare acknowledging device in a child
// process and in a thread. Prints each rate and the ratios; the goal is
// engine->zelk-sim / bare socket pair >= 0.9.
#include "block_upload.h"
#include "protocol.h"
#include "sim_process.h"
#include "socket_address.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kSize = 4u * 1024 * 1024;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

// A bare UDP socket: sendto and a blocking recv with a time-out, nothing else.
class BareSocket {
  public:
    BareSocket() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        timeval tv{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~BareSocket() { ::close(fd_); }
    BareSocket(const BareSocket&) = delete;
    BareSocket& operator=(const BareSocket&) = delete;

    // One stop-and-wait pass of the whole stream to `to`; seconds taken, or a negative value
    // when an acknowledgement did not come.
    double upload(const zelk::Endpoint& to, const std::vector<std::uint8_t>& data) {
        const sockaddr_in peer = zelk::toSockaddr(to);
        std::uint8_t datagram[zelk::proto::kMaxDatagram];
        std::uint8_t ack[16];
        const auto start = Clock::now();
        std::size_t offset = 0;
        for (std::uint16_t sequence = 0; offset < data.size(); ++sequence) {
            const std::size_t n = std::min<std::size_t>(512, data.size() - offset);
            const std::optional<std::uint16_t> crc =
                sequence == 0 ? std::optional<std::uint16_t>(0) : std::nullopt;
            const std::size_t length = zelk::proto::encodeBlock(
                datagram, zelk::proto::kCmdFirmware, sequence, crc, data.data() + offset, n);
            ::sendto(fd_, datagram, length, 0, reinterpret_cast<const sockaddr*>(&peer),
                     sizeof peer);
            if (::recv(fd_, ack, sizeof ack, 0) != 4)
                return -1;
            offset += n;
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

  private:
    int fd_ = -1;
};

double rate(double seconds) {
    return static_cast<double>(kSize) / 1024.0 / seconds;
}

// A bare acknowledging device: a plain socket on port 2312 of a loopback address, a blocking
// receive and a 4-byte acknowledgement per datagram, nothing else. It answers from a thread of
// this program or from a child process of its own; the child is the fair partner for zelk-sim,
// which also answers from another process (a wake-up across processes costs more than one
// between threads).
class BareDevice {
  public:
    enum class Where { Thread, ChildProcess };

    BareDevice(const std::string& address, Where where) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (!zelk::parseEndpoint(address, zelk::proto::kDevicePortText, endpoint_))
            throw std::runtime_error("not an address: " + address);
        const sockaddr_in a = zelk::toSockaddr(endpoint_);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("cannot bind " + address);
        // The loop looks at its end condition at least every 50 ms.
        timeval tv{0, 50000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (where == Where::Thread) {
            thread_ = std::thread([this] { serve([this] { return done_.load(); }); });
            return;
        }
        child_ = ::fork();
        if (child_ < 0)
            throw std::runtime_error("fork failed");
        if (child_ == 0) {
            // Ends with its parent, and in any case after two minutes.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const auto until = Clock::now() + std::chrono::minutes(2);
            serve([&] { return Clock::now() > until || ::getppid() == 1; });
            ::_exit(0);
        }
    }
    ~BareDevice() {
        if (thread_.joinable()) {
            done_ = true;
            thread_.join();
        }
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        ::close(fd_);
    }
    BareDevice(const BareDevice&) = delete;
    BareDevice& operator=(const BareDevice&) = delete;
    zelk::Endpoint endpoint() const { return endpoint_; }

  private:
    template <typename Done> void serve(Done done) {
        std::uint8_t datagram[2048];
        while (!done()) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(fd_, datagram, sizeof datagram, 0,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 4)
                continue;
            const auto header = zelk::proto::getHeader(datagram);
            const auto ack = zelk::proto::encodeAck(header.command, header.sequence);
            ::sendto(fd_, ack.data(), ack.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                     length);
        }
    }

    int fd_ = -1;
    zelk::Endpoint endpoint_;
    std::atomic<bool> done_{false};
    std::thread thread_;
    pid_t child_ = 0;
};

// The engine's whole upload of data to hostIp; seconds taken, negative on failure.
double engineUpload(const std::string& hostIp, const std::vector<std::uint8_t>& data) {
    zelk::MemoryStream stream(data);
    zelk::UdpSocket socket;
    zelk::NoProgress progress;
    zelk::NoStatus status;
    const auto start = Clock::now();
    const auto result =
        zelk::uploadBlocks(socket, stream, zelk::proto::kCmdFirmware, hostIp, progress, status);
    if (result.outcome != zelk::UploadOutcome::Done)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figure {
    const char* name;
    std::function<double()> run;
    std::vector<double> seconds;
    double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
};

} // namespace

int main() {
    std::vector<std::uint8_t> data(kSize);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 31 + 7);

    // The child is forked before this program starts any thread.
    const std::string childAddress = zelk::test::nextLoopbackAddress();
    BareDevice child(childAddress, BareDevice::Where::ChildProcess);
    const std::string threadAddress = zelk::test::nextLoopbackAddress();
    BareDevice thread(threadAddress, BareDevice::Where::Thread);
    // The simulator's log would measure its own writing, not the upload.
    zelk::test::SimConfig storing;
    storing.extraArgs = {"--quiet"};
    zelk::test::SimProcess simStoring(storing);
    zelk::test::SimConfig checking = storing;
    checking.store = false;
    zelk::test::SimProcess simChecking(checking);
    zelk::Endpoint simDevice;
    zelk::parseEndpoint(simChecking.address(), zelk::proto::kDevicePortText, simDevice);
    BareSocket sender;

    std::vector<Figure> figures{
        {"engine -> zelk-sim, storing the stream",
         [&] { return engineUpload(simStoring.address(), data); },
         {}},
        {"engine -> zelk-sim, checking only",
         [&] { return engineUpload(simChecking.address(), data); },
         {}},
        {"bare loop -> zelk-sim, checking only",
         [&] { return sender.upload(simDevice, data); },
         {}},
        {"engine -> bare device (process)", [&] { return engineUpload(childAddress, data); }, {}},
        {"bare loop -> bare device (process)",
         [&] { return sender.upload(child.endpoint(), data); },
         {}},
        {"engine -> bare device (thread)", [&] { return engineUpload(threadAddress, data); }, {}},
        {"bare loop -> bare device (thread)",
         [&] { return sender.upload(thread.endpoint(), data); },
         {}},
    };
    // The rounds take turns, so that a busy moment of the machine does not hit one alone.
    for (int r = 0; r < kRounds; ++r)
        for (Figure& f : figures)
            f.seconds.push_back(f.run());
    for (const Figure& f : figures)
        if (f.best() < 0) {
            std::fprintf(stderr, "failed: %s\n", f.name);
            return 1;
        }
    if (simStoring.storedBytes(0, zelk::proto::kCmdFirmware) != data) {
        std::fprintf(stderr, "zelk-sim stored something else than the stream\n");
        return 1;
    }

    std::printf("stream of %zu KiB, best of %d rounds\n", kSize / 1024, kRounds);
    for (const Figure& f : figures)
        std::printf("%-42s %8.1f ms  %9.1f kB/s\n", f.name, f.best() * 1e3, rate(f.best()));
    const auto ratio = [&](std::size_t a, std::size_t b) {
        return figures[b].best() / figures[a].best();
    };
    // The goal compares the engine talking to zelk-sim with the bare minimum of the same
    // exchange: the simulator checks every block (numbering, Block CRC) but keeps nothing, as
    // writing the stream to disk is the simulator's chore, not the upload's.
    const double goal = ratio(1, 4);
    std::printf("engine -> zelk-sim / bare pair across processes:  %.2f (goal >= 0.9): %s\n", goal,
                goal >= 0.9 ? "met" : "NOT met");
    std::printf("engine -> zelk-sim / bare pair in one process:    %.2f\n", ratio(1, 6));
    std::printf("the same, zelk-sim storing the stream:            %.2f\n", ratio(0, 4));
    std::printf("engine / bare loop, both to zelk-sim:             %.2f\n", ratio(1, 2));
    std::printf("engine / bare loop, both to a bare device:        %.2f\n", ratio(3, 4));
    return 0;
}
