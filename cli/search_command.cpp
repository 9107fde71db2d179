// zelk search: the devices on every local network, or at the given addresses.
#include "command.h"
#include "device_collector.h"
#include "device_operands.h"
#include "device_outcome.h"
#include "exit_code.h"
#include "interrupt.h"
#include "json.h"
#include "local_addresses.h"
#include "progress_board.h"
#include "protocol.h"
#include "seconds_option.h"
#include "text_table.h"
#include "timed_discovery.h"
#include "usage_error.h"

#include "block_upload.h"

namespace zelk::cli {

namespace {

// Converted to 3000 ms when --wait is absent.
constexpr double kDefaultWaitSeconds = 3.0;

const char* const kHelp =
    R"TEXT(Usage: zelk search [--wait SECONDS] [--broadcast ADDRESS]... [--json]

Sends the search probe to the broadcast address of every local IPv4 network (each
local address with its last number replaced by 255; 127.0.0.1 is left out), or only
to the addresses given with --broadcast, and then lists every device that answers
within the wait. One line per device (MAC and IP), however many times it answers:
MAC, IP, library version, flash size and file-system usage, as its first answer gives
them. With --json each device also carries "announces", the number of its answers.

Options:
  --wait SECONDS        how long to listen for answers (default 3; fractions allowed)
  --broadcast ADDRESS   send the probe to ADDRESS instead of the local networks; may be
                        given several times. ADDRESS may be a broadcast address
                        (192.168.1.255) or one device's own address, so that a device
                        behind a router can be reached.
  --json                the devices as JSON on standard output

Exit codes: 0 the search ran (also when no device answered), 1 there was no network
to search, 2 wrong command line.
)TEXT";

// Every field except the answer count comes from the record stored for the device.
Json deviceJson(const FoundDevice& device) {
    const TZelkWebInfo& record = *device.record;
    return Json::object()
        .set("mac", device.macText)
        .set("ip", record.IP)
        .set("library_version", static_cast<int>(record.libraryVersion()))
        .set("library_version_text", proto::formatLibraryVersion(record.libraryVersion()))
        .set("flash_size", record.flashSize())
        .set("fs_usage", record.fsUsage())
        .set("announces", device.announces);
}

int run(const ParsedArguments& args, Console& console) {
    if (!args.operands().empty())
        throw UsageError(TextId::TakesNoOperand, {"search", args.operands().front()});
    // Example: without --wait the result is 3.0*1000 = 3000 ms; --wait 0.5 gives 500 ms through
    // secondsOption.
    const std::uint64_t waitMs = args.has("--wait")
                                     ? secondsOption("--wait", *args.value("--wait"))
                                     : static_cast<std::uint64_t>(kDefaultWaitSeconds * 1000);
    std::vector<std::string> destinations;
    // Each --broadcast value is checked by addressArgument, which names the option if it rejects
    // the value.
    for (const std::string& address : args.values("--broadcast"))
        destinations.push_back(addressArgument(address, "--broadcast"));
    // The local networks are used only when no --broadcast was given. If none are found, the
    // failure is reported with outcome no_network before any socket is opened.
    if (destinations.empty()) {
        destinations = probeDestinations(localIPv4Addresses());
        if (destinations.empty())
            return reportFailure({}, "no_network",
                                 text(TextId::NoNetworkToSearch, console.language), Json::object(),
                                 console);
    }

    DeviceCollector found;
    {
        ProgressBoard board(console.err, console.progressOnTerminal, console.terminalColumns,
                            {"search"});
        ProgressRow& row = board.row(0);
        // Setting a message forces an immediate draw of the row.
        row.SetMessage(text(TextId::SearchingDevices, console.language));
        UdpSocket socket;
        socket.enableBroadcast();
        socket.setTimeout(kDiscoveryTimeoutMs);
        // The row serves as both progress sink and status line. Discovery runs for waitMs unless
        // interruptRequested reports a stop, reads only announcement records, and stores each
        // device in found.
        runTimedDiscovery(socket, destinations, waitMs, row, row, found, interruptRequested,
                          steadyMilliseconds, RecordReading::AnnounceOnly, console.language);
    }

    // JSON output always succeeds, and lists an empty array when no device answered.
    if (console.json) {
        Json devices = Json::array();
        for (const FoundDevice& device : found.devices())
            devices.push(deviceJson(device));
        console.out << Json::object().set("devices", std::move(devices)).dump();
        return kExitSuccess;
    }
    // No answer is not an error here: the message goes through console.failure, but the exit code
    // stays 0.
    if (found.devices().empty()) {
        console.failure(text(TextId::NoDeviceAnswered, console.language));
        return kExitSuccess;
    }
    TextTable table({"MAC", "IP", "VERSION", "FLASH", "FS USED"});
    for (const FoundDevice& device : found.devices()) {
        const TZelkWebInfo& record = *device.record;
        table.addRow({device.macText, record.IP,
                      proto::formatLibraryVersion(record.libraryVersion()),
                      std::to_string(record.flashSize()), std::to_string(record.fsUsage())});
    }
    console.out << table.render();
    return kExitSuccess;
}

} // namespace

Command searchCommand() {
    // Both options take a value. --broadcast has a third flag and is read with values() as a list.
    return {"search",
            "list the devices on the local networks (or at given addresses)",
            kHelp,
            {{"--wait", true}, {"--broadcast", true, true}},
            run};
}

} // namespace zelk::cli
