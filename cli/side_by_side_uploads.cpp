#include "side_by_side_uploads.h"

#include "interrupt.h"
#include "protocol.h"
#include "udp_socket.h"
#include "worker_guard.h"

#include <algorithm>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <pthread.h>
#endif

namespace zelk::cli {

namespace {

// The socket's time-out until the upload sets its own, as the window's upload worker has it.
constexpr int kInitialTimeoutMs = 500;

UploadReport uploadOne(DeviceUpload& upload, std::uint16_t command, ProgressRow& row,
                       const std::string& decimalSeparator, Language language) {
    UploadReport report;
    report.ip = upload.ip;
    report.size = upload.stream->size();
    row.SetMax(100);
    row.SetMessage(text(TextId::ExchangingData, language));
    UdpSocket socket;
    socket.setTimeout(kInitialTimeoutMs);
    UploadOptions options;
    options.stopRequested = interruptRequested;
    options.decimalSeparator = decimalSeparator;
    options.language = language;
    const std::uint64_t start = steadyMilliseconds();
    const UploadResult result =
        uploadBlocks(socket, *upload.stream, command, upload.ip, row, row, options);
    report.outcome = result.outcome;
    report.milliseconds = steadyMilliseconds() - start;
    // Every block but the last carries 512 bytes; the next sequence number counts the
    // acknowledged ones.
    report.acknowledged = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(result.nextSequence) * proto::kBlockPayload, report.size);
    if (report.outcome == UploadOutcome::Done)
        report.acknowledged = report.size;
    report.status = row.status();
    return report;
}

// The report of an upload that an exception broke off: a failure whose text the guard has
// put in the row; the row's position counts the blocks the device acknowledged.
UploadReport brokenOff(const DeviceUpload& upload, ProgressRow& row) {
    UploadReport report;
    report.ip = upload.ip;
    report.outcome = UploadOutcome::SendFailed;
    report.size = upload.stream ? upload.stream->size() : 0;
    report.acknowledged = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::max(row.GetPosition(), 0)) * proto::kBlockPayload,
        report.size);
    report.status = row.status();
    return report;
}

// Ctrl+C goes to the main thread, which only waits; a signal in an upload thread would cut
// one of its receives short.
class InterruptsBlocked {
  public:
    InterruptsBlocked() {
#ifndef _WIN32
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
#endif
    }
    ~InterruptsBlocked() {
#ifndef _WIN32
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
#endif
    }
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

  private:
#ifndef _WIN32
    sigset_t previous_;
#endif
};

} // namespace

std::vector<UploadReport> runSideBySide(std::vector<DeviceUpload> uploads, std::uint16_t command,
                                        ProgressBoard& board, const std::string& decimalSeparator,
                                        Language language) {
    std::vector<UploadReport> reports(uploads.size());
    {
        std::vector<std::jthread> threads;
        {
            // The threads inherit the blocked signal; the main thread gets it back below.
            InterruptsBlocked blocked;
            for (std::size_t i = 0; i < uploads.size(); ++i) {
                threads.emplace_back([&, i] {
                    ProgressRow& row = board.row(i);
                    const bool ended = runGuarded(row, text(TextId::SendFailed, language), [&] {
                        reports[i] =
                            uploadOne(uploads[i], command, row, decimalSeparator, language);
                    });
                    if (!ended)
                        reports[i] = brokenOff(uploads[i], row);
                });
            }
        }
    } // every thread joined
    board.finish();
    return reports;
}

std::string outcomeName(UploadOutcome outcome) {
    switch (outcome) {
    case UploadOutcome::Done:
        return "done";
    case UploadOutcome::Stopped:
        return "stopped";
    case UploadOutcome::TooLarge:
        return "too_large";
    case UploadOutcome::ReadFailed:
        return "read_failed";
    case UploadOutcome::SendFailed:
        return "send_failed";
    case UploadOutcome::ErrorReply:
        return "error_reply";
    case UploadOutcome::ConnectionLost:
        return "connection_lost";
    }
    return "unknown";
}

std::string outcomeText(const UploadReport& report, Language language) {
    const std::string count = sentCountText(report.acknowledged, report.size, language);
    switch (report.outcome) {
    case UploadOutcome::Stopped:
        return text(TextId::StoppedAfter, language, {count});
    case UploadOutcome::ErrorReply:
        // Error codes without a text leave the last count on the status line.
        if (report.status.empty() || report.status == count)
            return text(TextId::ErrorReplyAfter, language, {count});
        return report.status;
    default:
        return report.status;
    }
}

} // namespace zelk::cli
