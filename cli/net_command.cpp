// zelk net: a device's network settings; read, or changed key by key.
#include "address_text.h"
#include "command.h"
#include "device_operands.h"
#include "device_outcome.h"
#include "exchange.h"
#include "exit_code.h"
#include "json.h"
#include "net_settings_change.h"
#include "text_table.h"
#include "usage_error.h"

#include <array>
#include <cstdio>

namespace zelk::cli {

namespace {

const char* const kHelp = R"TEXT(Usage: zelk net [--json] IP
       zelk net [--json] IP set KEY=VALUE...

Without "set": reads the network settings of the device at IP (command 7) and prints
them.

With "set": reads the settings, changes the given ones and writes them back (command
8); every other byte goes back as the device sent it. Each value is checked by the
settings window's own rules before anything is sent:
  mac=builtin | mac=0A:1B:2C:3D:4E:5F   the built-in MAC, or this one
  dhcp=on|off          DHCP, or the static addresses below
  ip=A.B.C.D           address (no number above 254)
  mask=A.B.C.D         network mask
  gw=A.B.C.D           gateway
  dns=A.B.C.D          DNS server
  name=TEXT            device name, at most 17 bytes (UTF-8)
  reset=on|off         the reset flag
Example: zelk net 192.168.1.37 set dhcp=off ip=192.168.1.50 mask=255.255.255.0

Options:
  --json   the settings as JSON on standard output (with the record's 42 bytes in hex)

Exit codes: 0 done, 1 the device did not answer (outcome "settings_read_failed") or did
not take the settings ("send_failed"), 2 wrong command line or a refused value.
)TEXT";

// Each byte becomes two uppercase hex digits with no separator, so {0x0A, 0xFF} gives "0AFF". pair
// holds the two digits plus the terminator.
std::string hexText(const std::uint8_t* bytes, std::size_t n) {
    std::string text;
    char pair[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

// Every value shown is read from the local datagram. After a set, these are the bytes that were
// sent, not a fresh read from the device.
void print(const std::string& ip, const proto::NetDatagram& d, bool written, Console& console) {
    const std::string name = proto::netName(d);
    const std::string mac = FormatMAC(proto::netMac(d));
    if (console.json) {
        // head is started here so that "written", when present, comes right after "device",
        // because Json keeps keys in the order they were set.
        Json head = Json::object().set("device", ip);
        if (written)
            head.set("written", true);
        console.out << head.set("builtin_mac", proto::netBuiltinMac(d))
                           .set("mac", mac)
                           .set("dhcp", proto::netDhcp(d))
                           .set("ip", FormatIPv4(proto::netAddress(d, proto::kNetIp)))
                           .set("mask", FormatIPv4(proto::netAddress(d, proto::kNetMask)))
                           .set("gw", FormatIPv4(proto::netAddress(d, proto::kNetGateway)))
                           .set("dns", FormatIPv4(proto::netAddress(d, proto::kNetDns)))
                           .set("name", name)
                           .set("name_hex",
                                hexText(reinterpret_cast<const std::uint8_t*>(name.data()),
                                        name.size()))
                           .set("reset", proto::netReset(d))
                           .set("record_hex",
                                hexText(d.data() + proto::kHeaderSize, proto::kNetRecordSize))
                           .dump();
        return;
    }
    TextTable table;
    // The table folds the built-in flag into the mac row, whereas the JSON keeps builtin_mac and
    // mac as separate keys.
    table.addRow({"mac", (proto::netBuiltinMac(d) ? "builtin " : "manual ") + mac});
    table.addRow({"dhcp", proto::netDhcp(d) ? "on" : "off"});
    table.addRow({"ip", FormatIPv4(proto::netAddress(d, proto::kNetIp))});
    table.addRow({"mask", FormatIPv4(proto::netAddress(d, proto::kNetMask))});
    table.addRow({"gw", FormatIPv4(proto::netAddress(d, proto::kNetGateway))});
    table.addRow({"dns", FormatIPv4(proto::netAddress(d, proto::kNetDns))});
    table.addRow({"name", name});
    table.addRow({"reset", proto::netReset(d) ? "on" : "off"});
    console.out << table.render();
}

// The order is: validate and parse every key=value word, read the settings, then write them back
// only when "set" was given. A refused value therefore exits before the device is contacted.
int run(const ParsedArguments& args, Console& console) {
    const auto& operands = args.operands();
    if (operands.empty())
        throw UsageError(TextId::NeedsDeviceAddress, {"net"});
    const std::string ip = deviceAddress(operands.front());
    const bool set = operands.size() > 1;
    // The second operand must be literally "set", and at least one key=value word must follow it.
    if (set && operands[1] != "set")
        throw UsageError(TextId::NotSet, {"net", operands[1]});
    if (set && operands.size() == 2)
        throw UsageError(TextId::SetNeedsKeyValue, {"net"});
    const NetSettingsChange change =
        set ? NetSettingsChange::parse({operands.begin() + 2, operands.end()})
            : NetSettingsChange{};

    // The read fills this zeroed buffer; only the accepted flag of the exchange is checked.
    proto::NetDatagram settings{};
    const auto request = proto::encodeShortRequest(proto::kCmdReadNetwork);
    if (!exchange(ip, proto::kCmdReadNetwork, request.data(), request.size(), settings.data())
             .accepted)
        return reportFailure(ip, "settings_read_failed",
                             text(TextId::SettingsReadFailed, console.language),
                             Json::object().set("device", ip), console);
    if (set) {
        // The write goes out in the very buffer the read filled.
        change.applyTo(settings);
        // Only the header is rewritten, to the write command. Every byte the change does not touch
        // goes back exactly as the read returned it.
        proto::putHeader(settings.data(), {proto::kCmdWriteNetwork, 0});
        // The reply is sized for an acknowledgement; nothing in it is inspected beyond the
        // accepted flag.
        std::array<std::uint8_t, proto::kAckSize> reply{};
        if (!exchange(ip, proto::kCmdWriteNetwork, settings.data(), settings.size(), reply.data())
                 .accepted)
            return reportFailure(ip, "send_failed", text(TextId::SendFailed, console.language),
                                 Json::object().set("device", ip), console);
    }
    print(ip, settings, set, console);
    return kExitSuccess;
}

} // namespace

// No options are registered for net here.
Command netCommand() {
    return {"net", "read or change a device's network settings", kHelp, {}, run};
}

} // namespace zelk::cli
