// zelk startup: how the 14 GPIO pins of a device start up; read, or changed pin by pin.
#include "command.h"
#include "device_operands.h"
#include "device_outcome.h"
#include "exit_code.h"
#include "json.h"
#include "pin_assignments.h"
#include "pin_encoding.h"
#include "startup_exchange.h"
#include "text_table.h"
#include "usage_error.h"

#include <cstdio>
#include <optional>

namespace zelk::cli {

namespace {

const char* const kHelp = R"TEXT(Usage: zelk startup [--json] IP
       zelk startup [--json] IP set PIN=MODE[:high]...

Without "set": reads the startup configuration of the device at IP (command 5) and
prints its 14 GPIO pins: mode (out, in or none) and level (high or low).

With "set": reads the configuration, changes the named pins, and writes all 14 pins
back (command 6); every pin not named keeps the byte the device sent. PIN is 0 to 13,
MODE is out, in or none; ":high" sets the high level, without it the level is low.
Example: zelk startup 192.168.1.37 set 0=out:high 1=in 13=none

Options:
  --json   the pins as JSON on standard output

Exit codes: 0 done, 1 the device did not answer or did not take the configuration,
2 wrong command line.
)TEXT";

std::string byteText(std::uint8_t byte) {
    char text[8];
    // Example: 5 gives "0x05". Eight characters hold the longest form, "0xFF", with its
    // terminator.
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// written only adds "written": true to the JSON; the table is the same either way.
void print(const std::string& ip, const proto::StartupConfig& config, bool written,
           Console& console) {
    if (console.json) {
        Json pins = Json::array();
        // Each of the kPinCount bytes is decoded by pinMode and pinHigh, and the raw byte is shown
        // alongside.
        for (int pin = 0; pin < kPinCount; ++pin) {
            const std::uint8_t byte = config[static_cast<std::size_t>(pin)];
            pins.push(Json::object()
                          .set("pin", pin)
                          .set("name", pinCaption(pin))
                          .set("mode", pinModeName(pinMode(byte)))
                          .set("high", pinHigh(byte))
                          .set("byte", static_cast<int>(byte)));
        }
        Json head = Json::object().set("device", ip);
        if (written)
            head.set("written", true);
        console.out << head.set("pins", std::move(pins)).dump();
        return;
    }
    TextTable table({"PIN", "NAME", "MODE", "LEVEL", "BYTE"});
    for (int pin = 0; pin < kPinCount; ++pin) {
        const std::uint8_t byte = config[static_cast<std::size_t>(pin)];
        table.addRow({std::to_string(pin), pinCaption(pin), pinModeName(pinMode(byte)),
                      pinHigh(byte) ? "high" : "low", byteText(byte)});
    }
    console.out << table.render();
}

int run(const ParsedArguments& args, Console& console) {
    const auto& operands = args.operands();
    if (operands.empty())
        throw UsageError(TextId::NeedsDeviceAddress, {"startup"});
    const std::string ip = deviceAddress(operands.front());
    // Any second operand selects the set form, which must then be the word "set" followed by at
    // least one PIN=MODE word.
    const bool set = operands.size() > 1;
    if (set && operands[1] != "set")
        throw UsageError(TextId::NotSet, {"startup", operands[1]});
    if (set && operands.size() == 2)
        throw UsageError(TextId::SetNeedsPinMode, {"startup"});
    // The words are parsed before the device is contacted, so a bad word ends with a usage error
    // and no network traffic.
    const std::vector<PinAssignment> assignments =
        set ? parsePinAssignments({operands.begin() + 2, operands.end()})
            : std::vector<PinAssignment>{};

    // The same read (command 5) as the search makes for each device it finds.
    std::optional<proto::StartupConfig> config = readStartupConfig(ip);
    // When the read gets no answer, the failure is reported with outcome no_answer and nothing is
    // written.
    if (!config)
        return reportFailure(ip, "no_answer",
                             text(TextId::NoAnswer, console.language) + " (" +
                                 text(TextId::NoStartupConfig, console.language) + ")",
                             Json::object().set("device", ip), console);
    if (set) {
        // Only the named pins change in the configuration just read. All of it is then written
        // back, so every other pin keeps the byte the device sent.
        applyPinAssignments(assignments, *config);
        if (!writeStartupConfig(ip, *config))
            return reportFailure(ip, "send_failed", text(TextId::SendFailed, console.language),
                                 Json::object().set("device", ip), console);
    }
    // After a set, the pins printed are the ones sent, not read back from the device.
    print(ip, *config, set, console);
    return kExitSuccess;
}

} // namespace

Command startupCommand() {
    // The empty list declares no options of this command's own.
    return {"startup", "read or set how the 14 GPIO pins start up", kHelp, {}, run};
}

} // namespace zelk::cli
