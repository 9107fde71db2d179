// The block upload loop against zelk-sim on loopback, and against scripted peers where the
// exact order of wrong replies matters.
#include "block_upload.h"
#include "plain_peer.h"
#include "protocol.h"
#include "recording_sinks.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

using namespace zelk;
using zelk::test::RecordingProgress;
using zelk::test::RecordingStatus;
using zelk::test::SimProcess;

namespace {

// Repeatable bytes seeded by the size, taken from the top byte of an LCG state, so each stream
// size gets its own fixed content.
std::vector<std::uint8_t> patternBytes(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    std::uint32_t x = 0x9E3779B9u ^ static_cast<std::uint32_t>(size);
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return data;
}

// Everything one upload leaves behind: its outcome, the recorded progress and status calls, and
// the next sequence number the loop reported.
struct UploadRun {
    UploadOutcome outcome{};
    RecordingProgress progress;
    RecordingStatus status;
    std::uint16_t sequence = 0;
};

// A clock that gives its readings in turn, the last one again when they run out.
MillisecondClock readings(std::vector<std::uint64_t> values) {
    // The counter is held in a shared_ptr, so copies of the returned function advance the same
    // reading. With {40000, 42500} the first call gives 40000 and every later call 42500. values
    // must not be empty.
    auto next = std::make_shared<std::size_t>(0);
    return [values, next] {
        const std::uint64_t v = values[std::min(*next, values.size() - 1)];
        ++*next;
        return v;
    };
}

void upload(UploadRun& run, const std::string& host, UploadStream& stream,
            const UploadOptions& options = {}, std::uint16_t command = proto::kCmdFirmware) {
    // Each upload gets a fresh socket with a 500 ms time-out. The result fields the tests check
    // are copied into run.
    UdpSocket socket;
    socket.setTimeout(500);
    const UploadResult result =
        uploadBlocks(socket, stream, command, host, run.progress, run.status, options);
    run.outcome = result.outcome;
    run.sequence = result.nextSequence;
}

// The "recv" lines of the simulator's log: length and sequence of every datagram it got.
struct Received {
    int length;
    int sequence;
};
// Keeps only lines that begin with "recv " and reads the numbers that follow " len=" and " seq=",
// in log order.
std::vector<Received> receivedBlocks(const SimProcess& sim) {
    std::vector<Received> out;
    std::istringstream lines(sim.log());
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("recv ", 0) != 0)
            continue;
        const auto len = line.find(" len=");
        const auto seq = line.find(" seq=");
        out.push_back({std::stoi(line.substr(len + 5)), std::stoi(line.substr(seq + 5))});
    }
    return out;
}

// The simulator's verdict after the last block: the Block CRC of block 0 against every byte.
std::string lastStreamLine(const SimProcess& sim) {
    std::istringstream lines(sim.log());
    std::string line, last;
    while (std::getline(lines, line))
        if (line.rfind("stream ", 0) == 0)
            last = line;
    return last;
}

// Rounds up to whole 512-byte blocks: 0 gives 0, 512 gives 1, 513 gives 2.
std::size_t blocksOf(std::size_t size) {
    return (size + 511) / 512;
}

// ---------------------------------------------------------------------------------------
// Whole uploads of streams of different sizes.

class UploadSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(UploadSizes, ArriveWholeInNumberedBlocksWithTheirReports) {
    const std::size_t size = GetParam();
    const std::size_t blocks = blocksOf(size);
    const auto data = patternBytes(size);
    SimProcess sim;
    MemoryStream stream(data);
    UploadOptions options;
    // Only the start and end readings matter, so the summary reports 2500 ms whatever the real
    // time.
    options.clock = readings({40'000, 42'500});
    UploadRun run;
    upload(run, sim.address(), stream, options, proto::kCmdFileSystem);

    ASSERT_EQ(UploadOutcome::Done, run.outcome) << run.status.last();
    if (blocks > 0) {
        // The simulator is a separate process, so its log must show one stream line per block
        // before its stored bytes are compared.
        ASSERT_TRUE(sim.waitForLog("stream", blocks));
    }
    EXPECT_EQ(data, sim.storedBytes(0, proto::kCmdFileSystem));
    if (blocks > 0) {
        EXPECT_NE(std::string::npos,
                  lastStreamLine(sim).find("bytes=" + std::to_string(size) + " crc=ok"))
            << lastStreamLine(sim);
    }

    const auto received = receivedBlocks(sim);
    ASSERT_EQ(blocks, received.size());
    for (std::size_t k = 0; k < blocks; ++k) {
        const std::size_t payload = std::min<std::size_t>(512, size - 512 * k);
        EXPECT_EQ(static_cast<int>(k), received[k].sequence);
        // Block 0 carries 6 bytes ahead of its payload and later blocks carry 4. For a size of 513
        // the lengths are 518 and 5.
        EXPECT_EQ(static_cast<int>((k == 0 ? 6 : 4) + payload), received[k].length) << k;
    }

    // The maximum is size / 512 rounded down, not the block count. For example, 513 bytes give max
    // 1 but two steps, and 1 byte gives max 0 with one step.
    std::vector<std::string> events{"max " + std::to_string(size / 512)};
    for (std::size_t k = 0; k < blocks; ++k) {
        // Only block 0 is preceded by the checksum message.
        if (k == 0)
            events.push_back("msg Подсчет контрольной суммы...");
        events.push_back("msg Передача данных");
        events.push_back("step");
    }
    EXPECT_EQ(events, run.progress.events);

    std::vector<std::string> texts;
    for (std::size_t k = 0; k < blocks; ++k)
        texts.push_back(sentCountText(std::min<std::size_t>(512 * (k + 1), size), size));
    texts.push_back(uploadSummaryText(size, 2500, "."));
    EXPECT_EQ(texts, run.status.texts);
    // nextSequence equals the block count cut to 16 bits. For example, 1 MiB gives 2048.
    EXPECT_EQ(static_cast<std::uint16_t>(blocks), run.sequence);
}

INSTANTIATE_TEST_SUITE_P(Streams, UploadSizes,
                         ::testing::Values(0, 1, 511, 512, 513, 100 * 1024, 1024 * 1024));

TEST(Upload, FileStreamArrivesWholeWithTheRightCrc) {
    const auto data = patternBytes(200'000); // crosses the CRC pass's chunks
    zelk::test::TempDir dir;
    const std::string path = dir.file("firmware.bin");
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    SimProcess sim;
    FileStream stream(path);
    UploadRun run;
    upload(run, sim.address(), stream);
    ASSERT_EQ(UploadOutcome::Done, run.outcome) << run.status.last();
    // The stored bytes are compared only after the simulator has logged the end of the stream.
    ASSERT_TRUE(sim.waitForLog("end"));
    EXPECT_EQ(data, sim.storedBytes(0, proto::kCmdFirmware));
    EXPECT_NE(std::string::npos, lastStreamLine(sim).find("crc=ok")) << lastStreamLine(sim);
}

// ---------------------------------------------------------------------------------------
// Faults the simulator shows on request; a stream of three blocks.

struct FaultCase {
    // Comma-separated simulator switches that set up the fault.
    const char* switches;
    UploadOutcome outcome;
    // The status texts after the counts of the acknowledged blocks; "summary" for the
    // summary of a complete upload.
    std::vector<std::string> ending;
    int acknowledged; // blocks counted in the status line
};

class UploadFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(UploadFaults, EndAsTheDeviceAnswers) {
    const FaultCase& c = GetParam();
    const auto data = patternBytes(1500);
    SimProcess sim({c.switches});
    MemoryStream stream(data);
    UploadRun run;
    upload(run, sim.address(), stream);
    EXPECT_EQ(c.outcome, run.outcome) << run.status.last();

    std::vector<std::string> expected;
    // The expected texts start with one count per acknowledged block. With 1 acknowledged block,
    // that is just "512 из 1500" before the ending.
    for (int k = 0; k < c.acknowledged; ++k)
        expected.push_back(sentCountText(std::min<std::size_t>(512 * (k + 1), 1500), 1500));
    for (const auto& text : c.ending)
        expected.push_back(text);
    if (c.outcome == UploadOutcome::Done) {
        ASSERT_FALSE(run.status.texts.empty());
        // The duration is timing-dependent, so only the summary's start is checked, which requires
        // under ten seconds. The text is then replaced by the "summary" marker used in the cases.
        EXPECT_EQ(0u, run.status.texts.back().rfind("Выполнено за 00:0", 0))
            << run.status.texts.back();
        run.status.texts.back() = "summary";
        ASSERT_TRUE(sim.waitForLog("end"));
        EXPECT_EQ(data, sim.storedBytes(0, proto::kCmdFirmware));
    }
    EXPECT_EQ(expected, run.status.texts);
}

// In error-at the number before the colon is the block that gets the Error reply and the number
// after it is the code, as the acknowledged counts show. Codes 0, 1, 2, 4 and 5 have texts, while
// 3 and 6 have none.
INSTANTIATE_TEST_SUITE_P(
    Device, UploadFaults,
    ::testing::Values(
        // The previous block's acknowledgement first: one attempt used, then the right one.
        FaultCase{"stale-ack=1", UploadOutcome::Done, {"summary"}, 3},
        FaultCase{"stale-ack=1,stale-ack=2", UploadOutcome::Done, {"summary"}, 3},
        // Every acknowledgement twice: each copy is a stale one for the next block.
        FaultCase{"twice=2", UploadOutcome::Done, {"summary"}, 3},
        FaultCase{"error-at=1:0", UploadOutcome::ErrorReply, {"Неверная команда"}, 1},
        FaultCase{"error-at=1:1", UploadOutcome::ErrorReply, {"Неверный режим"}, 1},
        FaultCase{"error-at=1:2", UploadOutcome::ErrorReply, {"Неверный адрес данных"}, 1},
        FaultCase{"error-at=2:4", UploadOutcome::ErrorReply, {"Неверный размер"}, 2},
        FaultCase{"error-at=0:5", UploadOutcome::ErrorReply, {"Ошибка записи"}, 0},
        // Codes without a text leave the last count standing.
        FaultCase{"error-at=1:3", UploadOutcome::ErrorReply, {}, 1},
        FaultCase{"error-at=1:6", UploadOutcome::ErrorReply, {}, 1},
        FaultCase{"error-at=0:3", UploadOutcome::ErrorReply, {}, 0},
        // Four receives of one second without an acknowledgement.
        FaultCase{"no-ack=1", UploadOutcome::ConnectionLost, {"Соединение потеряно"}, 1},
        // Replies from the device's address but another port are followed.
        FaultCase{"other-port=2", UploadOutcome::Done, {"summary"}, 3}));

TEST(UploadFaults, AcknowledgementsFromAnotherAddressAreNotTaken) {
    const std::string stranger = zelk::test::nextLoopbackAddress();
    // With the simulator answering from another loopback address, no acknowledgement is taken. The
    // upload ends with no count shown, and only one datagram ever reaches the simulator, so block
    // 0 is not resent.
    SimProcess sim({"from=2:" + stranger});
    MemoryStream stream(patternBytes(1500));
    UploadRun run;
    upload(run, sim.address(), stream);
    EXPECT_EQ(UploadOutcome::ConnectionLost, run.outcome);
    EXPECT_EQ(std::vector<std::string>{"Соединение потеряно"}, run.status.texts);
    EXPECT_EQ(1u, receivedBlocks(sim).size());
}

// ---------------------------------------------------------------------------------------
// Termination requests: tested only before a block is sent.

TEST(UploadStop, BetweenBlocksEndsAtOnceLeavingTheLastCount) {
    SimProcess sim;
    MemoryStream stream(patternBytes(1500));
    int asked = 0;
    UploadOptions options;
    // The request is checked before each block, so the third check (asked becomes 3) ends the loop
    // after two blocks were acknowledged.
    options.stopRequested = [&] { return ++asked > 2; };
    UploadRun run;
    upload(run, sim.address(), stream, options);
    EXPECT_EQ(UploadOutcome::Stopped, run.outcome);
    EXPECT_EQ((std::vector<std::string>{"512 из 1500", "1024 из 1500"}), run.status.texts);
    EXPECT_EQ(2, run.progress.steps());
    ASSERT_TRUE(sim.waitForLog("stream", 2));
    EXPECT_EQ(2u, receivedBlocks(sim).size());
}

TEST(UploadStop, DuringTheLastWaitStillGivesTheSummary) {
    // The request comes while the last block is on its way, as from the abort button.
    struct StopAtLastBlock : RecordingProgress {
        std::atomic<bool>* stop = nullptr;
        int transfers = 0;
        void SetMessage(const std::string& text) override {
            RecordingProgress::SetMessage(text);
            if (text == "Передача данных" && ++transfers == 3)
                *stop = true;
        }
    };
    // Delayed replies keep the last acknowledgement pending long enough for the flag to be raised
    // during its wait.
    SimProcess sim({"delay=2:100"});
    MemoryStream stream(patternBytes(1500));
    std::atomic<bool> stop{false};
    StopAtLastBlock progress;
    progress.stop = &stop;
    RecordingStatus status;
    UploadOptions options;
    options.stopRequested = [&] { return stop.load(); };
    UdpSocket socket;
    // The result is Done despite the raised flag: no block is left to send, so the request is
    // never tested again.
    EXPECT_EQ(UploadOutcome::Done, uploadBlocks(socket, stream, proto::kCmdFirmware, sim.address(),
                                                progress, status, options)
                                       .outcome);
    EXPECT_TRUE(stop.load());
    // Four texts are expected: three counts (512, 1024, 1500) and then the summary.
    ASSERT_EQ(4u, status.texts.size());
    EXPECT_EQ("1500 из 1500", status.texts[2]);
    EXPECT_EQ(0u, status.texts[3].rfind("Выполнено за ", 0)) << status.texts[3];
}

// ---------------------------------------------------------------------------------------
// Streams the loop refuses or cannot finish; no device is needed.

// A stream that claims more bytes than it gives.
class ShortStream : public UploadStream {
  public:
    // claimed is what size() reports, while real is how many bytes read gives in all, each of them
    // 0x5A.
    ShortStream(std::uint64_t claimed, std::uint64_t real) : claimed_(claimed), real_(real) {}
    std::uint64_t size() const override { return claimed_; }
    std::uint64_t position() const override { return position_; }
    void seek(std::uint64_t position) override { position_ = position; }
    std::size_t read(std::uint8_t* buffer, std::size_t n) override {
        // Past the real end, read returns 0 rather than failing, so later reads give fewer bytes
        // than asked.
        const std::uint64_t left = position_ < real_ ? real_ - position_ : 0;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, left));
        std::fill(buffer, buffer + count, std::uint8_t{0x5A});
        position_ += count;
        return count;
    }

  private:
    std::uint64_t claimed_;
    std::uint64_t real_;
    std::uint64_t position_ = 0;
};

TEST(UploadRefusal, MoreThan65536BlocksIsRefusedBeforeAnythingIsSent) {
    // The stream gives no bytes, so TooLarge can only come from size() being checked before any
    // read or send.
    ShortStream stream(kMaxUploadSize + 1, 0);
    UdpSocket socket;
    RecordingProgress progress;
    RecordingStatus status;
    const UploadResult result =
        uploadBlocks(socket, stream, proto::kCmdFirmware, "127.0.0.1", progress, status);
    EXPECT_EQ(UploadOutcome::TooLarge, result.outcome);
    EXPECT_EQ(std::vector<std::string>{tooLargeText(kMaxUploadSize + 1)}, status.texts);
    EXPECT_TRUE(progress.events.empty());
    EXPECT_FALSE(socket.isOpen()); // no datagram can have left
    EXPECT_EQ(0, result.nextSequence);
}

TEST(UploadRefusal, ExactlyThe65536BlocksOfTheSequenceAreAllowed) {
    // The stream gives no bytes, so the loop ends at its first read: past the limit's test.
    ShortStream stream(kMaxUploadSize, 0);
    UdpSocket socket;
    RecordingProgress progress;
    RecordingStatus status;
    EXPECT_EQ(
        UploadOutcome::ReadFailed,
        uploadBlocks(socket, stream, proto::kCmdFirmware, "127.0.0.1", progress, status).outcome);
    // Since the maximum is size / 512, this shows kMaxUploadSize / 512 is 65536.
    EXPECT_EQ(65536, progress.max);
}

TEST(UploadRefusal, AStreamEndingBeforeItsSizeStopsWithAText) {
    SimProcess sim;
    // The stream claims 2000 bytes but gives 700. Block 0 carries 512, block 1 the remaining 188
    // and both are acknowledged, then the third read finds nothing.
    ShortStream stream(2000, 700);
    UploadRun run;
    upload(run, sim.address(), stream);
    EXPECT_EQ(UploadOutcome::ReadFailed, run.outcome);
    EXPECT_EQ((std::vector<std::string>{"512 из 2000", "700 из 2000", "Ошибка чтения данных"}),
              run.status.texts);
    EXPECT_EQ(2, run.sequence); // the two acknowledged blocks
}

TEST(UploadRefusal, AHostThatIsNoAddressFailsTheFirstSend) {
    MemoryStream stream(patternBytes(10));
    UploadRun run;
    // A name rather than a dotted address makes the first send fail, with that as the only status
    // text.
    upload(run, "device.local", stream);
    EXPECT_EQ(UploadOutcome::SendFailed, run.outcome);
    EXPECT_EQ(std::vector<std::string>{"Ошибка передачи данных"}, run.status.texts);
}

TEST(UploadSummary, TakesTheClockAtTheStartAndAtTheEnd) {
    SimProcess sim;
    MemoryStream stream(patternBytes(102400));
    UploadOptions options;
    // The readings are 65000 ms apart, which shows as 01:05. 102400 bytes is 100 kB of 1024 bytes,
    // and 100 kB over 65 s shows as 1,54 with the comma separator.
    options.clock = readings({1'000, 66'000});
    options.decimalSeparator = ",";
    UploadRun run;
    upload(run, sim.address(), stream, options);
    ASSERT_EQ(UploadOutcome::Done, run.outcome);
    EXPECT_EQ("Выполнено за 01:05 (1,54 kB/s)", run.status.last());
}

// ---------------------------------------------------------------------------------------
// Scripted peers: which replies are taken, and how many receives a block gets.

class ScriptedUpload : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fresh loopback address bound on the device port plays the device, so the upload's
        // datagrams reach the script. The constructor throws if the bind fails.
        device = std::make_unique<zelk::test::PlainPeer>(address, proto::kDevicePort);
    }
    // Runs the upload on this thread while script plays the device on another.
    template <typename Script> void play(std::size_t size, Script script) {
        // The script thread starts first so that it is already waiting when block 0 leaves. join
        // also waits for its final short receives after the upload has ended.
        std::thread peer(script);
        MemoryStream stream(patternBytes(size));
        upload(run, address, stream);
        peer.join();
    }
    std::vector<std::uint8_t> ack(std::uint16_t sequence) {
        const auto a = proto::encodeAck(proto::kCmdFirmware, sequence);
        return {a.begin(), a.end()};
    }

    std::string address = zelk::test::nextLoopbackAddress();
    std::unique_ptr<zelk::test::PlainPeer> device;
    UploadRun run;
};

TEST_F(ScriptedUpload, RepliesFromOtherAddressesAreNeitherTakenNorFollowed) {
    // stranger has another address but the same port, while otherPort has the device's address and
    // any free port.
    zelk::test::PlainPeer stranger(zelk::test::nextLoopbackAddress(), proto::kDevicePort);
    zelk::test::PlainPeer otherPort(address, 0);
    std::optional<zelk::test::Datagram> strangerGot, devicePortGot, otherPortGot;
    play(1000, [&] {
        auto block0 = device->receive(3000);
        if (!block0)
            return;
        // A stranger's Error reply and acknowledgement come first; then the device answers
        // from another port of its own address.
        const auto error = proto::encodeErrorReply(5);
        stranger.sendTo({error.begin(), error.end()}, block0->from);
        stranger.sendTo(ack(0), block0->from);
        // An acknowledgement from another port of the device's address is taken, and block 1 must
        // then be sent to that port.
        otherPort.sendTo(ack(0), block0->from);
        otherPortGot = otherPort.receive(3000);
        if (otherPortGot)
            otherPort.sendTo(ack(1), otherPortGot->from);
        // These short receives prove block 1 went neither to the stranger nor back to the original
        // device port.
        strangerGot = stranger.receive(50);
        devicePortGot = device->receive(50);
    });
    EXPECT_EQ(UploadOutcome::Done, run.outcome) << run.status.last();
    ASSERT_TRUE(otherPortGot.has_value()) << "block 1 did not follow the device's new port";
    EXPECT_EQ(1, proto::getHeader(otherPortGot->bytes.data()).sequence);
    EXPECT_FALSE(strangerGot.has_value());
    EXPECT_FALSE(devicePortGot.has_value());
}

TEST_F(ScriptedUpload, ThreeWrongRepliesLeaveTheFourthReceiveForTheAcknowledgement) {
    // Each wrong reply uses one of the block's receives, so the fourth receive still gets ack(0)
    // and the upload completes.
    play(100, [&] {
        auto block0 = device->receive(3000);
        if (!block0)
            return;
        device->sendTo({0, 2, 0}, block0->from);       // 3 bytes
        device->sendTo({0, 2, 0, 0, 0}, block0->from); // 5 bytes
        device->sendTo(ack(7), block0->from);          // another block number
        device->sendTo(ack(0), block0->from);
    });
    EXPECT_EQ(UploadOutcome::Done, run.outcome) << run.status.last();
}

TEST_F(ScriptedUpload, FourWrongRepliesLoseTheConnection) {
    play(100, [&] {
        auto block0 = device->receive(3000);
        if (!block0)
            return;
        device->sendTo({0, 2, 0}, block0->from);
        device->sendTo({0, 2, 0, 0, 0}, block0->from);
        device->sendTo(ack(7), block0->from);
        device->sendTo({0, 4, 0, 0}, block0->from); // another command code
        device->sendTo(ack(0), block0->from);       // too late: four receives are used up
    });
    EXPECT_EQ(UploadOutcome::ConnectionLost, run.outcome);
    EXPECT_EQ(std::vector<std::string>{"Соединение потеряно"}, run.status.texts);
}

} // namespace
