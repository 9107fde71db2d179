// What a command that works on several devices reports for each of them: successes on
// standard output, one line per failed device on standard error, or all of them as JSON.
#pragma once

#include "console.h"
#include "json.h"
#include "side_by_side_uploads.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::cli {

struct DeviceOutcome {
    std::string ip;
    bool ok = false;
    std::string outcome; // a word for scripts: "done", "connection_lost", "no_answer", ...
    std::string text;    // what the user reads
    // Of an upload: the stream's size, the acknowledged bytes and the time it took.
    std::uint64_t size = 0;
    std::uint64_t acknowledged = 0;
    std::uint64_t milliseconds = 0;
};

DeviceOutcome outcomeOf(const UploadReport& report, Language language);

// Prints the outcomes (in JSON as the member "devices" of head) and returns the exit code:
// 0 when every device succeeded, otherwise 1.
int reportOutcomes(const std::vector<DeviceOutcome>& outcomes, Json head, Console& console);

// A failure that ends a command before or without a device's outcome: the line
// "zelk: [subject: ]text" on standard error and, in JSON, head with "ok": false, the word
// outcome and the text as "status" on standard output. Returns the exit code 1.
int reportFailure(const std::string& subject, const std::string& outcome, const std::string& text,
                  Json head, Console& console);

} // namespace zelk::cli
