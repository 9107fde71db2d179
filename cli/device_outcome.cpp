/*
 * Turns upload reports into per-device outcomes and prints them. In JSON mode every outcome goes
 * into head's "devices" array on standard output; otherwise only successes go to a table on
 * standard output. In both modes each failure also gets its own line on standard error, and the
 * exit code follows from the ok flags.
 */
#include "device_outcome.h"

#include "exit_code.h"
#include "text_table.h"

#include <algorithm>

namespace zelk::cli {

DeviceOutcome outcomeOf(const UploadReport& report, Language language) {
    DeviceOutcome outcome;
    outcome.ip = report.ip;
    // ok is copied from the report, while outcome holds the word for scripts and text holds the
    // line the user reads, in the given language.
    outcome.ok = report.ok();
    outcome.outcome = outcomeName(report.outcome);
    outcome.text = outcomeText(report, language);
    outcome.size = report.size;
    outcome.acknowledged = report.acknowledged;
    outcome.milliseconds = report.milliseconds;
    return outcome;
}

int reportOutcomes(const std::vector<DeviceOutcome>& outcomes, Json head, Console& console) {
    if (console.json) {
        Json devices = Json::array();
        for (const DeviceOutcome& o : outcomes) {
            devices.push(Json::object()
                             .set("device", o.ip)
                             .set("ok", o.ok)
                             .set("outcome", o.outcome)
                             .set("status", o.text)
                             .set("size", o.size)
                             .set("acknowledged", o.acknowledged)
                             .set("milliseconds", o.milliseconds));
        }
        // head is taken by value, so "devices" is added to this copy only; any members the caller
        // set, such as "file", stay in front of it.
        console.out << head.set("devices", std::move(devices)).dump();
    } else {
        TextTable table;
        // Failed devices are left out of the table because they are reported on standard error
        // below.
        for (const DeviceOutcome& o : outcomes)
            if (o.ok)
                table.addRow({o.ip, o.text});
        console.out << table.render();
    }
    // This runs in JSON mode too, so a script reading standard output still sees a human-readable
    // failure line on standard error.
    for (const DeviceOutcome& o : outcomes)
        if (!o.ok)
            console.failure(o.ip + ": " + o.text);
    const bool allOk =
        std::all_of(outcomes.begin(), outcomes.end(), [](const DeviceOutcome& o) { return o.ok; });
    // For an empty list all_of is true, so no outcomes means success.
    return allOk ? kExitSuccess : kExitFailure;
}

int reportFailure(const std::string& subject, const std::string& outcome, const std::string& text,
                  Json head, Console& console) {
    if (console.json)
        console.out << head.set("ok", false).set("outcome", outcome).set("status", text).dump();
    // With no subject the line is just the text; otherwise it is "subject: text".
    console.failure(subject.empty() ? text : subject + ": " + text);
    return kExitFailure;
}

} // namespace zelk::cli
