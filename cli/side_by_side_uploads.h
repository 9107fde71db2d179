// Uploads to several devices at once: one thread and one socket per device, each running
// the block upload of the device link with its own stream and its own row of progress.
#pragma once

#include "block_upload.h"
#include "progress_board.h"
#include "upload_stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelk::cli {

struct DeviceUpload {
    std::string ip;
    std::unique_ptr<UploadStream> stream;
};

struct UploadReport {
    std::string ip;
    UploadOutcome outcome = UploadOutcome::Stopped;
    std::string status;             // the last status line text of the upload
    std::uint64_t size = 0;         // bytes of the stream
    std::uint64_t acknowledged = 0; // bytes the device acknowledged
    std::uint64_t milliseconds = 0;
    bool ok() const { return outcome == UploadOutcome::Done; }
};

// Runs every upload to its end; row i of the board belongs to uploads[i]. Ctrl+C (see
// interrupt.h) stops each upload before its next block.
// The status texts are in language.
std::vector<UploadReport> runSideBySide(std::vector<DeviceUpload> uploads, std::uint16_t command,
                                        ProgressBoard& board, const std::string& decimalSeparator,
                                        Language language);

// "done", "connection_lost", ... for the JSON output.
std::string outcomeName(UploadOutcome outcome);
// What the command reports for the device: the status text, with a word of its own where
// the status line alone would not tell what happened.
std::string outcomeText(const UploadReport& report, Language language);

} // namespace zelk::cli
