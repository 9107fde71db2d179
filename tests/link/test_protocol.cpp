#include "protocol.h"

#include <gtest/gtest.h>

using namespace zelk::proto;

TEST(Protocol, ProbeBytes) {
    const auto p = encodeProbe();
    EXPECT_EQ((std::array<std::uint8_t, 6>{0, 0, 0, 0, 0x68, 0x34}), p);
}
