#include "protocol.h"

#include <gtest/gtest.h>

using namespace zelk::proto;

TEST(Protocol, ProbeBytes) {
    const auto p = encodeProbe();
    EXPECT_EQ((std::array<std::uint8_t, 6>{0, 0, 0, 0, 0x68, 0x34}), p);
}

#include "block_crc.h"

TEST(BlockCrc, CheckValues) {
    struct Case {
        std::string input;
        std::uint16_t crc;
    };
    for (const Case& c : {Case{"", 0xFFFF}, Case{"abc", 0x0EF7}, Case{"123456789", 0x03EC}}) {
        zelk::MemoryStream s(std::vector<std::uint8_t>(c.input.begin(), c.input.end()));
        s.seek(2);
        EXPECT_EQ(c.crc, zelk::blockCrc(s)) << c.input;
        EXPECT_EQ(0u, s.position());
    }
}
