// The simulator's side of the block uploads: numbering, Block CRC, the stored stream, and
// the upload fault switches. The blocks are sent by hand here, block by block.
#include "block_crc.h"
#include "protocol.h"
#include "sim_process.h"
#include "udp_socket.h"
#include "upload_stream.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <optional>

using namespace zelk;
using namespace zelk::proto;
using zelk::test::SimProcess;

namespace {

// A linear congruential generator takes bits 16 to 23 of each state as the byte. The same seed
// always repeats the bytes, and different seeds give streams that can be told apart.
std::vector<std::uint8_t> patternBytes(std::size_t n, unsigned seed = 7) {
    std::vector<std::uint8_t> bytes(n);
    unsigned x = seed;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

// The CRC of the whole stream, from kBlockCrcStart, is the value block 0 carries.
std::uint16_t crcOf(const std::vector<std::uint8_t>& bytes) {
    return blockCrcUpdate(kBlockCrcStart, bytes.data(), bytes.size());
}

// Sends blocks to one device and reads its 4-byte answers.
class BlockClient {
  public:
    explicit BlockClient(const std::string& address) {
        // Loopback answers take well under a millisecond; a missing one shows after this.
        socket_.setTimeout(150);
        // EXPECT rather than ASSERT, since a constructor cannot return early on a failed ASSERT.
        EXPECT_TRUE(socket_.setRemote(address, kDevicePortText));
    }

    // Block k of stream (its CRC in block 0 is crc).
    void sendBlock(std::uint16_t command, std::uint16_t k, const std::vector<std::uint8_t>& stream,
                   std::uint16_t crc) {
        const std::size_t offset = std::size_t{k} * kBlockPayload;
        const std::size_t n = std::min(kBlockPayload, stream.size() - offset);
        // Only block 0 carries the stream's CRC.
        sendRaw(command, k, k == 0 ? std::optional(crc) : std::nullopt, stream.data() + offset, n);
    }
    void sendRaw(std::uint16_t command, std::uint16_t k, std::optional<std::uint16_t> crc,
                 const std::uint8_t* payload, std::size_t n) {
        std::uint8_t datagram[kMaxDatagram + 16];
        const std::size_t length = encodeBlock(datagram, command, k, crc, payload, n);
        ASSERT_EQ(static_cast<int>(length), socket_.send(datagram, length));
    }
    // The next 4-byte answer's header; nothing after the time-out.
    std::optional<Header> answer() {
        std::uint8_t reply[kAckSize];
        if (socket_.receive(reply, sizeof reply) != static_cast<int>(kAckSize))
            return std::nullopt;
        return getHeader(reply);
    }
    // The whole stream, each block acknowledged before the next goes.
    void upload(std::uint16_t command, const std::vector<std::uint8_t>& stream) {
        upload(command, stream, crcOf(stream));
    }
    // Each block must be answered with its own command and sequence before the next one goes. A
    // failed ASSERT ends this upload only.
    void upload(std::uint16_t command, const std::vector<std::uint8_t>& stream, std::uint16_t crc) {
        const std::size_t blocks = (stream.size() + kBlockPayload - 1) / kBlockPayload;
        for (std::size_t k = 0; k < blocks; ++k) {
            const auto seq = static_cast<std::uint16_t>(k);
            sendBlock(command, seq, stream, crc);
            ASSERT_EQ((Header{command, seq}), answer()) << "block " << k;
        }
    }

  private:
    UdpSocket socket_;
};

// The line the simulator logs when a stream finishes; the caller appends " ok", " bad" or " end"
// as the case needs.
std::string streamLine(const SimProcess& sim, int command, std::size_t bytes, const char* crc) {
    return "stream " + sim.address() + " cmd=" + std::to_string(command) +
           " bytes=" + std::to_string(bytes) + " crc=" + crc;
}

} // namespace

class SimStoresStreams : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SimStoresStreams, ByteForByteWithTheCrcChecked) {
    SimProcess sim;
    const auto stream = patternBytes(GetParam());
    BlockClient client(sim.address());
    client.upload(kCmdFirmware, stream);
    // 2500 % 512 = 452, so that stream ends with " end", while 512 and 1024 end on a whole block
    // with no marker.
    const bool short_end = stream.size() % kBlockPayload != 0;
    EXPECT_TRUE(sim.waitForLog(streamLine(sim, 2, stream.size(), "ok") + (short_end ? " end" : "")))
        << sim.log();
    EXPECT_EQ(stream, sim.storedBytes(0, kCmdFirmware));
    EXPECT_EQ(0u, sim.countLog("refused"));
}

// Below, at and above one block; a stream of whole blocks ends without any end marker.
INSTANTIATE_TEST_SUITE_P(Sizes, SimStoresStreams, ::testing::Values(1, 511, 512, 513, 1024, 2500));

// The two commands' streams land in separate files, named <store>/<address>-cmd<command>.bin.
TEST(SimUploads, KeepsTheStreamOfEachCommandInItsOwnFile) {
    SimProcess sim;
    BlockClient client(sim.address());
    const auto firmware = patternBytes(700, 1);
    const auto image = patternBytes(900, 2);
    client.upload(kCmdFirmware, firmware);
    client.upload(kCmdFileSystem, image);
    EXPECT_EQ(firmware, sim.storedBytes(0, kCmdFirmware));
    EXPECT_EQ(image, sim.storedBytes(0, kCmdFileSystem));
    EXPECT_EQ(sim.storeDir() + "/" + sim.address() + "-cmd4.bin", sim.storedFile(0, 4));
}

// The second, shorter stream replaces the first whole rather than overwriting only its start.
TEST(SimUploads, ANewBlockZeroStartsANewStream) {
    SimProcess sim;
    BlockClient client(sim.address());
    client.upload(kCmdFileSystem, patternBytes(1500, 1));
    const auto second = patternBytes(700, 2);
    client.upload(kCmdFileSystem, second);
    EXPECT_EQ(second, sim.storedBytes(0, kCmdFileSystem));
    EXPECT_TRUE(sim.waitForLog(streamLine(sim, 4, 700, "ok end")));
}

// A wrong CRC still gets every block acknowledged and stored; only the log line says bad.
TEST(SimUploads, AWrongBlockCrcIsLoggedAsBad) {
    SimProcess sim;
    BlockClient client(sim.address());
    const auto stream = patternBytes(600);
    client.upload(kCmdFirmware, stream, static_cast<std::uint16_t>(crcOf(stream) ^ 1));
    EXPECT_TRUE(sim.waitForLog(streamLine(sim, 2, 600, "bad end"))) << sim.log();
    EXPECT_EQ(stream, sim.storedBytes(0, kCmdFirmware));
}

// The blocks are sent in order; all but the last must be acknowledged, and the last must get the
// error code and log reason.
struct RefusedCase {
    const char* name;
    std::vector<std::uint16_t> blocks; // sent in this order, each of a full payload
    std::uint16_t errorCode;           // the answer to the last one
    const char* reason;
};

// Names the row in test listings.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class SimRefusesBlocks : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SimRefusesBlocks, WithAnErrorReply) {
    const RefusedCase& c = GetParam();
    SimProcess sim;
    BlockClient client(sim.address());
    // Eight full blocks, so any sequence up to 7 has a full payload.
    const auto stream = patternBytes(8 * kBlockPayload);
    for (std::size_t i = 0; i + 1 < c.blocks.size(); ++i) {
        client.sendBlock(kCmdFirmware, c.blocks[i], stream, crcOf(stream));
        ASSERT_EQ((Header{kCmdFirmware, c.blocks[i]}), client.answer());
    }
    client.sendBlock(kCmdFirmware, c.blocks.back(), stream, crcOf(stream));
    EXPECT_EQ((Header{kCmdErrorReply, c.errorCode}), client.answer());
    EXPECT_TRUE(sim.waitForLog("refused " + sim.address() +
                               " cmd=2 seq=" + std::to_string(c.blocks.back()) + ": " + c.reason))
        << sim.log();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimRefusesBlocks,
    ::testing::Values(RefusedCase{"NoBlockZero", {3}, 2, "no upload started with block 0"},
                      RefusedCase{"Skipped", {0, 2}, 2, "expected block 1"},
                      RefusedCase{"Repeated", {0, 1, 1}, 2, "expected block 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// A payload one byte over the block size gets error 4. After a complete one-block stream, block 1
// gets error 2 and the stored 100 bytes stay as they were.
TEST(SimUploads, RefusesAPayloadOverOneBlockAndABlockAfterTheEnd) {
    SimProcess sim;
    BlockClient client(sim.address());
    const auto big = patternBytes(kBlockPayload + 1);
    client.sendRaw(kCmdFirmware, 0, crcOf(big), big.data(), big.size());
    EXPECT_EQ((Header{kCmdErrorReply, 4}), client.answer());

    const auto small = patternBytes(100);
    client.upload(kCmdFirmware, small);
    client.sendRaw(kCmdFirmware, 1, std::nullopt, small.data(), small.size());
    EXPECT_EQ((Header{kCmdErrorReply, 2}), client.answer());
    EXPECT_EQ(small, sim.storedBytes(0, kCmdFirmware));
}

// After the reboot, block 1 is refused with code 2, as when no block 0 was sent.
TEST(SimUploads, ARebootForgetsTheStreamInProgress) {
    SimProcess sim;
    BlockClient client(sim.address());
    const auto stream = patternBytes(1200);
    client.sendBlock(kCmdFirmware, 0, stream, crcOf(stream));
    ASSERT_EQ((Header{kCmdFirmware, 0}), client.answer());
    client.sendRaw(kCmdReboot, 0, std::nullopt, nullptr, 0);
    ASSERT_EQ((Header{kCmdReboot, 0}), client.answer());
    client.sendBlock(kCmdFirmware, 1, stream, crcOf(stream));
    EXPECT_EQ((Header{kCmdErrorReply, 2}), client.answer());
}

TEST(SimUploads, AStreamThatCannotBeWrittenGetsAWriteError) {
    SimProcess sim;
    // Removing the store directory after start-up makes creating the stream file fail, which the
    // simulator answers with error 5.
    std::filesystem::remove_all(sim.storeDir());
    BlockClient client(sim.address());
    const auto stream = patternBytes(300);
    client.sendBlock(kCmdFileSystem, 0, stream, crcOf(stream));
    EXPECT_EQ((Header{kCmdErrorReply, 5}), client.answer());
    EXPECT_TRUE(sim.waitForLog("refused " + sim.address() + " cmd=4 seq=0: cannot create"));
}

// The answers the device gives to blocks 0, 1 and 2 of a 3-block stream under a switch.
struct BlockFaultCase {
    const char* name;
    const char* switches;
    std::vector<std::vector<Header>> answers; // per block, the 4-byte answers in order
    std::size_t storedBytes;
};

// Names the row in test listings.
void PrintTo(const BlockFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SimBlockFaults : public ::testing::TestWithParam<BlockFaultCase> {};

// The stream is 2*512+10 = 1034 bytes, so blocks 0 and 1 are full and block 2 carries 10. After
// each block, answers are read until a 150 ms silence, so repeated and extra answers are all seen.
TEST_P(SimBlockFaults, AnswerAsConfigured) {
    const BlockFaultCase& c = GetParam();
    SimProcess sim({c.switches});
    BlockClient client(sim.address());
    const auto stream = patternBytes(2 * kBlockPayload + 10);
    for (std::uint16_t k = 0; k < c.answers.size(); ++k) {
        client.sendBlock(kCmdFirmware, k, stream, crcOf(stream));
        std::vector<Header> got;
        while (const auto h = client.answer())
            got.push_back(*h);
        EXPECT_EQ(c.answers[k], got) << "block " << k;
    }
    EXPECT_EQ(c.storedBytes, sim.storedBytes(0, kCmdFirmware).size());
}

// 512 bytes are stored when only block 0 lands, 1024 for two blocks, and 1034 for all three.
// Silent and unacknowledged blocks are still stored. Switches for command 4 leave command 2
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Table, SimBlockFaults,
    ::testing::Values(
        BlockFaultCase{"ErrorAtBlock1", "error-at=1:5", {{{2, 0}}, {{0x50, 5}}}, 512},
        BlockFaultCase{"ErrorAtBlock0", "error-at=0:3", {{{0x50, 3}}}, 0},
        BlockFaultCase{"NoAckForBlock1", "no-ack=1", {{{2, 0}}, {}, {{2, 2}}}, 1034},
        BlockFaultCase{
            "StaleAckBeforeBlock2", "stale-ack=2", {{{2, 0}}, {{2, 1}}, {{2, 1}, {2, 2}}}, 1034},
        BlockFaultCase{"EveryAckTwice", "twice=2", {{{2, 0}, {2, 0}}, {{2, 1}, {2, 1}}}, 1024},
        BlockFaultCase{"WrongSequence", "sequence=2:9", {{{2, 9}}, {{2, 9}}}, 1024},
        BlockFaultCase{"SilentCommand2", "silent=2", {{}, {}, {}}, 1034},
        BlockFaultCase{"FaultsOfCommand4Only", "silent=4,error-at=7:1", {{{2, 0}}}, 512}),
    [](const auto& info) { return std::string(info.param.name); });
