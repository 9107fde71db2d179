// The block upload without threads: the stream in numbered blocks of at most 512 bytes to
// port 2312 of the device, each waiting for its acknowledgement (stop-and-wait).
#pragma once

#include "sinks.h"
#include "udp_socket.h"
#include "upload_stream.h"
#include "user_texts.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zelk {

inline constexpr int kUploadTimeoutMs = 1000;
inline constexpr int kAckAttempts = 4;
// The sequence number is 16 bits wide: 65536 blocks of 512 bytes, 32 MiB.
inline constexpr std::uint64_t kMaxUploadBlocks = 65536;
inline constexpr std::uint64_t kMaxUploadSize = kMaxUploadBlocks * 512;

// A monotonic millisecond reading.
using MillisecondClock = std::function<std::uint64_t()>;
std::uint64_t steadyMilliseconds();

enum class UploadOutcome {
    Done,           // every block acknowledged; the summary is shown
    Stopped,        // termination requested before a block; status line unchanged
    TooLarge,       // more than 65536 blocks; refused before the first block
    ReadFailed,     // the stream gave no bytes before its end
    SendFailed,     // "Ошибка передачи данных"
    ErrorReply,     // the device answered with an Error reply
    ConnectionLost, // "Соединение потеряно"
};

struct UploadOptions {
    // Asked before every block.
    std::function<bool()> stopRequested = [] { return false; };
    MillisecondClock clock = steadyMilliseconds;
    // The user's regional decimal separator, for the rate in the summary.
    std::string decimalSeparator = ".";
    // The language of the status texts and progress messages.
    Language language = Language::Russian;
};

struct UploadResult {
    UploadOutcome outcome = UploadOutcome::Done;
    // The number of the next block: the count of acknowledged blocks (16 bits wide, so a
    // whole upload of 65536 blocks gives 0 again).
    std::uint16_t nextSequence = 0;
};

// Sends the whole stream, expected at its start, to hostIp, numbering the blocks from 0.
// Every outcome but Stopped and an Error reply without a text leaves its own text in the
// status line.
UploadResult uploadBlocks(UdpSocket& socket, UploadStream& stream, std::uint16_t command,
                          const std::string& hostIp, ProgressSink& progress, StatusLine& status,
                          const UploadOptions& options = {});

// "1024 из 20480"
std::string sentCountText(std::uint64_t sent, std::uint64_t total,
                          Language language = Language::Russian);

// "Выполнено за mm:ss (r.rr kB/s)". The time is whole seconds, truncated. The rate is the
// size in kB over the whole seconds; within the first second, where there are none, it is
// taken over the milliseconds (at least one), so a fast upload still gets its summary.
std::string uploadSummaryText(std::uint64_t sizeBytes, std::uint64_t elapsedMs,
                              const std::string& decimalSeparator,
                              Language language = Language::Russian);

// The refusal of a stream of more than 65536 blocks.
std::string tooLargeText(std::uint64_t sizeBytes, Language language = Language::Russian);

} // namespace zelk
