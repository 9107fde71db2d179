// The exchanges and the upload of the Windows build against zelk-sim, which runs natively on
// loopback. scripts/test-windows.sh starts the simulator and names its devices here:
//   ZELK_SIM_ADDRESS         a device with name and startup configuration as below
//   ZELK_SIM_SILENT_ADDRESS  a device that answers nothing
//   ZELK_SIM_ERROR_ADDRESS   a device that answers block 1 with Error reply 4
//   ZELK_SIM_STORE           the simulator's store folder, as a Windows path
#include "block_upload.h"
#include "exchange.h"
#include "protocol.h"
#include "startup_exchange.h"
#include "upload_stream.h"
#include "utf8_path.h"
#include "windows_temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

using namespace zelk::proto;

namespace {

// What the runner gives the device at ZELK_SIM_ADDRESS.
constexpr const char* kDeviceName = "Станок-1";
// Must equal what the runner gives the device; the read-and-write test compares against it and
// writes it back at the end.
const StartupConfig kStartup = {0x00, 0x01, 0x10, 0x11, 0x20, 0x21, 0x00,
                                0x01, 0x10, 0x11, 0x20, 0x21, 0x00, 0x20};

// Keeps the maximum and the position; SetMax sets the position back to 0, and -1 in max means
// SetMax was never called.
class RecordingProgress : public zelk::ProgressSink {
  public:
    void SetMax(int maximum) override {
        max = maximum;
        position = 0;
    }
    void StepPosition() override { ++position; }
    int GetPosition() override { return position; }
    void SetPosition(int p) override { position = p; }
    void SetMessage(const std::string&) override {}
    int max = -1;
    int position = 0;
};

// Keeps only the latest status text, which the upload tests compare with the final message.
class RecordingStatus : public zelk::StatusLine {
  public:
    void showStatus(const std::string& text) override { last = text; }
    std::string last;
};

// An unset variable gives an empty string, which is what SetUp's check catches.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class WindowsAgainstSim : public ::testing::Test {
  protected:
    void SetUp() override {
        device = environment("ZELK_SIM_ADDRESS");
        silent = environment("ZELK_SIM_SILENT_ADDRESS");
        failing = environment("ZELK_SIM_ERROR_ADDRESS");
        store = environment("ZELK_SIM_STORE");
        // A fatal failure in SetUp keeps the test body from running, so no test touches a device
        // address that was never set.
        ASSERT_FALSE(device.empty() || silent.empty() || failing.empty() || store.empty())
            << "these tests need zelk-sim; run them through scripts/test-windows.sh";
    }

    // Reads the file the simulator stores for one address and command, named
    // "<address>-cmd<command>.bin" in its store folder; a missing file gives an empty vector,
    // because the failed stream yields no characters.
    std::vector<std::uint8_t> stored(const std::string& address, std::uint16_t command) const {
        const auto path =
            zelk::pathFromUtf8(store + "\\" + address + "-cmd" + std::to_string(command) + ".bin");
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string device, silent, failing, store;
};

// Bytes that show a shifted, lost or repeated block.
std::vector<std::uint8_t> samplePayload(std::size_t size) {
    // A 32-bit xorshift generator (shifts 13, 17, 5) keeps the low byte of each step, so the
    // payload is the same on every run yet has no short repeat that could hide a block out of
    // place.
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 2463534242u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return bytes;
}

long long millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

} // namespace

TEST_F(WindowsAgainstSim, RebootIsAcknowledged) {
    const auto request = encodeShortRequest(kCmdReboot);
    std::uint8_t reply[kAckSize];
    const auto result = zelk::exchange(device, kCmdReboot, request.data(), request.size(), reply);
    // One receive used means the first attempt was acknowledged.
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(1, result.receivesUsed);
}

TEST_F(WindowsAgainstSim, StartupConfigurationReadAndWrittenBack) {
    const auto config = zelk::readStartupConfig(device);
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(kStartup, *config);

    auto changed = *config;
    // Changes one byte so that the read-back can show the write took effect.
    changed[3] = 0x20;
    EXPECT_TRUE(zelk::writeStartupConfig(device, changed));
    EXPECT_EQ(changed, zelk::readStartupConfig(device));
    // EXPECT rather than ASSERT above lets this restore run even when a check fails, so later
    // tests still find the runner's configuration.
    EXPECT_TRUE(zelk::writeStartupConfig(device, kStartup));
}

TEST_F(WindowsAgainstSim, NetworkSettingsReadAndWrittenBack) {
    const auto request = encodeShortRequest(kCmdReadNetwork);
    NetDatagram settings{};
    auto result =
        zelk::exchange(device, kCmdReadNetwork, request.data(), request.size(), settings.data());
    ASSERT_TRUE(result.accepted);
    EXPECT_EQ(kDeviceName, netName(settings));

    // The settings just read become the write request: only the header is replaced, so the device
    // gets back what it gave.
    putHeader(settings.data(), {kCmdWriteNetwork, 0});
    std::uint8_t ack[kAckSize];
    result = zelk::exchange(device, kCmdWriteNetwork, settings.data(), settings.size(), ack);
    EXPECT_TRUE(result.accepted);
}

// Every attempt waits its whole time-out on Windows too: nothing ends a wait early.
TEST_F(WindowsAgainstSim, SilentDeviceUsesUpEveryAttempt) {
    const auto request = encodeShortRequest(kCmdReadNetwork);
    NetDatagram settings{};
    const auto start = std::chrono::steady_clock::now();
    const auto result =
        zelk::exchange(silent, kCmdReadNetwork, request.data(), request.size(), settings.data());
    const auto ms = millisecondsSince(start);
    EXPECT_FALSE(result.accepted);
    // Four receives used means four attempts, each ending in a time-out.
    EXPECT_EQ(4, result.receivesUsed);
    // At 500 ms per attempt, four attempts take 2000 ms; the range of 1900 to 3500 ms allows for
    // timer granularity and a slow host.
    EXPECT_GE(ms, 4 * 500 - 100);
    EXPECT_LT(ms, 4 * 500 + 1500);

    // The startup read gives no value at all when the device is silent.
    EXPECT_FALSE(zelk::readStartupConfig(silent).has_value());
}

struct UploadCase {
    std::uint16_t command;
    std::size_t size;
};

class WindowsUpload : public WindowsAgainstSim, public ::testing::WithParamInterface<UploadCase> {};

// The firmware goes from a file (Cyrillic folder), the file-system image from memory; the
// simulator stores what it took, and it must be the very bytes sent.
TEST_P(WindowsUpload, ArrivesByteForByte) {
    const auto [command, size] = GetParam();
    const std::vector<std::uint8_t> payload = samplePayload(size);
    zelk::test::WindowsTempDir dir;
    std::unique_ptr<zelk::UploadStream> stream;
    // The firmware comes from a file in a Cyrillic folder, which also tests the UTF-8 open on the
    // upload path; the other command's data is sent straight from memory.
    if (command == kCmdFirmware) {
        const auto file =
            dir.write("Прошивки/firmware.bin", std::string(payload.begin(), payload.end()));
        stream = std::make_unique<zelk::FileStream>(zelk::utf8Of(file));
    } else {
        stream = std::make_unique<zelk::MemoryStream>(payload);
    }

    zelk::UdpSocket socket;
    // The time-out is set before setRemote, which is where the socket opens.
    socket.setTimeout(zelk::kUploadTimeoutMs);
    ASSERT_TRUE(socket.setRemote(device, kDevicePortText));
    RecordingProgress progress;
    RecordingStatus status;
    const auto result = zelk::uploadBlocks(socket, *stream, command, device, progress, status);
    // On failure the last status text is printed, since it tells why the upload stopped.
    ASSERT_EQ(zelk::UploadOutcome::Done, result.outcome) << status.last;
    EXPECT_EQ(0u, status.last.find("Выполнено за ")) << status.last;
    // nextSequence is the number of 512-byte blocks, rounded up: 20000 bytes give 40, 1536 give 3,
    // and 100 give 1.
    EXPECT_EQ((size + 511) / 512, result.nextSequence);
    // The stored bytes must match the payload in full, so a shifted, lost or repeated block fails
    // the test.
    EXPECT_EQ(payload, stored(device, command));
}

// The cases are a file whose last block is partial, an exact multiple of 512 bytes, and less than
// one block.
INSTANTIATE_TEST_SUITE_P(Streams, WindowsUpload,
                         ::testing::Values(UploadCase{kCmdFirmware, 20000},
                                           UploadCase{kCmdFileSystem, 3 * 512},
                                           UploadCase{kCmdFileSystem, 100}));

TEST_F(WindowsAgainstSim, ErrorReplyEndsTheUploadWithItsText) {
    zelk::MemoryStream stream(samplePayload(4 * 512));
    zelk::UdpSocket socket;
    socket.setTimeout(zelk::kUploadTimeoutMs);
    ASSERT_TRUE(socket.setRemote(failing, kDevicePortText));
    RecordingProgress progress;
    RecordingStatus status;
    EXPECT_EQ(zelk::UploadOutcome::ErrorReply,
              zelk::uploadBlocks(socket, stream, kCmdFirmware, failing, progress, status).outcome);
    // The status line carries the error reply's text, not a byte count.
    EXPECT_EQ("Неверный размер", status.last);
}
