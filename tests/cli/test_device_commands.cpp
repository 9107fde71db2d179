// reboot, startup and net against simulated devices: the outcomes and exit codes, and
// settings round trips that keep every byte the command was not asked to change.
#include "sim_process.h"
#include "zelk_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

using zelk::test::linesOf;
using zelk::test::runZelk;
using zelk::test::SimProcess;

// --- reboot -------------------------------------------------------------------------------

struct RebootCase {
    // Becomes the suffix of each instantiated test's name, so it must be a valid identifier.
    const char* name;
    // Passed to SimProcess; an empty string lets the device answer normally.
    const char* switches; // of the simulated device
    int exitCode;
};

class Reboot : public ::testing::TestWithParam<RebootCase> {};

// On success, the address and the text go to standard output and nothing goes to standard error.
// Every failure gives exit 1 and the same single line on standard error, whatever the device did
// wrong. Counting "recv" lines in the simulator's log shows zelk sent exactly one request and did
// not retry after a bad or missing answer.
TEST_P(Reboot, ReportsTheWindowsTextAndExitCode) {
    SimProcess sim({GetParam().switches});
    const auto run = runZelk({"reboot", sim.address()});
    EXPECT_EQ(GetParam().exitCode, run.exitCode) << run.describe();
    if (GetParam().exitCode == 0) {
        EXPECT_EQ(sim.address() + "  Выполнено\n", run.out);
        EXPECT_EQ("", run.err);
    } else {
        EXPECT_EQ("", run.out);
        EXPECT_EQ("zelk: " + sim.address() + ": Устройство не отвечает\n", run.err);
    }
    EXPECT_EQ(1u, sim.countLog("recv " + sim.address())) << "one request, never repeated";
}

// The failing cases cover silence, an error reply, an answer with the wrong sequence or command,
// one that is too short and one from another address. The lambda turns each case's name into the
// test name.
INSTANTIATE_TEST_SUITE_P(Answers, Reboot,
                         ::testing::Values(RebootCase{"Acknowledged", "", 0},
                                           RebootCase{"Silent", "silent=1", 1},
                                           RebootCase{"ErrorReply", "error=1:0", 1},
                                           RebootCase{"WrongSequence", "sequence=1:5", 1},
                                           RebootCase{"WrongCommand", "command=1:6", 1},
                                           RebootCase{"TooShort", "length=1:3", 1},
                                           RebootCase{"FromAnotherAddress", "from=1:127.0.0.1", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// With --json the run still exits with 1. The object on standard output carries the device, ok
// false, the outcome code and the same status text that plain output prints, and standard error
// still gets one line.
TEST(RebootJson, CarriesDeviceOutcomeAndStatus) {
    SimProcess sim({"silent=1"});
    const auto run = runZelk({"--json", "reboot", sim.address()});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("{\n  \"device\": \"" + sim.address() +
                  "\",\n  \"ok\": false,\n  \"outcome\": \"no_answer\",\n  \"status\": "
                  "\"Устройство не отвечает\"\n}\n",
              run.out);
    EXPECT_EQ(1u, linesOf(run.err).size());
}

// --- startup ------------------------------------------------------------------------------

// Byte i of the configuration is the byte of pin i; the JSON lists "byte": N per pin.
std::vector<int> pinBytes(const std::string& json) {
    // The regex collects each "byte": N in the order it appears, so the vector lines up with pin
    // numbers only while the JSON lists the pins in order.
    std::vector<int> bytes;
    const std::regex byte("\"byte\": ([0-9]+)");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), byte);
         it != std::sregex_iterator(); ++it)
        bytes.push_back(std::stoi((*it)[1]));
    return bytes;
}

// Bytes a device may send but the window never writes: they must survive a change of
// other pins untouched.
constexpr const char* kOddStartup = "startup=350F24FF0110200021113001A0C5";
// The same fourteen bytes as the hex of kOddStartup, one per pin from 0 to 13, kept as numbers to
// compare with pinBytes.
const std::vector<int> kOddBytes = {0x35, 0x0F, 0x24, 0xFF, 0x01, 0x10, 0x20,
                                    0x00, 0x21, 0x11, 0x30, 0x01, 0xA0, 0xC5};

// The table has a header and one line per pin, fifteen in all. Each line shows the mode and level
// read from the byte beside the raw byte in hex, so bytes the window would never write still
// appear as sent. The JSON run must give back all fourteen bytes unchanged.
TEST(Startup, ReadsEveryPinAsTheDeviceSentIt) {
    SimProcess sim({kOddStartup});
    const auto run = runZelk({"startup", sim.address()});
    ASSERT_EQ(0, run.exitCode) << run.describe();
    const auto lines = linesOf(run.out);
    ASSERT_EQ(15u, lines.size()) << run.out;
    EXPECT_EQ("PIN  NAME           MODE  LEVEL  BYTE", lines[0]);
    EXPECT_EQ("0    GPIO 0         in    high   0x35", lines[1]);
    EXPECT_EQ("1    GPIO 1         none  high   0x0F", lines[2]);
    EXPECT_EQ("2    GPIO 2         out   high   0x24", lines[3]);
    EXPECT_EQ("8    GPIO 8 (SCL)   out   high   0x21", lines[9]);
    EXPECT_EQ("13   GPIO 13 (RX0)  in    high   0xC5", lines[14]);

    const auto json = runZelk({"startup", "--json", sim.address()});
    EXPECT_EQ(kOddBytes, pinBytes(json.out)) << json.out;
}

struct StartupSetCase {
    const char* name;
    std::vector<std::string> assignments;
    std::vector<std::pair<int, int>> written; // pin, byte
};

class StartupSet : public ::testing::TestWithParam<StartupSetCase> {};

// The device starts with the odd bytes. Expected overwrites only the named pins, so the set run
// must have written every other byte back exactly as it read it.
TEST_P(StartupSet, ChangesTheNamedPinsAndKeepsEveryOtherByte) {
    SimProcess sim({kOddStartup});
    std::vector<std::string> args = {"startup", sim.address(), "set"};
    args.insert(args.end(), GetParam().assignments.begin(), GetParam().assignments.end());
    const auto set = runZelk(args);
    ASSERT_EQ(0, set.exitCode) << set.describe();

    std::vector<int> expected = kOddBytes;
    for (const auto& [pin, byte] : GetParam().written)
        expected[static_cast<std::size_t>(pin)] = byte;
    // Read back from the device with a run of its own.
    const auto read = runZelk({"startup", "--json", sim.address()});
    ASSERT_EQ(0, read.exitCode) << read.describe();
    EXPECT_EQ(expected, pinBytes(read.out)) << read.out;
}

// "0=in" and "0=in:low" must give the same byte, 0x10, so low is what a missing level means.
INSTANTIATE_TEST_SUITE_P(
    Assignments, StartupSet,
    ::testing::Values(StartupSetCase{"OutputHigh", {"3=out:high"}, {{3, 0x21}}},
                      StartupSetCase{"InputLow", {"0=in"}, {{0, 0x10}}},
                      StartupSetCase{"InputExplicitlyLow", {"0=in:low"}, {{0, 0x10}}},
                      StartupSetCase{"NotConfiguredKeepsHighBit", {"13=none:high"}, {{13, 0x01}}},
                      StartupSetCase{"SeveralPins",
                                     {"1=out", "2=none", "12=in:high"},
                                     {{1, 0x20}, {2, 0x00}, {12, 0x11}}},
                      // Setting a pin to what it reads as still writes the window's byte.
                      StartupSetCase{"SameModeRewritten", {"0=in:high"}, {{0, 0x11}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The read succeeds but the device answers the write with an error. That gives exit 1, nothing on
// standard output and the transfer-error text.
TEST(StartupSetFailure, DeviceThatDoesNotTakeTheWriteGivesExitOne) {
    SimProcess sim({"error=6:0"});
    const auto run = runZelk({"startup", sim.address(), "set", "0=out"});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ("", run.out);
    EXPECT_EQ("zelk: " + sim.address() + ": Ошибка передачи данных\n", run.err);
}

// The read gets no answer, so zelk stops with one message. No cmd=6 line in the log shows it never
// sent a write built without the device's current bytes.
TEST(StartupReadFailure, SilentDeviceGivesExitOneAndNoWrite) {
    SimProcess sim({"silent=5"});
    const auto run = runZelk({"startup", sim.address(), "set", "0=out"});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ(1u, linesOf(run.err).size()) << run.err;
    EXPECT_EQ(0u, sim.countLog("cmd=6")) << "nothing is written without the read";
}

// --- net ----------------------------------------------------------------------------------

// The 42 bytes of the settings record, from the JSON of zelk net.
std::string recordHex(const std::string& json) {
    std::smatch match;
    // The record must be exactly 84 uppercase hex digits, two per byte of the 42. Anything else
    // yields an empty string, which the callers' size checks and comparisons then catch.
    const std::regex record("\"record_hex\": \"([0-9A-F]{84})\"");
    return std::regex_search(json, match, record) ? match[1].str() : std::string();
}

std::string readRecord(const SimProcess& sim) {
    const auto run = runZelk({"net", "--json", sim.address()});
    // EXPECT rather than ASSERT, since the helper returns a value; after a failed read it still
    // returns, then normally an empty string.
    EXPECT_EQ(0, run.exitCode) << run.describe();
    return recordHex(run.out);
}

// The plain listing has eight lines. The mac line shows the builtin mode followed by the address
// bytes, and the name comes back as the UTF-8 text it was set to.
TEST(Net, PrintsTheSettings) {
    SimProcess sim({"name=Котёл,mac=0A:1B:2C:3D:4E:5F"});
    const auto run = runZelk({"net", sim.address()});
    ASSERT_EQ(0, run.exitCode) << run.describe();
    const auto lines = linesOf(run.out);
    ASSERT_EQ(8u, lines.size()) << run.out;
    EXPECT_EQ("mac    builtin 0A:1B:2C:3D:4E:5F", lines[0]);
    EXPECT_EQ("name   Котёл", lines[6]);
}

struct NetSetCase {
    const char* name;
    std::vector<std::string> changes;
    // Record offsets (0 to 41) and the hex text of the bytes expected there afterwards;
    // every other byte of the record must be as it was.
    std::vector<std::pair<std::size_t, std::string>> written;
};

class NetSet : public ::testing::TestWithParam<NetSetCase> {};

TEST_P(NetSet, ChangesTheGivenFieldsAndKeepsEveryOtherByte) {
    // A long name leaves bytes after the zero of a shorter one, which must go back as read.
    SimProcess sim({"name=abcdefghijklmnop,mac=0A:1B:2C:3D:4E:5F"});
    // Read through zelk itself, so expected is the device's own record with only the listed ranges
    // replaced.
    const std::string before = readRecord(sim);
    ASSERT_EQ(84u, before.size());

    std::vector<std::string> args = {"net", sim.address(), "set"};
    args.insert(args.end(), GetParam().changes.begin(), GetParam().changes.end());
    const auto set = runZelk(args);
    ASSERT_EQ(0, set.exitCode) << set.describe();

    std::string expected = before;
    for (const auto& [offset, hex] : GetParam().written)
        expected.replace(offset * 2, hex.size(), hex);
    EXPECT_EQ(expected, readRecord(sim));
}

// These record offsets are four lower than the NetDatagram offsets the parser test uses for the
// same fields: ip at 2 here and 6 there, name at 18 and 22, MAC bytes at 36 and 40. The name runs
// from 18 up to the reset byte at 35, which is 17 bytes, so a 17-byte name fills it with no zero
// after it. A manual MAC clears byte 0 and writes the six bytes that end the record.
INSTANTIATE_TEST_SUITE_P(
    Changes, NetSet,
    ::testing::Values(
        NetSetCase{"Address", {"ip=192.168.1.50"}, {{2, "C0A80132"}}},
        NetSetCase{"MaskGatewayDns",
                   {"mask=255.255.255.0", "gw=10.0.0.1", "dns=8.8.8.8"},
                   {{6, "FFFFFF00"}, {10, "0A000001"}, {14, "08080808"}}},
        NetSetCase{"StaticAddressing", {"dhcp=off"}, {{1, "00"}}},
        NetSetCase{"DhcpBackOn", {"dhcp=on"}, {{1, "01"}}},
        // The bytes after the shorter name's zero stay as the device sent them.
        NetSetCase{"ShorterName", {"name=Kotel"}, {{18, "4B6F74656C00"}}},
        NetSetCase{"SeventeenByteName",
                   {"name=ABCDEFGHIJKLMNOPQ"},
                   {{18, "4142434445464748494A4B4C4D4E4F5051"}}},
        NetSetCase{"ManualMac", {"mac=a0:b1:c2:d3:e4:f5"}, {{0, "00"}, {36, "A0B1C2D3E4F5"}}},
        NetSetCase{"BuiltinMacKeepsTheBytes", {"mac=builtin"}, {{0, "01"}}},
        NetSetCase{"ResetOn", {"reset=on"}, {{35, "FF"}}},
        NetSetCase{"MaskOfAllOnes", {"mask=255.255.255.255"}, {{6, "FFFFFFFF"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The settings read gets no answer, so zelk reports the read error, and no cmd=8 line shows that
// no write was sent.
TEST(NetSetFailure, ReadWithoutAnswerGivesTheWindowsTextAndNoWrite) {
    SimProcess sim({"silent=7"});
    const auto run = runZelk({"net", sim.address(), "set", "dhcp=off"});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ("zelk: " + sim.address() + ": Ошибка чтения настроек\n", run.err);
    EXPECT_EQ(0u, sim.countLog("cmd=8"));
}

// Here the read works and only the write is answered with an error.
TEST(NetSetFailure, WriteRefusedGivesTheWindowsText) {
    SimProcess sim({"error=8:0"});
    const auto run = runZelk({"net", sim.address(), "set", "dhcp=off"});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ("", run.out);
    EXPECT_EQ("zelk: " + sim.address() + ": Ошибка передачи данных\n", run.err);
}

// --- search on loopback -------------------------------------------------------------------

TEST(Search, ListsEveryDeviceAskedAtItsOwnAddressWithinTheWait) {
    // One simulator process runs three devices, each at its own loopback address, and each address
    // is given as its own --broadcast.
    SimProcess sim({"version=0,flash=4096,fs=7", "version=105", "version=65535"});
    std::vector<std::string> args = {"search", "--wait", "0.6"};
    for (const std::string& address : sim.addresses()) {
        args.push_back("--broadcast");
        args.push_back(address);
    }
    const auto run = runZelk(args);
    ASSERT_EQ(0, run.exitCode) << run.describe();
    // The search must last the whole 0.6-second wait but end well within two seconds.
    EXPECT_GE(run.took.count(), 600);
    EXPECT_LT(run.took.count(), 2000);
    const auto lines = linesOf(run.out);
    // A header and one line per device.
    ASSERT_EQ(4u, lines.size()) << run.out;
    EXPECT_EQ(0u, lines[0].rfind("MAC", 0));
    // Columns: MAC, IP, version, flash size, file-system usage.
    const auto listed = [&](const std::string& address, const std::string& rest) {
        return std::regex_search(run.out, std::regex(address + " +" + rest + "\n"));
    };
    // Device 0 has version 0, shown as "---", with the flash and file-system numbers its switches
    // give. Devices 1 and 2 set neither and show 1048576 and 24576.
    EXPECT_TRUE(listed(sim.address(0), "--- +4096 +7")) << run.out;
    EXPECT_TRUE(listed(sim.address(1), "1\\.05 +1048576 +24576")) << run.out;
    EXPECT_TRUE(listed(sim.address(2), "655\\.35 +1048576 +24576")) << run.out;
}

TEST(Search, ADeviceThatAnswersTwiceIsOneLineAndTwoAnnouncesInJson) {
    // Device 0 answers each search twice; device 1 has no switches and answers once.
    SimProcess sim({"twice=0,flash=4096", ""});
    const std::vector<std::string> args = {
        "search", "--wait", "0.4", "--broadcast", sim.address(0), "--broadcast", sim.address(1)};
    const auto text = runZelk(args);
    ASSERT_EQ(0, text.exitCode) << text.describe();
    const auto lines = linesOf(text.out);
    // A header plus two devices: the second answer from device 0 adds no line.
    ASSERT_EQ(3u, lines.size()) << text.out;
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                               [&](const std::string& line) {
                                   return line.find(" " + sim.address(0) + " ") !=
                                          std::string::npos;
                               }))
        << text.out;

    std::vector<std::string> jsonArgs = args;
    jsonArgs.push_back("--json");
    const auto json = runZelk(jsonArgs);
    ASSERT_EQ(0, json.exitCode) << json.describe();
    // In JSON the repeat is not lost: device 0 carries two announces and device 1 one.
    EXPECT_TRUE(std::regex_search(
        json.out, std::regex("\"ip\": \"" + sim.address(0) + "\",[^}]*\"announces\": 2\n")))
        << json.out;
    EXPECT_TRUE(std::regex_search(
        json.out, std::regex("\"ip\": \"" + sim.address(1) + "\",[^}]*\"announces\": 1\n")))
        << json.out;
    // Two runs, text and JSON, each drawing two answers from device 0, make four "sent" lines.
    EXPECT_EQ(4u, sim.countLog("sent " + sim.address(0) + " to")) << "two answers per search";
}

// A search that gets no answer still exits 0, and the JSON list is simply empty.
TEST(Search, NoAnswerIsAnEmptyListNotAFailure) {
    SimProcess sim({"silent=0"});
    const auto run = runZelk({"search", "--json", "--wait", "0.3", "--broadcast", sim.address()});
    EXPECT_EQ(0, run.exitCode) << run.describe();
    EXPECT_EQ("{\n  \"devices\": []\n}\n", run.out);
}

} // namespace
