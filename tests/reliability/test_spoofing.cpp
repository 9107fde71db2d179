// A third host on the workstation's network forges device datagrams (Announce replies,
// acknowledgements, Error replies, settings replies) at every port the workstation's
// program may use. Replies to an exchange with a device are taken only from that device;
// a forged announce can only add an entry of its own to the list.
#include "child_process.h"
#include "discovery.h"
#include "exchange.h"
#include "figures.h"
#include "lab_test.h"
#include "recording_sinks.h"
#include "temp_dir.h"
#include "u_ZelkInfo.h"
#include "upload_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

using zelk::test::NetnsLab;
using Host = NetnsLab::Host;
namespace proto = zelk::proto;

constexpr const char* kMac = "0A:1B:2C:3D:4E:5F";
constexpr const char* kStartupHex = "2120111000012021101100102120";
constexpr const char* kDeviceName = "Genuine";
// The spoofer's MAC (see spoofer.cpp).
constexpr const char* kForgedMac = "0E:5B:F0:4D:00:01";

proto::StartupConfig deviceStartup() {
    proto::StartupConfig c{};
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = static_cast<std::uint8_t>(
            std::stoi(std::string(kStartupHex).substr(2 * i, 2), nullptr, 16));
    return c;
}

class Spoofing : public zelk::test::LabTest {
  protected:
    // The device in its namespace, then the spoofer in its own, aiming at the
    // workstation's ephemeral ports, one round of the kinds every intervalMs.
    void start(const std::string& deviceSwitches, const std::string& kinds, int intervalMs) {
        startDevice(std::string("mac=") + kMac + ",name=" + kDeviceName + ",startup=" +
                    kStartupHex + (deviceSwitches.empty() ? "" : "," + deviceSwitches));
        std::vector<std::string> args = lab().launcher(Host::Spoofer);
        args.insert(args.end(), {ZELK_SPOOFER_PATH, "--bind", NetnsLab::kSpooferIp, "--to",
                                 NetnsLab::kWorkstationIp, "--ports",
                                 std::to_string(NetnsLab::kFirstEphemeralPort) + "-" +
                                     std::to_string(NetnsLab::kLastEphemeralPort),
                                 "--kinds", kinds, "--interval-ms", std::to_string(intervalMs),
                                 "--seconds", "60"});
        spoofer_ = std::make_unique<zelk::test::ChildProcess>(args);
        if (!spoofer_->waitForLine("ready", std::chrono::seconds(5)))
            throw std::runtime_error("the spoofer did not start: " + spoofer_->output());
        lab().countIncoming(Host::Workstation,
                            {"ip", "saddr", NetnsLab::kSpooferIp, "udp", "sport", "2312"});
    }

    // Stops the spoofer; the datagrams it received, one line each ("received LEN cmd=C").
    std::vector<std::string> stopSpoofer() {
        spoofer_->stop();
        std::istringstream out(spoofer_->output());
        std::vector<std::string> received;
        for (std::string line; std::getline(out, line);) {
            if (line.rfind("received", 0) == 0)
                received.push_back(line);
            if (line.rfind("sent ", 0) == 0)
                forgedSent_ = std::stol(line.substr(5));
        }
        return received;
    }

    // How many forged datagrams the spoofer sent, once stopped.
    long forgedSent() const { return forgedSent_; }

    long forgedArrived() { return lab().countedPackets(Host::Workstation); }

    std::size_t blocksReceived(std::uint16_t command, int sequence) {
        std::istringstream log(sim().log());
        const std::string wanted =
            " cmd=" + std::to_string(command) + " seq=" + std::to_string(sequence);
        std::size_t n = 0;
        for (std::string line; std::getline(log, line);)
            n += line.rfind("recv ", 0) == 0 && line.find(wanted) != std::string::npos;
        return n;
    }

    // Declared after the lab (in the base): stopped before the lab goes.
    std::unique_ptr<zelk::test::ChildProcess> spoofer_;
    long forgedSent_ = 0;
};

struct ExchangeTally {
    long accepted = 0;
    long failed = 0;
};

// Every short exchange, three times over; a reply taken must be the device's own.
ExchangeTally runShortExchanges() {
    ExchangeTally tally;
    for (int round = 0; round < 3; ++round) {
        for (std::uint16_t command : {1, 5, 6, 7, 8}) {
            std::vector<std::uint8_t> request;
            if (command == proto::kCmdWriteStartup) {
                const auto d = proto::encodeStartupWrite(deviceStartup());
                request.assign(d.begin(), d.end());
            } else if (command == proto::kCmdWriteNetwork) {
                proto::NetDatagram d{};
                proto::putHeader(d.data(), {proto::kCmdWriteNetwork, 0});
                d[proto::kNetDhcp] = 1;
                proto::setNetName(d, kDeviceName);
                request.assign(d.begin(), d.end());
            } else {
                const auto d = proto::encodeShortRequest(command);
                request.assign(d.begin(), d.end());
            }
            std::vector<std::uint8_t> reply(proto::commandRule(command)->replySize);
            const zelk::ExchangeResult r = zelk::exchange(
                NetnsLab::kDeviceIp, command, request.data(), request.size(), reply.data());
            if (r.accepted && command == proto::kCmdReadStartup) {
                EXPECT_EQ(deviceStartup(), proto::decodeStartup(reply.data()));
            }
            if (r.accepted && command == proto::kCmdReadNetwork) {
                proto::NetDatagram d{};
                std::copy_n(reply.begin(), d.size(), d.begin());
                EXPECT_EQ(kDeviceName, proto::netName(d)) << "a forged settings reply was taken";
            }
            tally.accepted += r.accepted;
            tally.failed += !r.accepted;
        }
    }
    return tally;
}

TEST_F(Spoofing, APromptDeviceIsHeardThroughAFloodOfForgeries) {
    start("", "ack,error,startup,net,write", 2);
    const ExchangeTally tally = runShortExchanges();
    const long forged = forgedArrived();
    EXPECT_TRUE(stopSpoofer().empty()) << "the program sent to the spoofer";
    EXPECT_GT(forged, 0) << "the forged datagrams never reached the workstation";
    zelk::test::printFigures("spoofing", "short_exchanges_prompt_device_under_a_flood",
                             {{"runs", tally.accepted + tally.failed},
                              {"accepted_genuine", tally.accepted},
                              {"failed", tally.failed},
                              {"forged_sent", forgedSent()},
                              {"forged_arrived", forged},
                              {"forged_accepted", 0}});
}

// The device answers 300 ms late, so the forgeries reach every exchange's socket first:
// each of them uses up an attempt, none is taken.
TEST_F(Spoofing, ForgeriesBeforeTheDevicesReplyAreNeverTaken) {
    start("delay=300", "ack,error,startup,net,write", 2);
    const ExchangeTally tally = runShortExchanges();
    const long forged = forgedArrived();
    EXPECT_TRUE(stopSpoofer().empty()) << "the program sent to the spoofer";
    EXPECT_GT(tally.failed, 0) << "the forgeries never reached an exchange";
    zelk::test::printFigures("spoofing", "short_exchanges_slow_device_under_a_flood",
                             {{"runs", tally.accepted + tally.failed},
                              {"accepted_genuine", tally.accepted},
                              {"failed", tally.failed},
                              {"forged_sent", forgedSent()},
                              {"forged_arrived", forged},
                              {"forged_accepted", 0}});
}

// The device takes block 0 and stays silent: only a forged acknowledgement could move the
// upload on, and only a forged Error reply could end it with an error text.
TEST_F(Spoofing, ForgedAcknowledgementsAndErrorRepliesNeverMoveAnUpload) {
    start("no-ack=0", "ack,error", 2);
    zelk::test::TempDir tmp;
    long runs = 0;
    for (const zelk::test::UploadSubject& subject :
         {zelk::test::firmwareSubject(tmp.path(), 1300), zelk::test::imageSubject(tmp.path())}) {
        const zelk::test::UploadRun r = zelk::test::upload(subject, NetnsLab::kDeviceIp);
        ++runs;
        EXPECT_EQ(zelk::UploadOutcome::ConnectionLost, r.outcome) << r.lastStatus();
        EXPECT_EQ(std::vector<std::string>{"Соединение потеряно"}, r.statusTexts);
        // The device may log block 0 after the upload has already given up.
        EXPECT_TRUE(sim().waitForLog(" len=518 cmd=" + std::to_string(subject.command) + " seq=0"));
        EXPECT_EQ(1u, blocksReceived(subject.command, 0));
        EXPECT_EQ(0u, blocksReceived(subject.command, 1)) << "a forged acknowledgement was taken";
    }
    const long forged = forgedArrived();
    EXPECT_TRUE(stopSpoofer().empty()) << "a forged datagram redirected the upload";
    EXPECT_GT(forged, 0);
    zelk::test::printFigures("spoofing", "silent_device_under_forged_acks_and_errors",
                             {{"runs", runs},
                              {"forged_sent", forgedSent()},
                              {"forged_arrived", forged},
                              {"forged_accepted", 0}});
}

// Forged datagrams now and then: the upload still ends soundly, and a forged Error reply
// never shows its text.
TEST_F(Spoofing, UploadsAmongOccasionalForgeriesEndSoundly) {
    start("", "ack,error", 150);
    zelk::test::TempDir tmp;
    long done = 0;
    long lost = 0;
    for (int round = 0; round < 2; ++round) {
        for (const zelk::test::UploadSubject& subject :
             {zelk::test::firmwareSubject(tmp.path(), 1300),
              zelk::test::imageSubject(tmp.path() + "/" + std::to_string(round))}) {
            forgetStored(subject.command);
            const zelk::test::UploadRun r = zelk::test::upload(subject, NetnsLab::kDeviceIp);
            zelk::test::expectSoundOutcome(r, subject, stored(subject.command));
            done += r.outcome == zelk::UploadOutcome::Done;
            lost += r.outcome == zelk::UploadOutcome::ConnectionLost;
        }
    }
    const long forged = forgedArrived();
    EXPECT_TRUE(stopSpoofer().empty());
    zelk::test::printFigures("spoofing", "uploads_among_occasional_forgeries",
                             {{"runs", done + lost},
                              {"done", done},
                              {"lost", lost},
                              {"forged_sent", forgedSent()},
                              {"forged_arrived", forged}});
}

TEST_F(Spoofing, AForgedAnnounceOnlyAddsAnEntryOfItsOwn) {
    start("", "announce,startup", 100);
    zelk::test::RecordingProgress progress;
    zelk::test::RecordingStatus status;
    zelk::test::RecordingDevices devices;
    zelk::UdpSocket socket;
    socket.enableBroadcast();
    socket.setTimeout(zelk::kDiscoveryTimeoutMs);
    zelk::runDiscovery(socket, {NetnsLab::kWorkstationIp}, progress, status, devices,
                       [] { return false; });
    long genuine = 0;
    long forgedEntries = 0;
    for (const auto& [text, record] : devices.entries) {
        if (record->IP == NetnsLab::kDeviceIp) {
            ++genuine;
            EXPECT_EQ(kMac, text);
            if (!record->Failed) {
                EXPECT_EQ(deviceStartup(), record->StartupConfig);
            }
        } else {
            ++forgedEntries;
            EXPECT_EQ(NetnsLab::kSpooferIp, record->IP) << "an entry bears another's address";
            EXPECT_EQ(kForgedMac, text);
        }
    }
    EXPECT_EQ(1, genuine) << "the device is listed once, forgeries or not";
    EXPECT_GT(forgedEntries, 0) << "the forged announces never reached the search";
    // The forged entries' records read their startup configuration from the spoofer's
    // address, as any device's record does; nothing else went there.
    for (const std::string& line : stopSpoofer())
        EXPECT_NE(std::string::npos, line.find("cmd=5 seq=0")) << line;
    zelk::test::printFigures("spoofing", "search_among_forged_announces",
                             {{"runs", 1},
                              {"genuine_entries", genuine},
                              {"forged_entries", forgedEntries},
                              {"forged_sent", forgedSent()},
                              {"forged_arrived", forgedArrived()}});
}

} // namespace
