// zelk reboot: the reboot request to one device, with one receive of 500 ms.
#include "command.h"
#include "device_operands.h"
#include "exchange.h"
#include "exit_code.h"
#include "json.h"
#include "protocol.h"
#include "text_table.h"
#include "usage_error.h"

#include <array>

namespace zelk::cli {

namespace {

const char* const kHelp = R"TEXT(Usage: zelk reboot IP [--json]

Asks the device at IP to restart (one request, one wait of 500 ms for its answer) and
prints "done" ("Выполнено" in a Russian locale) when it acknowledged, or "the device does
not answer" ("Устройство не отвечает") on standard error.

Options:
  --json   the outcome as JSON on standard output ("outcome": "done" or "no_answer")

Exit codes: 0 acknowledged, 1 no answer, 2 wrong command line.
)TEXT";

// Sends the reboot short request once and lets only the exchange's accepted flag decide the
// outcome. The reply buffer has room for an acknowledgement of kAckSize bytes.
int run(const ParsedArguments& args, Console& console) {
    if (args.operands().size() != 1)
        throw UsageError(TextId::TakesOneDeviceAddress, {"reboot"});
    const std::string ip = deviceAddress(args.operands().front());

    const auto request = proto::encodeShortRequest(proto::kCmdReboot);
    std::array<std::uint8_t, proto::kAckSize> reply{};
    const bool done =
        exchange(ip, proto::kCmdReboot, request.data(), request.size(), reply.data()).accepted;
    const std::string status = text(done ? TextId::Done : TextId::NoAnswer, console.language);

    // With --json the outcome is printed in both cases. Without --json, standard output gets a
    // line only on success. A failure always also goes through console.failure.
    if (console.json)
        console.out << Json::object()
                           .set("device", ip)
                           .set("ok", done)
                           .set("outcome", done ? "done" : "no_answer")
                           .set("status", status)
                           .dump();
    else if (done) {
        TextTable line;
        line.addRow({ip, status});
        console.out << line.render();
    }
    if (!done)
        console.failure(ip + ": " + status);
    // kExitSuccess when acknowledged, otherwise kExitFailure.
    return done ? kExitSuccess : kExitFailure;
}

} // namespace

Command rebootCommand() {
    // The empty list declares no options of this command's own.
    return {"reboot", "restart a device", kHelp, {}, run};
}

} // namespace zelk::cli
