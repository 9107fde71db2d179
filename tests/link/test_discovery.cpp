// The search with an injected address list, loopback only: devices of zelk-sim, or a
// scripted peer, listen on the broadcast address 127.X.Y.255 of the probed 127.X.Y.Z.
#include "discovery.h"
#include "plain_peer.h"
#include "protocol.h"
#include "recording_sinks.h"
#include "sim_process.h"
#include "u_ZelkInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace zelk;
using zelk::test::SimConfig;
using zelk::test::SimProcess;

namespace {

// Every sink call in one list, to check the order across the three sinks.
class Journal : public test::RecordingProgress,
                public test::RecordingStatus,
                public test::RecordingDevices {
  public:
    // Each override first hands the call to its recording base, so that the base's own fields
    // (position, texts, entries) stay as other tests read them, and then adds one line to all.
    void SetMax(int maximum) override {
        RecordingProgress::SetMax(maximum);
        all.push_back("max " + std::to_string(maximum));
    }
    void StepPosition() override {
        RecordingProgress::StepPosition();
        all.push_back("step");
    }
    void SetPosition(int value) override {
        RecordingProgress::SetPosition(value);
        all.push_back("pos " + std::to_string(value));
    }
    void showStatus(const std::string& text) override {
        RecordingStatus::showStatus(text);
        all.push_back("status " + text);
    }
    void appendDevice(const std::string& text, std::unique_ptr<TZelkWebInfo> record) override {
        // The line is built before the base call, because the record is moved into the base's list
        // and record is empty after that.
        all.push_back("device " + text + " " + record->IP);
        RecordingDevices::appendDevice(text, std::move(record));
    }
    // One line per sink call, in call order: "max N", "step", "pos N", "status text" or "device
    // text IP".
    std::vector<std::string> all;
};

// A network of its own on loopback, "127.X.Y.", where only its broadcast address 127.X.Y.255
// gets a listener. X lies above the range of the test support's addresses, so that no other
// test program binds there; the process id and a counter pick the rest.
std::string freshNetwork() {
    // The counter is shared by every call in the process, so two networks asked for by one test
    // differ in Y.
    static std::atomic<unsigned> counter{0};
    const auto pid = static_cast<unsigned>(getpid());
    // X runs from 216 to 255; for pid 1234, 1234 % 40 = 34 gives X = 250.
    const unsigned x = 216 + pid % 40;
    // For pid 1234 the first call gives Y = (30 * 7 + 0) % 256 = 210, so the network is
    // "127.250.210.", and the next call gives 211.
    const unsigned y = (pid / 40 * 7 + counter++) % 256;
    return "127." + std::to_string(x) + "." + std::to_string(y) + ".";
}

// Short turns keep the tests quick; the turn count is what is tested.
constexpr int kTestTurnMs = 100;

// One search that uses the journal as all three sinks; the socket stays a member so that tests can
// check afterwards whether it was ever opened.
struct Search {
    Journal journal;
    UdpSocket socket;
    void run(
        const std::vector<std::string>& addresses,
        const std::function<bool()>& stop = [] { return false; }, int turnMs = kTestTurnMs) {
        // Without broadcast enabled a send to a .255 address fails, as the UdpSocket tests show,
        // so no probe would go out.
        socket.enableBroadcast();
        // The receive time-out is the length of one turn; the tests count ten turns per address.
        socket.setTimeout(turnMs);
        runDiscovery(socket, addresses, journal, journal, journal, stop);
    }
};

std::vector<std::string> steps(int n) {
    return std::vector<std::string>(n, "step");
}
// Takes the left list by value and appends the right one, so expected journals can be written as
// sums of pieces.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Discovery, OnlyLoopbackSendsNoProbeAndJumpsTheProgress) {
    Search search;
    search.run({"127.0.0.1"});
    // Ten positions per address: the loopback address is skipped with a jump to 10, and it gets no
    // status of its own before the closing blank one.
    EXPECT_EQ((std::vector<std::string>{"max 10", "pos 10", "status "}), search.journal.all);
    EXPECT_FALSE(search.socket.isOpen()); // so nothing can have been sent
}

TEST(Discovery, AnEmptyListEndsAtOnceWithABlankStatus) {
    Search search;
    search.run({});
    // No address means a maximum of zero, no turns and only the closing blank status.
    EXPECT_EQ((std::vector<std::string>{"max 0", "status "}), search.journal.all);
}

TEST(Discovery, ProbesEveryAddressButTheLoopbackOneAndListsTheDevice) {
    const std::string net = freshNetwork();
    SimConfig config;
    // The hex pairs after startup= are the fourteen bytes checked in record.StartupConfig below.
    config.devices = {"mac=0A:1B:2C:3D:4E:5F,startup=0001101120210F30000000000021"};
    config.addresses = {net + "255"};
    SimProcess sim(config);
    Search search;
    search.run({"127.0.0.1", net + "7"});

    // Twenty positions for two addresses. The status names net.255, not the listed net.7. The
    // device line follows the first turn's step, and nine more steps finish that address's ten.
    const std::vector<std::string> expected =
        std::vector<std::string>{"max 20", "pos 10", "status Поиск в сети " + net + "255...",
                                 "step", "device 0A:1B:2C:3D:4E:5F " + net + "255"} +
        steps(9) + std::vector<std::string>{"status "};
    EXPECT_EQ(expected, search.journal.all);
    EXPECT_EQ(20, search.journal.position);
    ASSERT_EQ(1u, search.journal.entries.size());
    const TZelkWebInfo& record = *search.journal.entries[0].second;
    EXPECT_FALSE(record.Failed);
    EXPECT_EQ(
        (proto::StartupConfig{0x00, 0x01, 0x10, 0x11, 0x20, 0x21, 0x0F, 0x30, 0, 0, 0, 0, 0, 0x21}),
        record.StartupConfig);
    // Only net + "7" is probed, so the simulator logs exactly one six-byte datagram of command 0
    // with sequence 0.
    EXPECT_EQ(1u, sim.countLog("len=6 cmd=0 seq=0"));
}

TEST(Discovery, AnyOtherLoopbackAddressIsProbedAtItsBroadcastAddress) {
    test::PlainPeer listener("127.0.0.255", proto::kDevicePort);
    Search search;
    search.run({"127.0.0.2"});
    // run() has already returned, so the probe is waiting in the listener's queue; the one-second
    // wait only matters when no probe was sent.
    const auto probe = listener.receive(1000);
    ASSERT_TRUE(probe.has_value());
    // The same six bytes as encodeProbe(): four zero header bytes and the magic 0x68 0x34.
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 0, 0, 0x68, 0x34}), probe->bytes);
    // Nothing answers, so all ten turns of the address pass with steps only and no device line.
    const std::vector<std::string> expected =
        std::vector<std::string>{"max 10", "status Поиск в сети 127.0.0.255..."} + steps(10) +
        std::vector<std::string>{"status "};
    EXPECT_EQ(expected, search.journal.all);
}

struct ReplyCase {
    std::string switches; // "%s" stands for an address of no device
    int listed;
    bool failed;
};

class DiscoveryReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(DiscoveryReplies, ListOnlyAnnounceReplies) {
    const std::string net = freshNetwork();
    std::string switches = GetParam().switches;
    std::string stranger;
    // The switches go to the simulator as one device's settings; any "%s" is first replaced by a
    // fresh loopback address.
    const auto mark = switches.find("%s");
    if (mark != std::string::npos) {
        stranger = test::nextLoopbackAddress();
        switches.replace(mark, 2, stranger);
    }
    SimConfig config;
    config.devices = {switches};
    config.addresses = {net + "255"};
    SimProcess sim(config);
    Search search;
    search.run({net + "1"});
    ASSERT_EQ(static_cast<std::size_t>(GetParam().listed), search.journal.entries.size());
    for (const auto& [text, record] : search.journal.entries) {
        EXPECT_EQ(proto::formatMac(record->mac()), text);
        // The simulated device listens on net.255, so its replies come from there; with from= the
        // reply comes from the stranger address instead, and the record takes that one.
        EXPECT_EQ(stranger.empty() ? net + "255" : stranger, record->IP);
        EXPECT_EQ(GetParam().failed, record->Failed);
    }
    // Whatever was listed, the last status text is blank.
    EXPECT_EQ("", search.journal.last());
}

// Only an Announce of exactly 22 bytes is listed, so the 21- and 23-byte cases list nothing.
INSTANTIATE_TEST_SUITE_P(
    Device, DiscoveryReplies,
    ::testing::Values(ReplyCase{"", 1, false}, ReplyCase{"length=0:21", 0, false},
                      ReplyCase{"length=0:23", 0, false},
                      // The header of an Announce reply is not examined.
                      ReplyCase{"command=0:7,sequence=0:9", 1, false},
                      // Listed twice, never merged.
                      ReplyCase{"twice=0", 2, false},
                      // Still listed, without the startup configuration.
                      ReplyCase{"silent=5", 1, true},
                      // The search takes any sender; the record is of the sender.
                      ReplyCase{"from=0:%s", 1, true}));

TEST(Discovery, ALateAnswerIsTakenInALaterAddresssTurns) {
    const std::string first = freshNetwork();
    const std::string second = freshNetwork();
    SimConfig config;
    // The delay holds the answer back 4500 ms: past the first address's 10 × 300 = 3000 ms and
    // inside the second address's 3000–6000 ms.
    config.devices = {"delay=0:4500,mac=0A:0A:0A:0A:0A:0A"};
    config.addresses = {first + "255"};
    SimProcess sim(config);
    Search search;
    // Ten turns of 300 ms per address: the answer comes half-way through the second ten.
    search.run(
        {first + "1", second + "1"}, [] { return false; }, 300);
    const auto& all = search.journal.all;
    const auto secondStatus =
        std::find(all.begin(), all.end(), "status Поиск в сети " + second + "255...");
    const auto device =
        std::find(all.begin(), all.end(), "device 0A:0A:0A:0A:0A:0A " + first + "255");
    ASSERT_NE(all.end(), device);
    // If the second status were missing, find would give end(), which is not before the device
    // line, so the check would fail.
    EXPECT_LT(secondStatus, device);
}

// A peer that answers one probe with many Announce replies at once, and command 5 as a
// device does.
class ManyAnswers : public ::testing::Test {
  protected:
    // The peer binds net.255 on the device port, where the search sends its probe for net.1; the
    // thread keeps answering until TearDown sets done.
    void SetUp() override {
        net = freshNetwork();
        peer = std::make_unique<test::PlainPeer>(net + "255", proto::kDevicePort);
        player = std::thread([this] {
            while (!done) {
                // The 20 ms wait bounds how long the loop takes to see done, so TearDown's join
                // returns quickly.
                const auto d = peer->receive(20);
                if (!d)
                    continue;
                // A probe gets twelve Announces at once, all sent to the probe's sender, with the
                // MAC's last byte counting from 1 to 12.
                if (proto::isProbe(d->bytes.data(), static_cast<int>(d->bytes.size()))) {
                    for (int i = 1; i <= kAnswers; ++i) {
                        proto::Announce a;
                        a.mac = {0, 0, 0, 0, 0, static_cast<std::uint8_t>(i)};
                        const auto bytes = proto::encodeAnnounce(a);
                        peer->sendTo({bytes.begin(), bytes.end()}, d->from);
                    }
                } else if (d->bytes.size() == 4 && d->bytes[1] == proto::kCmdReadStartup) {
                    peer->sendTo(std::vector<std::uint8_t>(proto::kStartupDatagramSize), d->from);
                }
            }
        });
    }
    void TearDown() override {
        // Set before the join, so the loop's next check ends the thread.
        done = true;
        player.join();
    }

    static constexpr int kAnswers = 12;
    std::string net;
    std::unique_ptr<test::PlainPeer> peer;
    std::atomic<bool> done{false};
    std::thread player;
};

TEST_F(ManyAnswers, OnlyTenAreReadInTheTurnsOfTheirAddress) {
    Search search;
    search.run({net + "1"});
    // With one address there are ten turns, and only ten of the twelve Announces are listed.
    ASSERT_EQ(10u, search.journal.entries.size());
    for (int i = 0; i < 10; ++i) {
        char mac[18];
        // i + 1 as two hex digits, so the tenth MAC ends in 0A, the same bytes the peer sent, in
        // the same order.
        std::snprintf(mac, sizeof mac, "00:00:00:00:00:%02X", i + 1);
        EXPECT_EQ(mac, search.journal.entries[i].first);
    }
}

TEST_F(ManyAnswers, TheEleventhAndTwelfthAreTakenInTheNextAddresssTurns) {
    const std::string other = freshNetwork(); // nothing listens there
    Search search;
    // The second network has no listener, so its ten turns are free to take the two Announces left
    // over.
    search.run({net + "1", other + "1"});
    ASSERT_EQ(12u, search.journal.entries.size());
    const auto& all = search.journal.all;
    const auto otherStatus =
        std::find(all.begin(), all.end(), "status Поиск в сети " + other + "255...");
    const auto eleventh =
        std::find(all.begin(), all.end(), "device 00:00:00:00:00:0B " + net + "255");
    ASSERT_NE(all.end(), eleventh);
    // The eleventh Announce is listed only after the search has moved on to the other network.
    EXPECT_LT(otherStatus, eleventh);
}

TEST(Discovery, AStopRequestEndsTheSearchAtTheStartOfATurn) {
    const std::string first = freshNetwork();
    const std::string second = freshNetwork();
    SimConfig config;
    // Two devices on two networks; the second one has default settings.
    config.devices = {"mac=0A:0A:0A:0A:0A:0A", ""};
    config.addresses = {first + "255", second + "255"};
    SimProcess sim(config);
    Search search;
    int asked = 0;
    // asked counts the calls to stop, and only the third call returns true.
    search.run({first + "1", second + "1"}, [&] { return ++asked == 3; });
    // Three steps and the first network's device, then the closing blank status: no status for the
    // second network and no position past these steps.
    EXPECT_EQ((std::vector<std::string>{"max 20", "status Поиск в сети " + first + "255...", "step",
                                        "device 0A:0A:0A:0A:0A:0A " + first + "255", "step", "step",
                                        "status "}),
              search.journal.all);
    // The second network never got its probe.
    EXPECT_EQ(1u, sim.countLog("len=6 cmd=0"));
}

TEST(Discovery, AnErrorWhileListingStillBlanksTheStatusLine) {
    // Throws for the first device to be listed, so runDiscovery ends with that exception.
    struct FailingDevices : test::RecordingDevices {
        void appendDevice(const std::string&, std::unique_ptr<TZelkWebInfo>) override {
            throw std::runtime_error("list full");
        }
    };
    const std::string net = freshNetwork();
    SimConfig config;
    config.addresses = {net + "255"};
    SimProcess sim(config);
    UdpSocket socket;
    socket.setTimeout(kTestTurnMs);
    test::RecordingProgress progress;
    test::RecordingStatus status;
    FailingDevices devices;
    EXPECT_THROW(runDiscovery(socket, {net + "1"}, progress, status, devices, [] { return false; }),
                 std::runtime_error);
    // Even so, the status line ends with its blank text after the network's status.
    EXPECT_EQ((std::vector<std::string>{"Поиск в сети " + net + "255...", ""}), status.texts);
}

} // namespace
