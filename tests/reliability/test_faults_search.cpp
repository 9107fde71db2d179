// The search over a real network path: the device in its own namespace hears the
// broadcast probe; late, duplicated, held-back and lost announces are taken in the turn in
// which they arrive, or not at all, and the search always ends.
#include "discovery.h"
#include "figures.h"
#include "lab_test.h"
#include "recording_sinks.h"
#include "u_ZelkInfo.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using zelk::test::NetnsLab;
using Host = NetnsLab::Host;
using namespace std::chrono_literals;

constexpr const char* kMac = "0A:1B:2C:3D:4E:5F";
constexpr const char* kStartupHex = "2120111000012021101100102120";

// The sinks in one list, so that each device is seen in its turn.
class Journal : public zelk::test::RecordingProgress,
                public zelk::test::RecordingStatus,
                public zelk::test::RecordingDevices {
  public:
    void StepPosition() override {
        RecordingProgress::StepPosition();
        ++turn;
    }
    void appendDevice(const std::string& text, std::unique_ptr<TZelkWebInfo> record) override {
        turns.push_back(turn);
        RecordingDevices::appendDevice(text, std::move(record));
    }
    int turn = 0;
    std::vector<int> turns; // the turn of each listed device, counted over the whole search
};

struct SearchRun {
    Journal journal;
    std::chrono::milliseconds elapsed{0};
};

void search(SearchRun& run, const std::vector<std::string>& addresses, int turnMs) {
    zelk::UdpSocket socket;
    socket.enableBroadcast();
    socket.setTimeout(turnMs);
    const auto start = std::chrono::steady_clock::now();
    zelk::runDiscovery(socket, addresses, run.journal, run.journal, run.journal,
                       [] { return false; });
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
}

// Every listed entry is the device, with its address; a record whose startup read
// succeeded holds the device's configuration.
void expectTheDevice(const Journal& journal) {
    zelk::proto::StartupConfig startup{};
    for (std::size_t i = 0; i < startup.size(); ++i)
        startup[i] = static_cast<std::uint8_t>(
            std::stoi(std::string(kStartupHex).substr(2 * i, 2), nullptr, 16));
    for (const auto& [text, record] : journal.entries) {
        EXPECT_EQ(kMac, text);
        EXPECT_EQ(NetnsLab::kDeviceIp, record->IP);
        if (!record->Failed) {
            EXPECT_EQ(startup, record->StartupConfig);
        }
    }
    EXPECT_EQ("", journal.last()) << "the status line is blank after a search";
    EXPECT_EQ(journal.max, journal.position);
}

struct SearchFault {
    const char* name;
    std::string switches;
    int probes = 1;         // the workstation's address listed this many times
    std::vector<int> turns; // the turns of the listed devices
};

void PrintTo(const SearchFault& f, std::ostream* os) {
    *os << f.name;
}

class SearchFaults : public zelk::test::LabTest,
                     public ::testing::WithParamInterface<SearchFault> {};

TEST_P(SearchFaults, TakeEachAnnounceInTheTurnItArrives) {
    const SearchFault& f = GetParam();
    startDevice(std::string("mac=") + kMac + ",startup=" + kStartupHex + "," + f.switches);
    SearchRun run;
    search(run,
           std::vector<std::string>(static_cast<std::size_t>(f.probes), NetnsLab::kWorkstationIp),
           zelk::kDiscoveryTimeoutMs);
    EXPECT_EQ(f.turns, run.journal.turns);
    expectTheDevice(run.journal);
    zelk::test::printFigures(
        "search", f.name, {{"runs", 1}, {"listed", static_cast<long>(run.journal.turns.size())}});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SearchFaults,
    ::testing::Values(
        SearchFault{"announce_after_350ms_in_the_first_turn", "delay=0:350", 1, {1}},
        SearchFault{"announce_after_650ms_in_the_second_turn", "delay=0:650", 1, {2}},
        SearchFault{"announce_twice_listed_twice", "twice=0", 1, {1, 2}},
        // The first answer comes out behind the answer to the second probe.
        SearchFault{"announce_held_back_taken_in_the_next_address_turns", "hold=0", 2, {11, 12}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchFaults, RandomLossNeverListsAStrangerAndAlwaysEnds) {
    startDevice(std::string("mac=") + kMac + ",startup=" + kStartupHex);
    const std::string percent = "25";
    lab().dropIncoming(Host::Device,
                       {"udp", "dport", "2312", "numgen", "random", "mod", "100", "<", percent});
    lab().dropIncoming(Host::Workstation,
                       {"udp", "sport", "2312", "numgen", "random", "mod", "100", "<", percent});
    constexpr int kSearches = 8;
    constexpr int kTurnMs = 150; // shorter turns: the count of turns is what matters here
    long listed = 0;
    long failedRecords = 0;
    for (int i = 0; i < kSearches; ++i) {
        SearchRun run;
        search(run, {NetnsLab::kWorkstationIp}, kTurnMs);
        EXPECT_LE(run.journal.entries.size(), 1u) << "one probe, one answer";
        // Ten turns, and the startup read of a found device (three waits of 500 ms).
        EXPECT_LE(run.elapsed, 10 * std::chrono::milliseconds(kTurnMs) + 1500ms + 500ms);
        expectTheDevice(run.journal);
        listed += static_cast<long>(run.journal.entries.size());
        for (const auto& entry : run.journal.entries)
            failedRecords += entry.second->Failed;
    }
    zelk::test::printFigures("search", "random_loss_25_percent_each_way",
                             {{"runs", kSearches},
                              {"listed", listed},
                              {"failed_records", failedRecords},
                              {"dropped", lab().countedPackets(Host::Device) +
                                              lab().countedPackets(Host::Workstation)}});
}

} // namespace
