// Upload throughput: the block upload loop against zelk-sim on loopback, beside bare
// stop-and-wait loops of the same datagrams (a 518-byte block 0, then 516-byte blocks, each
// waiting for its 4-byte acknowledgement) over plain sockets, in the same run:
//   - a plain socket pair inside this program, the other end echoing acknowledgements;
//   - a plain socket against the same zelk-sim device.
//   - the engine itself against that in-program device, to see its own share.
// Prints each rate and the ratios; the goal is engine->zelk-sim / socket pair >= 0.9.
#include "block_upload.h"
#include "plain_peer.h"
#include "protocol.h"
#include "sim_process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kSize = 4u * 1024 * 1024;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

struct NullProgress : zelk::ProgressSink {
    void SetMax(int) override {}
    void StepPosition() override {}
    int GetPosition() override { return 0; }
    void SetPosition(int) override {}
    void SetMessage(const std::string&) override {}
};
struct NullStatus : zelk::StatusLine {
    void ShowStatus(const std::string&) override {}
};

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
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_addr.s_addr = htonl(to.address);
        peer.sin_port = htons(to.port);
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

double best(std::vector<double> seconds) {
    return *std::min_element(seconds.begin(), seconds.end());
}

double rate(double seconds) {
    return static_cast<double>(kSize) / 1024.0 / seconds;
}

// An in-program device on port 2312 of a loopback address that acknowledges every block.
class EchoDevice {
  public:
    explicit EchoDevice(const std::string& address)
        : socket_(address, zelk::proto::kDevicePort), thread_([this] { run(); }) {}
    ~EchoDevice() {
        done_ = true;
        thread_.join();
    }
    zelk::Endpoint endpoint() const { return socket_.local(); }

  private:
    void run() {
        while (!done_) {
            const auto d = socket_.receive(50);
            if (!d || d->bytes.size() < 4)
                continue;
            const auto header = zelk::proto::getHeader(d->bytes.data());
            const auto ack = zelk::proto::encodeAck(header.command, header.sequence);
            socket_.sendTo({ack.begin(), ack.end()}, d->from);
        }
    }
    zelk::test::PlainPeer socket_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The engine's whole upload of data to hostIp; seconds taken, negative on failure.
double engineUpload(const std::string& hostIp, const std::vector<std::uint8_t>& data) {
    zelk::MemoryStream stream(data);
    zelk::UdpSocket socket;
    NullProgress progress;
    NullStatus status;
    std::uint16_t sequence = 0;
    const auto start = Clock::now();
    const auto outcome = zelk::uploadBlocks(socket, stream, zelk::proto::kCmdFirmware, hostIp,
                                            sequence, progress, status);
    if (outcome != zelk::UploadOutcome::Done)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main() {
    std::vector<std::uint8_t> data(kSize);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 31 + 7);

    // The simulator's log would measure its own writing, not the upload.
    zelk::test::SimConfig quiet;
    quiet.extraArgs = {"--quiet"};
    zelk::test::SimProcess sim(quiet);
    zelk::Endpoint simDevice;
    zelk::parseEndpoint(sim.address(), zelk::proto::kDevicePortText, simDevice);
    const std::string echoAddress = zelk::test::nextLoopbackAddress();
    EchoDevice echo(echoAddress);
    BareSocket sender;

    // The rounds take turns, so that a busy moment of the machine does not hit one alone.
    std::vector<double> engineSim, enginePair, barePair, bareSim;
    for (int r = 0; r < kRounds; ++r) {
        engineSim.push_back(engineUpload(sim.address(), data));
        enginePair.push_back(engineUpload(echoAddress, data));
        barePair.push_back(sender.upload(echo.endpoint(), data));
        bareSim.push_back(sender.upload(simDevice, data));
    }
    for (const auto* v : {&engineSim, &enginePair, &barePair, &bareSim})
        if (*std::min_element(v->begin(), v->end()) < 0) {
            std::fprintf(stderr, "an upload or a bare loop failed\n");
            return 1;
        }

    const double es = best(engineSim), ep = best(enginePair), bp = best(barePair),
                 bs = best(bareSim);
    std::printf("stream of %zu KiB, best of %d rounds\n", kSize / 1024, kRounds);
    std::printf("engine -> zelk-sim:                 %8.1f ms  %9.1f kB/s\n", es * 1e3, rate(es));
    std::printf("bare loop -> zelk-sim:              %8.1f ms  %9.1f kB/s\n", bs * 1e3, rate(bs));
    std::printf("engine -> plain socket (echo):      %8.1f ms  %9.1f kB/s\n", ep * 1e3, rate(ep));
    std::printf("bare loop, plain socket pair:       %8.1f ms  %9.1f kB/s\n", bp * 1e3, rate(bp));
    const double ratio = rate(es) / rate(bp);
    std::printf("ratio engine->zelk-sim / socket pair:  %.2f (goal >= 0.9): %s\n", ratio,
                ratio >= 0.9 ? "met" : "NOT met");
    std::printf("ratio engine / bare loop, both to zelk-sim:     %.2f\n", rate(es) / rate(bs));
    std::printf("ratio engine / bare loop, both to a plain echo: %.2f\n", rate(ep) / rate(bp));
    return 0;
}
