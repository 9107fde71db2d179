// Every wrong command line ends with exit code 2 and one line on standard error, and sends
// nothing: a simulated device at the address the command names hears no datagram.
#include "sim_process.h"
#include "zelk_process.h"

#include <gtest/gtest.h>

namespace {

using zelk::test::linesOf;
using zelk::test::runZelk;
using zelk::test::SimProcess;

// Every "DEV" in a case stands for the simulated device's address.
struct UsageCase {
    const char* name;
    // "DEV" may sit inside a longer argument, as after "--broadcast" or in "--json=yes". Only its
    // first occurrence in each argument is replaced.
    std::vector<std::string> args;
};

// All cases share one simulated device, created once for the suite and deleted after it. Because
// its log keeps growing from case to case, each test compares counts taken before and after its
// own run.
class UsageErrors : public ::testing::TestWithParam<UsageCase> {
  protected:
    static void SetUpTestSuite() { device_ = new SimProcess(); }
    static void TearDownTestSuite() {
        delete device_;
        device_ = nullptr;
    }
    static SimProcess* device_;
};
// The pointer is null until SetUpTestSuite runs and again after TearDownTestSuite.
SimProcess* UsageErrors::device_ = nullptr;

TEST_P(UsageErrors, ExitTwoWithOneLineAndNothingSent) {
    std::vector<std::string> args = GetParam().args;
    // Replaces the three characters of "DEV" with the device's address at the place they start.
    for (std::string& a : args)
        if (const auto at = a.find("DEV"); at != std::string::npos)
            a.replace(at, 3, device_->address());
    // Taken before the run, since earlier cases already left receives in the shared log.
    const std::size_t heardBefore = device_->countLog("recv");

    const auto run = runZelk(args);

    // A usage error exits with 2, writes nothing to standard output, and writes exactly one line
    // to standard error that starts with "zelk: ".
    EXPECT_EQ(2, run.exitCode) << run.describe();
    EXPECT_EQ("", run.out);
    const auto lines = linesOf(run.err);
    ASSERT_EQ(1u, lines.size()) << run.err;
    EXPECT_EQ(0u, lines[0].rfind("zelk: ", 0)) << lines[0];
    // An unchanged receive count shows the refusal came before any datagram, even where the
    // command line also held valid parts.
    EXPECT_EQ(heardBefore, device_->countLog("recv")) << device_->log();
}

// Eighteen bytes, the same UTF-8 byte length as "Котельная" (nine two-byte letters). The Cyrillic
// case is refused at this byte length although it has only nine characters.
const std::string kLongName(18, 'n');

// The cases cover missing, extra or repeated operands, and unknown commands and options. They
// include numbers that are malformed or out of range: a 4000-second wait, and 2147483648, one past
// the largest 32-bit signed integer. They also include contradicting options such as --ext with
// --no-gzip, and net or startup settings that are malformed, repeated or unknown.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageErrors,
    ::testing::Values(
        UsageCase{"NoCommand", {}}, UsageCase{"JsonAlone", {"--json"}},
        UsageCase{"UnknownCommand", {"frobnicate"}},
        UsageCase{"HelpForUnknownCommand", {"help", "frobnicate"}},
        UsageCase{"UnknownOption", {"search", "--bogus"}},
        UsageCase{"SearchOperand", {"search", "DEV"}},
        UsageCase{"WaitWithoutValue", {"search", "--wait"}},
        UsageCase{"WaitZero", {"search", "--wait", "0"}},
        UsageCase{"WaitNegative", {"search", "--wait", "-1"}},
        UsageCase{"WaitNotANumber", {"search", "--wait", "3s"}},
        UsageCase{"WaitTooLong", {"search", "--wait", "4000"}},
        UsageCase{"WaitTwice", {"search", "--wait", "1", "--wait", "2"}},
        UsageCase{"BroadcastNotAnAddress", {"search", "--broadcast", "300.1.1.1"}},
        UsageCase{"BroadcastName", {"search", "--broadcast", "localhost"}},
        UsageCase{"RebootWithoutDevice", {"reboot"}},
        UsageCase{"RebootShortAddress", {"reboot", "10.1.2"}},
        UsageCase{"RebootTwoDevices", {"reboot", "DEV", "DEV"}},
        UsageCase{"RebootFlagWithValue", {"reboot", "--json=yes", "DEV"}},
        UsageCase{"FirmwareWithoutDevice", {"firmware", "image.bin"}},
        UsageCase{"FirmwareBadAddress", {"firmware", "DEV", "host", "image.bin"}},
        UsageCase{"FirmwareDeviceTwice", {"firmware", "DEV", "DEV", "image.bin"}},
        UsageCase{"FsWithoutFolder", {"fs", "DEV"}},
        UsageCase{"FsMinSizeNotANumber", {"fs", "--min-size", "12k", "DEV", "."}},
        UsageCase{"FsMinSizeTooLarge", {"fs", "--min-size", "2147483648", "DEV", "."}},
        UsageCase{"FsMinSizeNegative", {"fs", "--min-size=-5", "DEV", "."}},
        UsageCase{"FsMinSizeContradicted", {"fs", "--min-size", "5", "--no-min-size", "DEV", "."}},
        UsageCase{"FsExtWithoutGzip", {"fs", "--no-gzip", "--ext", ".svg", "DEV", "."}},
        UsageCase{"FsPackWithoutOutput", {"fs-pack", "."}},
        UsageCase{"FsPackOutputWithoutValue", {"fs-pack", ".", "-o"}},
        UsageCase{"FsPackTwoFolders", {"fs-pack", ".", "..", "-o", "x.img"}},
        UsageCase{"FsListWithoutImage", {"fs-list"}},
        UsageCase{"FsListTwoImages", {"fs-list", "a.img", "b.img"}},
        UsageCase{"StartupWithoutDevice", {"startup"}},
        UsageCase{"StartupNotSet", {"startup", "DEV", "get"}},
        UsageCase{"StartupSetNothing", {"startup", "DEV", "set"}},
        UsageCase{"StartupPinTooHigh", {"startup", "DEV", "set", "14=out"}},
        UsageCase{"StartupPinNotANumber", {"startup", "DEV", "set", "x=out"}},
        UsageCase{"StartupUnknownMode", {"startup", "DEV", "set", "1=up"}},
        UsageCase{"StartupUnknownLevel", {"startup", "DEV", "set", "1=out:medium"}},
        UsageCase{"StartupPinTwice", {"startup", "DEV", "set", "1=out", "1=in"}},
        UsageCase{"StartupNoEquals", {"startup", "DEV", "set", "1"}},
        UsageCase{"NetNotSet", {"net", "DEV", "write"}},
        UsageCase{"NetSetNothing", {"net", "DEV", "set"}},
        UsageCase{"NetIpWith255", {"net", "DEV", "set", "ip=192.168.1.255"}},
        UsageCase{"NetIpThreeGroups", {"net", "DEV", "set", "ip=192.168.1"}},
        UsageCase{"NetMaskGroupTooLarge", {"net", "DEV", "set", "mask=255.255.256.0"}},
        UsageCase{"NetGatewayLetters", {"net", "DEV", "set", "gw=a.b.c.d"}},
        UsageCase{"NetDnsWith255", {"net", "DEV", "set", "dns=8.8.8.255"}},
        UsageCase{"NetMacAllZero", {"net", "DEV", "set", "mac=00:00:00:00:00:00"}},
        UsageCase{"NetMacNotHex", {"net", "DEV", "set", "mac=GG:1B:2C:3D:4E:5F"}},
        UsageCase{"NetDhcpMaybe", {"net", "DEV", "set", "dhcp=maybe"}},
        UsageCase{"NetResetOne", {"net", "DEV", "set", "reset=1"}},
        UsageCase{"NetNameTooLong", {"net", "DEV", "set", "name=" + kLongName}},
        UsageCase{"NetCyrillicNameTooLong", {"net", "DEV", "set", "name=Котельная"}},
        UsageCase{"NetUnknownKey", {"net", "DEV", "set", "color=red"}},
        UsageCase{"NetKeyTwice", {"net", "DEV", "set", "ip=10.0.0.1", "ip=10.0.0.2"}},
        UsageCase{"NetNoEquals", {"net", "DEV", "set", "dhcp"}},
        // A valid change after a refused one still sends nothing.
        UsageCase{"NetOneBadAmongGood", {"net", "DEV", "set", "dhcp=off", "mask=1.2.3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every address argument of every command is read one way. "DEV0" stands for the device's
// address with a zero put before its last group (127.0.0.5 -> 127.0.0.05): a text that
// once reached the device through some commands and not others.
struct AddressCase {
    const char* name;
    std::vector<std::string> args;
    const char* mentions; // part of the one line on standard error
};

// Like UsageErrors, this suite keeps one simulated device for all its cases under its own static
// pointer.
class AddressErrors : public ::testing::TestWithParam<AddressCase> {
  protected:
    static void SetUpTestSuite() { device_ = new SimProcess(); }
    static void TearDownTestSuite() {
        delete device_;
        device_ = nullptr;
    }
    static SimProcess* device_;
};
SimProcess* AddressErrors::device_ = nullptr;

TEST_P(AddressErrors, ExitTwoWithTheReasonAndNothingSent) {
    const std::string address = device_->address();
    const std::string zeroed =
        address.substr(0, address.rfind('.') + 1) + "0" + address.substr(address.rfind('.') + 1);
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        // Only whole arguments equal to "DEV0" or "DEV" are replaced, unlike the substring
        // replacement in UsageErrors.
        if (a == "DEV0")
            a = zeroed;
        else if (a == "DEV")
            a = address;
    }
    // Taken before the run, because the shared device's log already holds earlier cases' receives.
    const std::size_t heardBefore = device_->countLog("recv");

    // The run is in English, so the reason can be matched against the English text in mentions.
    const auto run = zelk::test::runZelkInEnglish(args);

    EXPECT_EQ(2, run.exitCode) << run.describe();
    EXPECT_EQ("", run.out);
    const auto lines = linesOf(run.err);
    ASSERT_EQ(1u, lines.size()) << run.err;
    EXPECT_EQ(0u, lines[0].rfind("zelk: ", 0)) << lines[0];
    // Besides the checks shared with UsageErrors, the one line must hold the case's reason.
    EXPECT_NE(std::string::npos, lines[0].find(GetParam().mentions)) << lines[0];
    EXPECT_EQ(heardBefore, device_->countLog("recv")) << device_->log();
}

// Every command that takes an address refuses the leading zero. For search, the line must name the
// --broadcast option rather than the wait. The same device is refused whether it is given twice
// under one text or once with a zero added.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, AddressErrors,
    ::testing::Values(
        AddressCase{"RebootLeadingZero", {"reboot", "DEV0"}, "leading zero"},
        AddressCase{"FirmwareLeadingZero", {"firmware", "DEV0", "image.bin"}, "leading zero"},
        AddressCase{"FsLeadingZero", {"fs", "DEV0", "."}, "leading zero"},
        AddressCase{"NetLeadingZero", {"net", "DEV0"}, "leading zero"},
        AddressCase{"NetSetLeadingZero", {"net", "DEV0", "set", "dhcp=on"}, "leading zero"},
        AddressCase{"StartupLeadingZero", {"startup", "DEV0"}, "leading zero"},
        AddressCase{"StartupSetLeadingZero", {"startup", "DEV0", "set", "1=out"}, "leading zero"},
        AddressCase{"SearchLeadingZero",
                    {"search", "--wait", "0.3", "--broadcast", "DEV0"},
                    "--broadcast: "},
        // Once the same device twice under two texts; now the second text is refused.
        AddressCase{"FirmwareSameDeviceWithLeadingZero",
                    {"firmware", "DEV", "DEV0", "image.bin"},
                    "leading zero"},
        AddressCase{"FsSameDeviceWithLeadingZero", {"fs", "DEV0", "DEV", "."}, "leading zero"},
        AddressCase{"FsDeviceTwice", {"fs", "DEV", "DEV", "."}, "given twice"},
        AddressCase{"GroupAbove255", {"reboot", "127.0.0.256"}, "larger than 255"},
        AddressCase{"NoDevice", {"net", "0.0.0.0"}, "names no device"},
        AddressCase{"HostName", {"startup", "localhost"}, "is not a device's IPv4 address"},
        AddressCase{"BroadcastGroupAbove255",
                    {"search", "--wait", "0.3", "--broadcast", "127.0.0.300"},
                    "larger than 255"}),
    [](const auto& info) { return std::string(info.param.name); });

struct HelpCase {
    const char* name;
    std::vector<std::string> args;
    const char* firstLine;
};

class Help : public ::testing::TestWithParam<HelpCase> {};

// Help is written to standard output with exit code 0 and an empty error stream. Only its first
// line, the usage line of the command asked about, is compared.
TEST_P(Help, PrintsUsageOnStandardOutput) {
    const auto run = runZelk(GetParam().args);
    EXPECT_EQ(0, run.exitCode) << run.describe();
    EXPECT_EQ("", run.err);
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(GetParam().firstLine, linesOf(run.out).front());
}

// Help can be asked for with --help, with -h, with the help command, or as "help COMMAND". Each
// command's own usage line is checked.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, Help,
    ::testing::Values(
        HelpCase{"Zelk", {"--help"}, "Usage: zelk [--json] COMMAND [ARGUMENTS]"},
        HelpCase{"ShortOption", {"-h"}, "Usage: zelk [--json] COMMAND [ARGUMENTS]"},
        HelpCase{"HelpCommand", {"help"}, "Usage: zelk [--json] COMMAND [ARGUMENTS]"},
        HelpCase{"HelpCommandForNet", {"help", "net"}, "Usage: zelk net [--json] IP"},
        HelpCase{"Search",
                 {"search", "--help"},
                 "Usage: zelk search [--wait SECONDS] [--broadcast ADDRESS]... "
                 "[--json]"},
        HelpCase{"Reboot", {"reboot", "-h"}, "Usage: zelk reboot IP [--json]"},
        HelpCase{"Firmware",
                 {"firmware", "--help"},
                 "Usage: zelk firmware [--force] [--json] IP... FILE"},
        HelpCase{"Fs", {"fs", "--help"}, "Usage: zelk fs [OPTIONS] [--json] IP... FOLDER"},
        HelpCase{"FsPack",
                 {"fs-pack", "--help"},
                 "Usage: zelk fs-pack [OPTIONS] [--json] FOLDER -o IMAGE"},
        HelpCase{"FsList", {"fs-list", "--help"}, "Usage: zelk fs-list [--json] IMAGE"},
        HelpCase{"Startup", {"startup", "--help"}, "Usage: zelk startup [--json] IP"},
        // Help wins over a command line that is otherwise wrong.
        HelpCase{"WinsOverWrongCommandLine",
                 {"net", "not-an-address", "--help"},
                 "Usage: zelk net [--json] IP"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the start is checked: the exit code is 0 and standard output begins with "zelk ".
TEST(Version, NamesTheProgram) {
    const auto run = runZelk({"--version"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(0u, run.out.rfind("zelk ", 0)) << run.out;
}

} // namespace
