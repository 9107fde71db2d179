// The Block CRC's sixteen-byte steps against the rule taken bit by bit, for every length
// around the step and for data split at any point.
#include "block_crc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reference rule for comparison: the value starts at 0xFFFF and takes each byte's bits from the
// lowest one up, shifting right and folding in 0x24CA whenever the low bit of crc XOR data is 1.
std::uint16_t bitByBit(const std::vector<std::uint8_t>& data) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t d : data)
        for (int k = 0; k < 8; ++k) {
            crc = ((crc ^ d) & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x24CA)
                                  : static_cast<std::uint16_t>(crc >> 1);
            d >>= 1;
        }
    return crc;
}

// Repeatable bytes from a linear congruential generator. Each byte is bits 16 to 23 of the new
// state, so the same seed always gives the same data.
std::vector<std::uint8_t> noise(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return v;
}

TEST(BlockCrcSteps, EveryLengthUpToThreeSteps) {
    // Lengths 0 to 49 cover every remainder around zero, one and two sixteen-byte steps, then
    // three whole steps (48 bytes) and one byte past them.
    for (std::size_t n = 0; n <= 49; ++n) {
        const auto data = noise(n, static_cast<std::uint32_t>(n));
        EXPECT_EQ(bitByBit(data), zelk::blockCrcUpdate(0xFFFF, data.data(), data.size())) << n;
    }
}

TEST(BlockCrcSteps, ASplitAnywhereGivesTheSameValue) {
    const auto data = noise(100, 7);
    const std::uint16_t whole = bitByBit(data);
    // The first value is fed back as the start of the second call, so the update may keep no state
    // beyond the value it returns.
    for (std::size_t cut = 0; cut <= data.size(); ++cut) {
        const std::uint16_t first = zelk::blockCrcUpdate(0xFFFF, data.data(), cut);
        EXPECT_EQ(whole, zelk::blockCrcUpdate(first, data.data() + cut, data.size() - cut)) << cut;
    }
}

TEST(BlockCrcSteps, AStreamLongerThanOneReadChunk) {
    const auto data = noise(3 * 65536 + 13, 99);
    zelk::MemoryStream stream(data);
    EXPECT_EQ(bitByBit(data), zelk::blockCrc(stream));
    // After computing, blockCrc must leave the stream back at position 0.
    EXPECT_EQ(0u, stream.position());
}

} // namespace
