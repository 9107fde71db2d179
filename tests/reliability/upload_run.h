// One upload on the namespace network through the block upload loop, with what it showed
// and how long it took, and the checks that every outcome must pass.
#pragma once

#include "block_upload.h"
#include "recording_sinks.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

// The two uploads: a firmware file (command 2) and the image of a folder (command 4).
struct UploadSubject {
    std::uint16_t command = 0;
    std::vector<std::uint8_t> bytes; // the stream as the device must store it
    std::string path;                // the firmware file, or the folder of the image
};

// A firmware file of size bytes, written into folder.
UploadSubject firmwareSubject(const std::string& folder, std::size_t size);
// A small web folder made in dir, with the bytes of its image (default options).
UploadSubject imageSubject(const std::string& dir);

struct UploadRun {
    UploadOutcome outcome = UploadOutcome::Stopped;
    std::vector<std::string> statusTexts;
    std::chrono::milliseconds elapsed{0};
    std::uint16_t blocksAcknowledged = 0;
    std::string lastStatus() const { return statusTexts.empty() ? "<none>" : statusTexts.back(); }
};

// Uploads the subject to deviceIp as the worker does: the file opened as a read-only
// stream, the image built into memory from the folder.
UploadRun upload(const UploadSubject& subject, const std::string& deviceIp);

// The blocks of a stream.
std::size_t blockCount(std::size_t size);

// What every upload under faults must show: "Выполнено" only with the whole stream stored
// as it was sent, otherwise "Соединение потеряно" and only a leading part of the stream
// stored; never an other outcome, and never longer than four waits per block.
void expectSoundOutcome(const UploadRun& run, const UploadSubject& subject,
                        const std::vector<std::uint8_t>& stored);

} // namespace zelk::test
