// The startup configuration exchanges against zelk-sim on loopback.
#include "protocol.h"
#include "sim_process.h"
#include "startup_exchange.h"

#include <gtest/gtest.h>

using zelk::readStartupConfig;
using zelk::writeStartupConfig;
using zelk::proto::StartupConfig;
using zelk::test::SimProcess;

namespace {

// The same fourteen bytes given twice: as the hex text for the simulator's startup switch, and as
// the StartupConfig a read is expected to return.
const char* const kStartupHex = "0001101120210F30000000000021";
const StartupConfig kStartup{0x00, 0x01, 0x10, 0x11, 0x20, 0x21, 0x0F,
                             0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21};

struct ReadCase {
    std::string switches; // "%s" stands for an address of no device
    bool taken;
};

class StartupRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StartupRead, TakesAnyEighteenByteReplyFromTheDevice) {
    // The startup bytes always come first, and a case's fault switch is appended after a comma.
    // The first %s is replaced by a fresh loopback address that the simulator does not own.
    std::string switches = "startup=" + std::string(kStartupHex);
    if (!GetParam().switches.empty()) {
        std::string fault = GetParam().switches;
        const auto mark = fault.find("%s");
        if (mark != std::string::npos)
            fault.replace(mark, 2, zelk::test::nextLoopbackAddress());
        switches += "," + fault;
    }
    SimProcess sim({switches});
    const auto config = readStartupConfig(sim.address());
    // A taken reply must give exactly the configured bytes, so a reply read at the wrong offset
    // fails as well.
    EXPECT_EQ(GetParam().taken ? std::optional(kStartup) : std::nullopt, config);
}

INSTANTIATE_TEST_SUITE_P(
    Device, StartupRead,
    ::testing::Values(ReadCase{"", true},
                      // The header is not examined, an Error reply's code included.
                      ReadCase{"command=5:80,sequence=5:7", true}, ReadCase{"other-port=5", true},
                      // A stranger's copy uses one receive; the device's own reply follows.
                      ReadCase{"extra-from=5:%s", true}, ReadCase{"delay=5:700", true},
                      ReadCase{"silent=5", false}, ReadCase{"length=5:17", false},
                      ReadCase{"length=5:19", false}, ReadCase{"error=5:1", false},
                      // Replies from another address are never taken.
                      ReadCase{"from=5:%s", false}));

struct WriteCase {
    std::string switches;
    bool acknowledged;
};

class StartupWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(StartupWrite, NeedsCommand6AndSequence0FromTheDevice) {
    // Unlike the read cases, these switches form the whole list, with no startup bytes, and a %s
    // is again replaced by a fresh loopback address.
    std::string fault = GetParam().switches;
    const auto mark = fault.find("%s");
    if (mark != std::string::npos)
        fault.replace(mark, 2, zelk::test::nextLoopbackAddress());
    SimProcess sim({fault});
    // The cases accept a reply from any port of the device's address only when it carries command
    // 6 and sequence 0. A five-byte reply, an Error reply, silence or another address all give
    // false.
    EXPECT_EQ(GetParam().acknowledged, writeStartupConfig(sim.address(), kStartup));
}

INSTANTIATE_TEST_SUITE_P(
    Device, StartupWrite,
    ::testing::Values(WriteCase{"", true}, WriteCase{"other-port=6", true},
                      WriteCase{"sequence=6:1", false}, WriteCase{"command=6:5", false},
                      WriteCase{"error=6:0", false}, WriteCase{"length=6:5", false},
                      WriteCase{"silent=6", false}, WriteCase{"from=6:%s", false}));

TEST(StartupWrite, TheDeviceGetsTheBytesAndALaterReadGivesThemBack) {
    SimProcess sim;
    ASSERT_TRUE(writeStartupConfig(sim.address(), kStartup));
    // The simulator's log must show the 18-byte write with command 6 and sequence 0 before the
    // read-back is compared.
    ASSERT_TRUE(sim.waitForLog("len=18 cmd=6 seq=0"));
    EXPECT_EQ(kStartup, readStartupConfig(sim.address()));
}

TEST(StartupRead, ADeviceThatCannotReadStillTakesAWrite) {
    SimProcess sim({"silent=5"});
    // silent=5 mutes only the read exchange, so the write that follows is still acknowledged.
    EXPECT_FALSE(readStartupConfig(sim.address()).has_value());
    EXPECT_TRUE(writeStartupConfig(sim.address(), kStartup));
}

TEST(StartupRead, ATextThatIsNoAddressGivesNothing) {
    // Neither a name nor an empty text is an address. The read gives nothing and the write reports
    // false, with no simulator running.
    EXPECT_FALSE(readStartupConfig("not-an-address").has_value());
    EXPECT_FALSE(writeStartupConfig("", kStartup));
}

} // namespace
