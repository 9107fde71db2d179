// The command-line search's listening: the probes go out at once and every reply within
// the wait is taken, however many there are.
#include "device_collector.h"
#include "sim_process.h"
#include "timed_discovery.h"

#include "block_upload.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

using namespace zelk;
using zelk::test::SimProcess;

// One object stands in for both the progress sink and the status line. It records only the
// maximum, the position and every status text, so the tests can check what the search reported.
class Quiet : public ProgressSink, public StatusLine {
  public:
    void SetMax(int m) override { max = m; }
    void StepPosition() override {}
    int GetPosition() override { return position; }
    void SetPosition(int p) override { position = p; }
    void SetMessage(const std::string&) override {}
    void showStatus(const std::string& text) override { statuses.push_back(text); }
    int max = -1;
    int position = 0;
    std::vector<std::string> statuses;
};

TEST(ProbeDestinations, BroadcastOfEachAddressWithoutTheLoopbackOne) {
    EXPECT_EQ(
        (std::vector<std::string>{"192.168.1.255", "127.0.0.255", "10.1.2.255", "255.255.255.255"}),
        probeDestinations({"192.168.1.37", "127.0.0.1", "127.0.0.2", "10.1.2.3", "nodots"}));
    EXPECT_TRUE(probeDestinations({"127.0.0.1"}).empty());
}

TEST(TimedDiscovery, TakesEveryReplyWithinTheWaitNotJustTen) {
    // Fifteen simulated devices, each with an empty option string.
    SimProcess sim(std::vector<std::string>(15, ""));
    cli::DeviceCollector found;
    Quiet quiet;
    UdpSocket socket;
    // The receive timeout is set to the discovery constant. The elapsed-time bounds below then
    // show that timed-out receives neither end the search early nor stretch it.
    socket.setTimeout(kDiscoveryTimeoutMs);
    const std::uint64_t start = steadyMilliseconds();
    runTimedDiscovery(
        socket, sim.addresses(), 700, quiet, quiet, found, [] { return false; }, steadyMilliseconds,
        RecordReading::AnnounceOnly);
    const std::uint64_t took = steadyMilliseconds() - start;

    // The stop predicate never fires, so the search must last the whole 700 ms. The 1300 ms bound
    // shows that fifteen replies do not lengthen it.
    EXPECT_GE(took, 700u);
    EXPECT_LT(took, 1300u);
    std::set<std::string> ips;
    for (const auto& device : found.devices())
        ips.insert(device.record->IP);
    EXPECT_EQ(std::set<std::string>(sim.addresses().begin(), sim.addresses().end()), ips);
    EXPECT_EQ(15u, found.devices().size());
    EXPECT_EQ(0u, sim.countLog("cmd=5")) << "the command-line search reads no configuration";
    // For a 700 ms wait the progress maximum is 7, and the run ends with the position at that
    // maximum.
    EXPECT_EQ(7, quiet.max);
    EXPECT_EQ(7, quiet.position);
    EXPECT_EQ("", quiet.statuses.back()) << "the status line is blank afterwards";
}

// "twice=0" makes the first simulated device answer twice. The collector merges both answers into
// one entry and counts them.
TEST(TimedDiscovery, ADeviceThatAnswersTwiceIsListedOnceWithBothAnnouncesCounted) {
    SimProcess sim({"twice=0", ""});
    cli::DeviceCollector found;
    Quiet quiet;
    UdpSocket socket;
    runTimedDiscovery(
        socket, sim.addresses(), 300, quiet, quiet, found, [] { return false; }, steadyMilliseconds,
        RecordReading::AnnounceOnly);
    ASSERT_EQ(2u, found.devices().size());
    std::map<std::string, std::uint64_t> announces;
    for (const auto& device : found.devices())
        announces[device.record->IP] = device.announces;
    EXPECT_EQ(2u, announces[sim.addresses()[0]]);
    EXPECT_EQ(1u, announces[sim.addresses()[1]]);
    // The simulator logs two sends from that address. This proves the second answer really went
    // out and was absorbed, not lost.
    EXPECT_EQ(2u, sim.countLog("sent " + sim.addresses()[0] + " to")) << sim.log();
}

// An announce as a device sends it, with a flash size to tell the records apart.
std::unique_ptr<TZelkWebInfo> record(const std::string& ip, std::uint32_t flash) {
    // Only the flash size is set; the rest of the announce keeps its defaults, and the startup
    // configuration is empty.
    proto::Announce announce;
    announce.flashSize = flash;
    return std::make_unique<TZelkWebInfo>(proto::encodeAnnounce(announce), ip,
                                          proto::StartupConfig{}, false);
}

// Entries are keyed by the pair of MAC text and IP. The first record for a pair is kept, later
// ones only raise its count, and entries stay in order of first arrival.
TEST(DeviceCollector, OneEntryPerMacAndAddressInTheOrderOfFirstAnswers) {
    cli::DeviceCollector found;
    // A host repeating itself, a second address of the same MAC, and a second MAC at the
    // same address: three devices, each kept as its first announce described it.
    found.appendDevice("0A:00:00:00:00:01", record("10.0.0.1", 1));
    found.appendDevice("0A:00:00:00:00:01", record("10.0.0.1", 2));
    found.appendDevice("0A:00:00:00:00:01", record("10.0.0.2", 3));
    found.appendDevice("0A:00:00:00:00:02", record("10.0.0.1", 4));
    for (int i = 0; i < 1000; ++i)
        found.appendDevice("0A:00:00:00:00:01", record("10.0.0.1", 5));
    found.appendDevice("0A:00:00:00:00:01", record("10.0.0.2", 6));

    const auto& devices = found.devices();
    ASSERT_EQ(3u, devices.size());
    // The first pair counts 1 + 1 + 1000 = 1002: the records with flash 1 and 2 plus the thousand
    // with flash 5. It still shows flash 1. The second pair counts the records with flash 3 and 6,
    // so 2.
    const struct {
        const char* mac;
        const char* ip;
        std::uint32_t flash;
        std::uint64_t announces;
    } expected[] = {{"0A:00:00:00:00:01", "10.0.0.1", 1, 1002},
                    {"0A:00:00:00:00:01", "10.0.0.2", 3, 2},
                    {"0A:00:00:00:00:02", "10.0.0.1", 4, 1}};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].mac, devices[i].macText);
        EXPECT_EQ(expected[i].ip, devices[i].record->IP);
        EXPECT_EQ(expected[i].flash, devices[i].record->flashSize());
        EXPECT_EQ(expected[i].announces, devices[i].announces);
    }
}

// The predicate becomes true once both devices are collected. The search then returns in well
// under a second despite its 5000 ms wait.
TEST(TimedDiscovery, StopsAsSoonAsAsked) {
    SimProcess sim({"", ""});
    cli::DeviceCollector found;
    Quiet quiet;
    UdpSocket socket;
    const std::uint64_t start = steadyMilliseconds();
    runTimedDiscovery(
        socket, sim.addresses(), 5000, quiet, quiet, found,
        [&] { return found.devices().size() == 2; }, steadyMilliseconds,
        RecordReading::AnnounceOnly);
    EXPECT_LT(steadyMilliseconds() - start, 1000u);
    EXPECT_EQ(2u, found.devices().size());
}

TEST(TimedDiscovery, WithStartupConfigReadsItAsTheWindowsSearchDoes) {
    // The simulated device holds the given startup configuration. WithStartupConfig makes the
    // search read it, and bytes 0 and 13 are checked as they arrive.
    SimProcess sim({"startup=2110000000000000000000000001"});
    cli::DeviceCollector found;
    Quiet quiet;
    UdpSocket socket;
    runTimedDiscovery(
        socket, sim.addresses(), 300, quiet, quiet, found, [] { return false; }, steadyMilliseconds,
        RecordReading::WithStartupConfig);
    ASSERT_EQ(1u, found.devices().size());
    // Failed stays false only when the configuration was read without error.
    EXPECT_FALSE(found.devices()[0].record->Failed);
    EXPECT_EQ(0x21, found.devices()[0].record->StartupConfig[0]);
    EXPECT_EQ(0x01, found.devices()[0].record->StartupConfig[13]);
}

} // namespace
