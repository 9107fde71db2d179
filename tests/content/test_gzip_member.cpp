/*
 * Tests the gzip member writer: the exact member for empty input, the mapping from level index to
 * zlib level, and the rule for the deflate buffer's capacity. It also covers failure on a source
 * that ends early, round trips through zlib and the gzip program at every level index, and
 * appending behind bytes a destination already holds.
 */
#include "gzip_member.h"
#include "gzip_readers.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using zelk::MemoryStream;
using zelk::test::Bytes;

// The source is left at its end on purpose, since writeMember must compress from byte zero anyway.
// The destination must come back rewound to position 0.
Bytes memberOf(const Bytes& input, int levelIndex = zelk::gzip::kBestLevelIndex) {
    MemoryStream source(input);
    source.seek(source.size()); // the writer reads from the start whatever the position
    MemoryStream destination;
    EXPECT_TRUE(zelk::gzip::writeMember(source, destination, levelIndex));
    EXPECT_EQ(0u, destination.position());
    return destination.bytes();
}

// Reads four bytes as a little-endian 32-bit value. Casting the top byte keeps its shift by 24 out
// of int's sign bit.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// An empty input still gives a complete member of exactly these twenty bytes, starting with the
// same ten header bytes the round-trip test checks.
TEST(GzipMember, EmptyInputIsTheTwentyByteMember) {
    const Bytes expected = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B,
                            0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(expected, memberOf({}));
}

// Level indexes 0 to 3 map to zlib levels 0, 1, -1 and 9.
TEST(GzipMember, LevelTable) {
    EXPECT_EQ(0, zelk::gzip::zlibLevel(0));
    EXPECT_EQ(1, zelk::gzip::zlibLevel(1));
    EXPECT_EQ(-1, zelk::gzip::zlibLevel(2));
    EXPECT_EQ(9, zelk::gzip::zlibLevel(3));
}

// The comments trace the rule: n + n / 10 + 12, raised to the next multiple of 256, with exact
// multiples kept. For 223 that is 257, which becomes 512. For 1048576 it is 1153445, which becomes
// 1153536; adding 255 and clearing the low byte gives the same value.
TEST(GzipMember, CapacityIsRaisedToWholePagesOf256) {
    EXPECT_EQ(256u, zelk::gzip::deflateCapacity(0));
    EXPECT_EQ(256u, zelk::gzip::deflateCapacity(221)); // 221 + 22 + 12 = 255
    EXPECT_EQ(256u, zelk::gzip::deflateCapacity(222)); // 256 exactly stays
    EXPECT_EQ(512u, zelk::gzip::deflateCapacity(223));
    EXPECT_EQ(1048576u + 104857u + 267u - ((1048576u + 104857u + 267u) & 0xFF),
              zelk::gzip::deflateCapacity(1048576));
}

// A source that ends before its size, as a file cut while read.
class ShortStream : public zelk::UploadStream {
  public:
    std::uint64_t size() const override { return 100; }
    std::uint64_t position() const override { return pos_; }
    void seek(std::uint64_t p) override { pos_ = p; }
    std::size_t read(std::uint8_t* buffer, std::size_t n) override {
        const std::size_t count = pos_ < 40 ? std::min<std::size_t>(n, 40 - pos_) : 0;
        std::fill(buffer, buffer + count, 'x');
        pos_ += count;
        return count;
    }

  private:
    std::uint64_t pos_ = 0;
};

// A short read must fail the whole member and leave the destination empty, with no partial member
// in it.
TEST(GzipMember, SourceEndingEarlyIsAFailureWithNothingWritten) {
    ShortStream source;
    MemoryStream destination;
    EXPECT_FALSE(zelk::gzip::writeMember(source, destination, 3));
    EXPECT_EQ(0u, destination.size());
}

struct RoundTripCase {
    const char* name;
    Bytes input;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

// Pseudo-random bytes that repeat for one seed.
Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(gen());
    return b;
}

// Repeats one line of markup and cuts it to exactly n bytes.
Bytes textBytes(std::size_t n) {
    const std::string words = "<div class=\"row\">Zelk device page, line of text. </div>\r\n";
    Bytes b;
    while (b.size() < n)
        b.insert(b.end(), words.begin(), words.end());
    b.resize(n);
    return b;
}

class GzipRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// At each level index the member must have the fixed header, a last four bytes equal to the input
// length, and inflate back to the input through zlib. The default level is also checked once with
// the gzip program.
TEST_P(GzipRoundTrip, StandardReadersGiveTheInputBack) {
    const Bytes& input = GetParam().input;
    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE("level index " + std::to_string(level));
        const Bytes member = memberOf(input, level);
        ASSERT_GE(member.size(), 18u);
        // Header fields: no time stamp, no extra flags, OS 11.
        EXPECT_EQ(Bytes({0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0x0B}),
                  Bytes(member.begin(), member.begin() + 10));
        EXPECT_EQ(input.size(), le32(member, member.size() - 4));
        const auto zlibOut = zelk::test::gunzipWithZlib(member);
        ASSERT_TRUE(zlibOut.has_value());
        EXPECT_TRUE(*zlibOut == input);
    }
    zelk::test::TempDir dir;
    const auto programOut = zelk::test::gunzipWithProgram(memberOf(input), dir.path());
    ASSERT_TRUE(programOut.has_value());
    EXPECT_TRUE(*programOut == input);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, GzipRoundTrip,
    ::testing::Values(RoundTripCase{"empty", {}}, RoundTripCase{"one_byte", {0x41}},
                      RoundTripCase{"text", textBytes(5000)},
                      RoundTripCase{"random", randomBytes(70000, 7)},
                      RoundTripCase{"one_MiB_text", textBytes(1 << 20)},
                      RoundTripCase{"one_MiB_random", randomBytes(1 << 20, 11)}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike writeMember, appendMember takes bytes, writes after what the destination already holds
// and leaves the position at the end. The member starts at byte 4, behind "HEAD".
TEST(GzipMember, AppendsBehindWhatTheDestinationHolds) {
    MemoryStream destination;
    destination.write("HEAD", 4);
    const Bytes input = textBytes(3000);
    ASSERT_TRUE(zelk::gzip::appendMember(input, destination, 3));
    EXPECT_EQ(destination.size(), destination.position());
    const Bytes member(destination.bytes().begin() + 4, destination.bytes().end());
    EXPECT_EQ(input, zelk::test::gunzipWithZlib(member).value_or(Bytes{}));
}

} // namespace
