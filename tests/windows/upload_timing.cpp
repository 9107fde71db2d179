// upload_timing: one firmware upload of SIZE_KIB pseudo-random bytes to a device, timed;
// prints "MILLISECONDS OUTCOME". Built natively and for Windows, so that
// scripts/bench-windows.sh can set the device link's upload loop under Wine against the
// same loop on Linux, with no program start or file reading in the figure.
//
// Usage: upload_timing DEVICE_IP SIZE_KIB
#include "block_upload.h"
#include "protocol.h"
#include "sinks.h"
#include "udp_socket.h"
#include "upload_stream.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

class Quiet : public zelk::ProgressSink, public zelk::StatusLine {
  public:
    void SetMax(int) override {}
    void StepPosition() override {}
    int GetPosition() override { return 0; }
    void SetPosition(int) override {}
    void SetMessage(const std::string&) override {}
    void showStatus(const std::string& text) override { status = text; }
    std::string status;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: upload_timing DEVICE_IP SIZE_KIB\n");
        return 2;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::atol(argv[2])) * 1024);
    std::mt19937 random(2312);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    zelk::MemoryStream stream(std::move(bytes));
    zelk::UdpSocket socket;
    socket.setTimeout(500);
    Quiet quiet;
    const auto began = std::chrono::steady_clock::now();
    const zelk::UploadOutcome outcome =
        zelk::uploadBlocks(socket, stream, zelk::proto::kCmdFirmware, argv[1], quiet, quiet)
            .outcome;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    if (outcome != zelk::UploadOutcome::Done) {
        std::fprintf(stderr, "upload_timing: the upload failed: %s\n", quiet.status.c_str());
        return 1;
    }
    std::printf("%lld done\n", static_cast<long long>(took.count()));
    return 0;
}
