// The device record's values taken from the Announce reply, and the startup byte encoding.
#include "pin_encoding.h"
#include "u_ZelkInfo.h"

#include <gtest/gtest.h>

using zelk::PinMode;

namespace {

// A startup byte with the mode and level it must read as.
struct PinCase {
    std::uint8_t byte;
    PinMode mode;
    bool high;
};

class StartupByte : public ::testing::TestWithParam<PinCase> {};

TEST_P(StartupByte, ReadsModeAndLevel) {
    const PinCase& c = GetParam();
    EXPECT_EQ(c.mode, zelk::pinMode(c.byte)) << std::hex << int(c.byte);
    EXPECT_EQ(c.high, zelk::pinHigh(c.byte)) << std::hex << int(c.byte);
}

// High four bits 0 read as not configured, 2 as output, and 1, 3 and F all as input. The level is
// high exactly when the low four bits are not zero, as 0x0F and 0xF8 show.
INSTANTIATE_TEST_SUITE_P(
    AnyByteADeviceSends, StartupByte,
    ::testing::Values(PinCase{0x00, PinMode::NotConfigured, false},
                      PinCase{0x01, PinMode::NotConfigured, true},
                      PinCase{0x0F, PinMode::NotConfigured, true},
                      PinCase{0x10, PinMode::Input, false}, PinCase{0x11, PinMode::Input, true},
                      PinCase{0x20, PinMode::Output, false}, PinCase{0x21, PinMode::Output, true},
                      PinCase{0x2F, PinMode::Output, true}, PinCase{0x30, PinMode::Input, false},
                      PinCase{0xF8, PinMode::Input, true}));

// encodePin writes only the six bytes below, and each one reads back as the mode and level it came
// from.
TEST(StartupByte, WritesOnlyTheSixKnownBytes) {
    const struct {
        PinMode mode;
        bool high;
        std::uint8_t byte;
    } cases[] = {{PinMode::NotConfigured, false, 0x00}, {PinMode::NotConfigured, true, 0x01},
                 {PinMode::Input, false, 0x10},         {PinMode::Input, true, 0x11},
                 {PinMode::Output, false, 0x20},        {PinMode::Output, true, 0x21}};
    for (const auto& c : cases) {
        const std::uint8_t written = zelk::encodePin(c.mode, c.high);
        EXPECT_EQ(c.byte, written);
        EXPECT_EQ(c.mode, zelk::pinMode(written));
        EXPECT_EQ(c.high, zelk::pinHigh(written));
    }
}

TEST(DeviceRecord, ValuesComeFromTheAnnounceInTheirByteOrders) {
    // The MAC is at 6–11 and 105 comes from byte 12. The flash size 00 00 40 00 at 14–17 reads
    // little-endian as 0x00400000, and 78 56 34 12 gives 0x12345678.
    const zelk::proto::AnnounceBytes announce{0x00, 0x00, 0x00, 0x00, 0x68, 0x34, 0x0A, 0x1B,
                                              0x2C, 0x3D, 0x4E, 0x5F, 0x69, 0x00, 0x00, 0x00,
                                              0x40, 0x00, 0x78, 0x56, 0x34, 0x12};
    zelk::proto::StartupConfig config{};
    config[13] = 0x21;
    const TZelkWebInfo record(announce, "192.168.1.37", config, false);
    EXPECT_EQ((zelk::proto::Mac{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}), record.mac());
    EXPECT_EQ(105, record.libraryVersion());
    EXPECT_EQ(0x00400000u, record.flashSize());
    EXPECT_EQ(0x12345678u, record.fsUsage());
    EXPECT_EQ(announce, record.Announce);
    EXPECT_EQ(config, record.StartupConfig);
    EXPECT_EQ("192.168.1.37", record.IP);
    EXPECT_FALSE(record.Failed);
}

// The record built from the startup read's result: a device that gave no configuration is
// listed all zero with the failed flag, so that every device action stays disabled.
TEST(DeviceRecord, BuiltFromTheStartupReadResult) {
    zelk::proto::AnnounceBytes announce{};
    announce[4] = 0x68;
    zelk::proto::StartupConfig config{};
    config[0] = 0x21;
    // A configuration from the startup read gives a record that is not marked failed and keeps the
    // configuration as it is.
    const TZelkWebInfo read(announce, "10.0.0.2", std::optional(config));
    EXPECT_FALSE(read.Failed);
    EXPECT_EQ(config, read.StartupConfig);
    EXPECT_EQ("10.0.0.2", read.IP);
    EXPECT_EQ(announce, read.Announce);

    const TZelkWebInfo silent(announce, "10.0.0.3", std::nullopt);
    EXPECT_TRUE(silent.Failed);
    EXPECT_EQ(zelk::proto::StartupConfig{}, silent.StartupConfig);
    EXPECT_EQ("10.0.0.3", silent.IP);
    EXPECT_EQ(announce, silent.Announce);
}

} // namespace
