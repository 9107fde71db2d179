// Both uploads over a real network path under loss, late, duplicated, stale and held-back
// acknowledgements: "Выполнено" only with the stream stored as sent, otherwise
// "Соединение потеряно"; never a hang, never a wrong summary.
#include "figures.h"
#include "lab_test.h"
#include "temp_dir.h"
#include "upload_run.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using zelk::UploadOutcome;
using zelk::test::NetnsLab;
using Host = NetnsLab::Host;
using namespace std::chrono_literals;

// Either leaves the outcome unchecked, but it is still tallied as done or lost in the printed
// figures.
enum class Expect { Done, Lost, Either };

struct UploadFault {
    const char* name;
    std::string switches;                  // the simulator's, "{C}" standing for the command code
    std::vector<std::string> dropAtDevice; // nft match, "{C}" as above
    std::vector<std::string> dropAtWorkstation; // nft match
    Expect expect = Expect::Either;
    // When set, the device must hold exactly this many 512-byte blocks, capped at the stream's
    // length, so a count past the last block means the whole stream.
    std::optional<std::size_t> storedBlocks; // what the device holds afterwards
    // Lower bound on the run's elapsed time; the default of zero sets no floor.
    std::chrono::milliseconds atLeast{0};
    std::chrono::milliseconds below{0}; // checked when not 0
    int runs = 1;
};

void PrintTo(const UploadFault& f, std::ostream* os) {
    *os << f.name;
}

// Rewrites every "{C}" into the decimal command code, e.g. "delay={C}:850" with command 4 gives
// "delay=4:850"; each search restarts at the front, and it ends because the digits put in contain
// no brace.
std::string withCommand(std::string text, std::uint16_t command) {
    for (auto at = text.find("{C}"); at != std::string::npos; at = text.find("{C}"))
        text.replace(at, 3, std::to_string(command));
    return text;
}

std::vector<std::string> withCommand(std::vector<std::string> words, std::uint16_t command) {
    for (std::string& w : words)
        w = withCommand(w, command);
    return words;
}

// The block and sequence fields of a datagram to port 2312 (or from it), in nft terms.
std::vector<std::string> blockOf(const char* direction, int sequence) {
    // @th,64,16 is the 16 bits at bit 64 of the transport header, the first payload word right
    // after the 8-byte UDP header, and @th,80,16 is the word after it; with dport this matches
    // requests reaching the device, with sport replies reaching the workstation.
    return {"udp", direction, "2312", "@th,64,16", "{C}", "@th,80,16", std::to_string(sequence)};
}

std::vector<std::string> randomLoss(const char* direction, int percent) {
    return {
        "udp", direction, "2312", "numgen", "random", "mod", "100", "<", std::to_string(percent)};
}

class UploadFaults : public zelk::test::LabTest,
                     public ::testing::WithParamInterface<std::tuple<UploadFault, std::uint16_t>> {
};

TEST_P(UploadFaults, EndAsTheProtocolSays) {
    // Each fault runs once per command, 2 or 4; the command picks the firmware or image subject
    // and is put into every "{C}".
    const auto& [fault, command] = GetParam();
    zelk::test::TempDir tmp;
    const zelk::test::UploadSubject subject = command == 2
                                                  ? zelk::test::firmwareSubject(tmp.path(), 1300)
                                                  : zelk::test::imageSubject(tmp.path());
    // The faults name sequences 1 and 2, so the stream must reach at least three blocks for those
    // matches to fall inside it.
    ASSERT_GE(zelk::test::blockCount(subject.bytes.size()), 3u);
    startDevice(withCommand(fault.switches, command));
    if (!fault.dropAtDevice.empty())
        lab().dropIncoming(Host::Device, withCommand(fault.dropAtDevice, command));
    if (!fault.dropAtWorkstation.empty())
        lab().dropIncoming(Host::Workstation, withCommand(fault.dropAtWorkstation, command));

    long done = 0;
    long lost = 0;
    for (int run = 0; run < fault.runs; ++run) {
        // Cleared before each run, so what stored() returns comes from this run alone.
        forgetStored(command);
        const zelk::test::UploadRun r = zelk::test::upload(subject, NetnsLab::kDeviceIp);
        const std::vector<std::uint8_t> kept = stored(command);
        zelk::test::expectSoundOutcome(r, subject, kept);
        done += r.outcome == UploadOutcome::Done;
        lost += r.outcome == UploadOutcome::ConnectionLost;
        if (fault.expect != Expect::Either) {
            EXPECT_EQ(fault.expect == Expect::Done ? UploadOutcome::Done
                                                   : UploadOutcome::ConnectionLost,
                      r.outcome)
                << r.lastStatus();
        }
        if (fault.storedBlocks) {
            // E.g. block_lost expects 1 block, which is 512 bytes; a stream shorter than that is
            // compared whole.
            const std::size_t bytes = std::min(*fault.storedBlocks * 512, subject.bytes.size());
            EXPECT_EQ(bytes, kept.size()) << "stored bytes";
        }
        EXPECT_GE(r.elapsed, fault.atLeast);
        if (fault.below.count() > 0) {
            EXPECT_LT(r.elapsed, fault.below);
        }
    }
    // The dropped figure sums the nft rule matches in both namespaces and is printed under names
    // such as "block_lost/cmd2".
    zelk::test::printFigures("uploads", std::string(fault.name) + "/cmd" + std::to_string(command),
                             {{"runs", fault.runs},
                              {"done", done},
                              {"lost", lost},
                              {"dropped", lab().countedPackets(Host::Device) +
                                              lab().countedPackets(Host::Workstation)}});
}

// Fields in order: name, switches, drops at the device and at the workstation, expected outcome,
// stored blocks, at least, below, runs; e.g. block_lost drops the device's incoming datagram with
// sequence 1, then expects a lost upload, one block kept and at least 4000 ms.
const UploadFault kFaults[] = {
    {"block_lost", "", blockOf("dport", 1), {}, Expect::Lost, 1, 4000ms},
    {"ack_lost", "", {}, blockOf("sport", 1), Expect::Lost, 2, 4000ms},
    {"ack_late_850ms", "delay={C}:850", {}, {}, Expect::Done, std::nullopt, 3 * 850ms},
    {"ack_late_1150ms_taken_in_the_second_wait",
     "delay={C}:1150",
     {},
     {},
     Expect::Done,
     std::nullopt,
     3 * 1150ms},
    {"ack_later_than_four_waits", "delay={C}:4300", {}, {}, Expect::Lost, 1, 4000ms},
    {"every_ack_twice", "twice={C}", {}, {}, Expect::Done, std::nullopt},
    // Block 1 gets no acknowledgement; the duplicate of block 0's takes the first of its
    // four waits, so the loss shows after three.
    {"duplicate_ack_uses_up_an_attempt",
     "twice={C},no-ack=1",
     {},
     {},
     Expect::Lost,
     2,
     2900ms,
     3700ms},
    {"stale_ack_before_the_right_one", "stale-ack=2", {}, {}, Expect::Done, std::nullopt},
    {"ack_held_back_behind_a_later_reply", "hold={C}", {}, {}, Expect::Lost, 1, 4000ms},
    {"random_loss_10_percent_each_way", "", randomLoss("dport", 10), randomLoss("sport", 10),
     Expect::Either, std::nullopt, 0ms, 0ms, 6},
};

// Ten faults times two commands give twenty cases, named e.g. block_lost_firmware and
// block_lost_image.
INSTANTIATE_TEST_SUITE_P(Faults, UploadFaults,
                         ::testing::Combine(::testing::ValuesIn(kFaults),
                                            ::testing::Values<std::uint16_t>(2, 4)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == 2 ? "_firmware" : "_image");
                         });

} // namespace
