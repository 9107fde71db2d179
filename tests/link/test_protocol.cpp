/*
 * Checks the device protocol's byte layouts against hand-written datagrams: the request encoders,
 * the Announce in both directions, upload blocks with and without a CRC, the fields and name of
 * the network record, and the per-command table of reply size, attempts and time-out. acceptReply
 * and judgeAck are driven by tables of replies, each case changing the length, header or magic
 * that decides whether a reply is taken. The block CRC is checked against known values and against
 * a bit-by-bit computation of the same rule. Header words are written big-endian everywhere, while
 * the Announce sizes are read little-endian.
 */
#include "block_crc.h"
#include "protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zelk::proto;

namespace {
// Writes each int as one byte, so cases can be spelled as plain number lists.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> v;
    for (int b : list)
        v.push_back(static_cast<std::uint8_t>(b));
    return v;
}
// Copies an encoder's fixed-size array into a vector so that it compares with bytes().
template <std::size_t N> std::vector<std::uint8_t> vec(const std::array<std::uint8_t, N>& a) {
    return {a.begin(), a.end()};
}
} // namespace

TEST(Datagrams, Requests) {
    // Requests carry the command in bytes 0–1 and a sequence in bytes 2–3, both big-endian and
    // here zero; the probe is command 0 with the magic 0x68 0x34 added.
    EXPECT_EQ(bytes({0, 0, 0, 0, 0x68, 0x34}), vec(encodeProbe()));
    EXPECT_EQ(bytes({0, 1, 0, 0}), vec(encodeShortRequest(kCmdReboot)));
    EXPECT_EQ(bytes({0, 5, 0, 0}), vec(encodeShortRequest(kCmdReadStartup)));
    EXPECT_EQ(bytes({0, 7, 0, 0}), vec(encodeShortRequest(kCmdReadNetwork)));
    StartupConfig config{};
    for (std::size_t i = 0; i < config.size(); ++i)
        config[i] = static_cast<std::uint8_t>(0x10 + i);
    // The startup write is the four-byte header of command 6 followed by the 14 configuration
    // bytes, 18 bytes in all.
    EXPECT_EQ(bytes({0, 6, 0, 0, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A,
                     0x1B, 0x1C, 0x1D}),
              vec(encodeStartupWrite(config)));
    // Command 0x0050 with the error code big-endian, so 0x0102 becomes 01 02.
    EXPECT_EQ(bytes({0x00, 0x50, 0x01, 0x02}), vec(encodeErrorReply(0x0102)));
    EXPECT_EQ(bytes({0x00, 0x04, 0x12, 0x34}), vec(encodeAck(4, 0x1234)));
}

TEST(Datagrams, AnnounceBothWays) {
    // Header AA BB CC DD, magic 68 34, the MAC at 6–11, 105 at byte 12, the flash size at 14–17
    // and the filesystem usage at 18–21, both little-endian: 00 00 10 00 is 0x00100000.
    const AnnounceBytes wire{0xAA, 0xBB, 0xCC, 0xDD, 0x68, 0x34, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E,
                             0x5F, 0x69, 0x00, 0x00, 0x00, 0x10, 0x00, 0x78, 0x56, 0x34, 0x12};
    const Announce a = decodeAnnounce(wire);
    EXPECT_EQ((Mac{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}), a.mac);
    EXPECT_EQ(105, a.libVersion);
    EXPECT_EQ(0x00100000u, a.flashSize);
    EXPECT_EQ(0x12345678u, a.fsUsage);
    EXPECT_EQ("0A:1B:2C:3D:4E:5F", formatMac(a.mac));
    // Decoding drops the header, so encoding takes the two header words back as arguments and
    // writes 0xAABB and 0xCCDD big-endian.
    EXPECT_EQ(wire, encodeAnnounce(a, {0xAABB, 0xCCDD}));
}

TEST(Datagrams, Blocks) {
    std::uint8_t out[kMaxDatagram];
    const std::uint8_t payload[3] = {1, 2, 3};
    // Four header bytes, then the optional CRC big-endian (0xBEEF as BE EF), then the payload: 4 +
    // 2 + 3 = 9.
    ASSERT_EQ(9u, encodeBlock(out, kCmdFirmware, 0, 0xBEEF, payload, 3));
    EXPECT_EQ(bytes({0, 2, 0, 0, 0xBE, 0xEF, 1, 2, 3}), std::vector<std::uint8_t>(out, out + 9));
    // Without a CRC the payload follows the header at once, 4 + 3 = 7, and the sequence 0x0102 is
    // written as 01 02.
    ASSERT_EQ(7u, encodeBlock(out, kCmdFileSystem, 0x0102, std::nullopt, payload, 3));
    EXPECT_EQ(bytes({0, 4, 1, 2, 1, 2, 3}), std::vector<std::uint8_t>(out, out + 7));
    std::vector<std::uint8_t> full(kBlockPayload, 0x55);
    // A full payload gives 518 bytes with a CRC and 516 without, so kBlockPayload is 512.
    EXPECT_EQ(518u, encodeBlock(out, kCmdFirmware, 0, 0, full.data(), full.size()));
    EXPECT_EQ(516u, encodeBlock(out, kCmdFirmware, 1, std::nullopt, full.data(), full.size()));
}

TEST(Datagrams, NetworkRecordFields) {
    NetDatagram d{};
    // Each byte holds its own offset, so every field read shows where the field lies: the IP at
    // 6–9, the DNS at 18–21 and the MAC at 40–45.
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<std::uint8_t>(i);
    EXPECT_TRUE(netBuiltinMac(d)); // byte 4 = 4, any non-zero
    EXPECT_TRUE(netDhcp(d));
    EXPECT_EQ((IPv4{6, 7, 8, 9}), netAddress(d, kNetIp));
    EXPECT_EQ((IPv4{18, 19, 20, 21}), netAddress(d, kNetDns));
    EXPECT_EQ((Mac{40, 41, 42, 43, 44, 45}), netMac(d));
    // The mask goes to bytes 10–13 in the order given, 255 first.
    setNetAddress(d, kNetMask, {255, 255, 255, 0});
    EXPECT_EQ(255, d[10]);
    EXPECT_EQ(0, d[13]);
    d[kNetBuiltinMac] = 0;
    EXPECT_FALSE(netBuiltinMac(d));
}

// Where the terminating zero must land, counted from the start of the name field.
struct NameCase {
    std::string name;
    std::size_t zeroAt; // 17: no zero written
};
class DeviceName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeviceName, WrittenWithOneZeroAndTheRestKept) {
    NetDatagram d;
    // 0xEE marks bytes that setNetName must leave alone: everything after its one zero, and the
    // kNetReset byte.
    d.fill(0xEE);
    const NameCase& c = GetParam();
    ASSERT_TRUE(setNetName(d, c.name));
    EXPECT_EQ(0, std::memcmp(d.data() + kNetName, c.name.data(), c.name.size()));
    if (c.zeroAt < kNetNameSize) {
        EXPECT_EQ(0, d[kNetName + c.zeroAt]);
        for (std::size_t i = c.zeroAt + 1; i < kNetNameSize; ++i)
            EXPECT_EQ(0xEE, d[kNetName + i]) << "byte after the zero changed at " << i;
    }
    EXPECT_EQ(0xEE, d[kNetReset]);
    EXPECT_EQ(c.name, netName(d));
}

// "Имя" is three Cyrillic letters of two UTF-8 bytes each, so its zero lands at 6; the
// sixteen-byte name puts its zero in the field's last byte, and the seventeen-byte one fills the
// field with no zero.
INSTANTIATE_TEST_SUITE_P(Names, DeviceName,
                         ::testing::Values(NameCase{"", 0}, NameCase{"zelk", 4},
                                           NameCase{"sixteen-bytes-ab", 16},
                                           NameCase{"seventeen-bytes-a", 17}, NameCase{"Имя", 6}));

TEST(Datagrams, NameLongerThanTheFieldIsRefusedUntouched) {
    NetDatagram d;
    d.fill(0xEE);
    // Eighteen bytes do not fit the 17-byte field, so the name is refused and no byte of the field
    // is written.
    EXPECT_FALSE(setNetName(d, std::string(18, 'x')));
    for (std::size_t i = 0; i < kNetNameSize; ++i)
        EXPECT_EQ(0xEE, d[kNetName + i]);
}

TEST(Datagrams, SeventeenByteNameWithoutZeroReadsWhole) {
    NetDatagram d{};
    std::memset(d.data() + kNetName, 'n', kNetNameSize);
    // 0xFF right after the field would show up in the result if the read ran past the field's 17
    // bytes.
    d[kNetReset] = 0xFF;
    EXPECT_EQ(std::string(17, 'n'), netName(d));
}

// Per command: its code, the reply size in bytes, the number of attempts and the time-out in
// milliseconds.
TEST(CommandTable, Rows) {
    struct Row {
        std::uint16_t code;
        std::size_t size;
        int attempts;
        int timeout;
    };
    // Announce replies are 22 bytes, the startup read 18 (a header and 14 configuration bytes) and
    // the network read 46; every other command is answered with a four-byte header.
    for (const Row& r :
         {Row{0, 22, 10, 500}, Row{1, 4, 1, 500}, Row{2, 4, 4, 1000}, Row{4, 4, 4, 1000},
          Row{5, 18, 3, 500}, Row{6, 4, 3, 500}, Row{7, 46, 4, 500}, Row{8, 4, 4, 500}}) {
        const CommandRule* rule = commandRule(r.code);
        ASSERT_NE(nullptr, rule) << r.code;
        EXPECT_EQ(r.size, rule->replySize) << r.code;
        EXPECT_EQ(r.attempts, rule->attempts) << r.code;
        EXPECT_EQ(r.timeout, rule->timeoutMs) << r.code;
    }
    // Command 3 and the error-reply code have no rule and give nullptr.
    EXPECT_EQ(nullptr, commandRule(3));
    EXPECT_EQ(nullptr, commandRule(kCmdErrorReply));
}

struct AcceptCase {
    const char* what;
    std::uint16_t command;
    std::vector<std::uint8_t> reply;
    bool accepted;
};
class Acceptance : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(Acceptance, Rule) {
    const AcceptCase& c = GetParam();
    EXPECT_EQ(c.accepted, acceptReply(c.command, c.reply.data(), static_cast<int>(c.reply.size())))
        << c.what;
}

namespace {
// length zero bytes with the header byte at 0, and the magic at 4–5 when the length leaves room
// for it.
std::vector<std::uint8_t> announce(int length, int magic0, int magic1, int header = 0) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(length), 0);
    v[0] = static_cast<std::uint8_t>(header);
    if (length > 5) {
        v[4] = static_cast<std::uint8_t>(magic0);
        v[5] = static_cast<std::uint8_t>(magic1);
    }
    return v;
}
// n zero bytes beginning with the bytes of head.
std::vector<std::uint8_t> sized(std::size_t n, std::initializer_list<int> head) {
    std::vector<std::uint8_t> v(n, 0);
    std::size_t i = 0;
    for (int b : head)
        v[i++] = static_cast<std::uint8_t>(b);
    return v;
}
} // namespace

// An Announce needs exactly 22 bytes with 0x68 0x34 in that order, and its header is ignored.
// Reboot and the startup write take only the exact echo 0, command, 0, 0. The startup read is
// taken at 18 bytes whatever its header, even an error reply's. The network read needs 46 bytes
// echoing command 7 with any sequence, and the network write takes any sequence but not an error
// reply.
INSTANTIATE_TEST_SUITE_P(
    Table, Acceptance,
    ::testing::Values(
        AcceptCase{"announce 22 bytes", 0, announce(22, 0x68, 0x34), true},
        AcceptCase{"announce any header", 0, announce(22, 0x68, 0x34, 0xFF), true},
        AcceptCase{"announce 21 bytes", 0, announce(21, 0x68, 0x34), false},
        AcceptCase{"announce 23 bytes", 0, announce(23, 0x68, 0x34), false},
        AcceptCase{"announce magic big-endian", 0, announce(22, 0x34, 0x68), false},
        AcceptCase{"reboot ok", 1, bytes({0, 1, 0, 0}), true},
        AcceptCase{"reboot sequence 1", 1, bytes({0, 1, 0, 1}), false},
        AcceptCase{"reboot sequence 5", 1, bytes({0, 1, 0, 5}), false},
        AcceptCase{"reboot error reply", 1, bytes({0, 0x50, 0, 0}), false},
        AcceptCase{"reboot 3 bytes", 1, bytes({0, 1, 0}), false},
        AcceptCase{"reboot 5 bytes", 1, bytes({0, 1, 0, 0, 0}), false},
        AcceptCase{"startup read any header", 5, sized(18, {0xDE, 0xAD, 0xBE, 0xEF}), true},
        AcceptCase{"startup read error code header", 5, sized(18, {0, 0x50, 0, 1}), true},
        AcceptCase{"startup read 17 bytes", 5, sized(17, {0, 5}), false},
        AcceptCase{"startup write ok", 6, bytes({0, 6, 0, 0}), true},
        AcceptCase{"startup write sequence 1", 6, bytes({0, 6, 0, 1}), false},
        AcceptCase{"startup write error reply", 6, bytes({0, 0x50, 0, 5}), false},
        AcceptCase{"network read ok", 7, sized(46, {0, 7, 0x12, 0x34}), true},
        AcceptCase{"network read other code", 7, sized(46, {0, 8}), false},
        AcceptCase{"network read 45 bytes", 7, sized(45, {0, 7}), false},
        AcceptCase{"network write ok", 8, bytes({0, 8, 0, 0}), true},
        AcceptCase{"network write non-zero sequence", 8, bytes({0, 8, 0xAB, 0xCD}), true},
        AcceptCase{"network write error reply", 8, bytes({0, 0x50, 0, 0}), false},
        AcceptCase{"no reply", 1, {}, false}));

// -1 is the value of a failed receive; it is refused even though the buffer holds a correct
// acknowledgement.
TEST(Acceptance, FailureValueIsNeverAccepted) {
    const auto r = encodeAck(kCmdReboot, 0);
    EXPECT_FALSE(acceptReply(kCmdReboot, r.data(), -1));
}

struct AckCase {
    const char* what;
    std::vector<std::uint8_t> reply;
    AckVerdict verdict;
    std::uint16_t errorCode;
};
class UploadAck : public ::testing::TestWithParam<AckCase> {};

// Each reply is judged as the acknowledgement of firmware block 7.
TEST_P(UploadAck, Judged) {
    const AckCase& c = GetParam();
    const AckJudgement j =
        judgeAck(kCmdFirmware, 7, c.reply.data(), static_cast<int>(c.reply.size()));
    EXPECT_EQ(c.verdict, j.verdict) << c.what;
    if (c.verdict == AckVerdict::ErrorReply) {
        EXPECT_EQ(c.errorCode, j.errorCode) << c.what;
    }
}

// Only 0, 2, 0, 7 acknowledges. A stale sequence, another command or a length other than four is
// Wrong. An error reply carries its code big-endian, so 1, 0 gives 256.
INSTANTIATE_TEST_SUITE_P(
    Table, UploadAck,
    ::testing::Values(AckCase{"acknowledged", bytes({0, 2, 0, 7}), AckVerdict::Acknowledged, 0},
                      AckCase{"stale", bytes({0, 2, 0, 6}), AckVerdict::Wrong, 0},
                      AckCase{"other command", bytes({0, 4, 0, 7}), AckVerdict::Wrong, 0},
                      AckCase{"error 4", bytes({0, 0x50, 0, 4}), AckVerdict::ErrorReply, 4},
                      AckCase{"error 3", bytes({0, 0x50, 0, 3}), AckVerdict::ErrorReply, 3},
                      AckCase{"error big-endian code", bytes({0, 0x50, 1, 0}),
                              AckVerdict::ErrorReply, 256},
                      AckCase{"3 bytes", bytes({0, 2, 0}), AckVerdict::Wrong, 0},
                      AckCase{"5 bytes", bytes({0, 2, 0, 7, 0}), AckVerdict::Wrong, 0}));

// Codes 3 and 6, and any unknown code, give an empty text.
TEST(ErrorReplies, Texts) {
    EXPECT_EQ("Неверная команда", errorReplyText(0));
    EXPECT_EQ("Неверный режим", errorReplyText(1));
    EXPECT_EQ("Неверный адрес данных", errorReplyText(2));
    EXPECT_EQ("", errorReplyText(3));
    EXPECT_EQ("Неверный размер", errorReplyText(4));
    EXPECT_EQ("Ошибка записи", errorReplyText(5));
    EXPECT_EQ("", errorReplyText(6));
    EXPECT_EQ("", errorReplyText(0xFFFF));
}

TEST(BlockCrc, CheckValues) {
    struct Case {
        std::string input;
        std::uint16_t crc;
    };
    // An empty stream leaves the start value 0xFFFF unchanged.
    for (const Case& c : {Case{"", 0xFFFF}, Case{"abc", 0x0EF7}, Case{"123456789", 0x03EC}}) {
        zelk::MemoryStream s(std::vector<std::uint8_t>(c.input.begin(), c.input.end()));
        // The stream is moved to 2 first, yet the CRC covers the whole stream and the position is
        // back at 0 afterwards.
        s.seek(2);
        EXPECT_EQ(c.crc, zelk::blockCrc(s)) << c.input;
        EXPECT_EQ(0u, s.position());
    }
}

TEST(BlockCrc, TableMatchesTheBitwiseRule) {
    // 131 is odd, so i * 131 + 7 runs through all 256 byte values every 256 bytes, and 3000 bytes
    // reach every table entry several times.
    std::vector<std::uint8_t> data(3000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    std::uint16_t bitwise = 0xFFFF;
    for (std::uint8_t d : data) {
        for (int k = 0; k < 8; ++k) {
            // One bit at a time, lowest first: if the low bit of the CRC xor the data is set,
            // shift right and xor 0x24CA, otherwise only shift.
            bitwise = ((bitwise ^ d) & 1) ? static_cast<std::uint16_t>((bitwise >> 1) ^ 0x24CA)
                                          : static_cast<std::uint16_t>(bitwise >> 1);
            d >>= 1;
        }
    }
    zelk::MemoryStream s(data);
    EXPECT_EQ(bitwise, zelk::blockCrc(s));
}
