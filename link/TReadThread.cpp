/*
 * Holds the part shared by the upload workers and TWriteThread's block upload. The constructor
 * runs on the user-interface thread and reads the locale's decimal separator there, so the worker
 * never asks the locale. run wraps the subclass's Execute in the guard, with the send-failure text
 * as its fallback. TWriteThread::Execute hands the socket, stream, command and address, with the
 * queued sinks, to uploadBlocks and keeps the returned next block number in Sequence.
 */
#include "TReadThread.h"

#include "block_upload.h"
#include "protocol.h"
#include "self_freeing.h"
#include "user_texts.h"
#include "worker_guard.h"

#include <QLocale>

namespace {
constexpr int kConstructorTimeoutMs = 500;
constexpr int kInitialMaximum = 100;
} // namespace

TReadThread::TReadThread(const std::string& hostIp, std::unique_ptr<zelk::UploadStream> stream,
                         std::uint16_t command, zelk::ProgressSink* progress,
                         zelk::StatusLine* status)
    : Socket(std::make_unique<zelk::UdpSocket>()), Stream(std::move(stream)), Progress(progress),
      Command(command), HostIP(hostIp), Status(status),
      QueuedProgress(*progress, zelk::HandOff(this)), QueuedStatus(*status, zelk::HandOff(this)),
      DecimalSeparator(QLocale::system().decimalPoint().toStdString()) {
    zelk::freeItselfWhenFinished(this);
    Progress->SetMax(kInitialMaximum);
    Progress->SetMessage(zelk::text(zelk::TextId::ExchangingData));
    // This timeout holds only until an upload starts; uploadBlocks sets its own 1000 ms before the
    // first block.
    Socket->setTimeout(kConstructorTimeoutMs);
}

TReadThread::~TReadThread() {
    Socket.reset();
}

void TReadThread::run() {
    zelk::runGuarded(QueuedStatus, zelk::text(zelk::TextId::SendFailed), [this] { Execute(); });
}

TWriteThread::~TWriteThread() {
    // TWriteThread's destructor runs before TReadThread's, so the stream is freed here, ahead of
    // the base members.
    Stream.reset();
}

void TWriteThread::Execute() {
    // With no stream there is nothing to send: the read-failure text is shown and no datagram
    // leaves.
    if (!Stream) {
        QueuedStatus.showStatus(zelk::text(zelk::TextId::ReadFailed));
        return;
    }
    zelk::UploadOptions options;
    options.stopRequested = [this] { return isInterruptionRequested(); };
    options.decimalSeparator = DecimalSeparator;
    // Sequence is updated on every outcome, including a stop or a failure; it then holds the
    // number of the block that was not acknowledged.
    Sequence =
        zelk::uploadBlocks(*Socket, *Stream, Command, HostIP, QueuedProgress, QueuedStatus, options)
            .nextSequence;
}
