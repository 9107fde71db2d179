// The upload workers: TReadThread holds what an upload needs, TWriteThread sends the
// stream in acknowledged blocks.
#pragma once

#include "handoff.h"
#include "sinks.h"
#include "udp_socket.h"
#include "upload_stream.h"

#include <QThread>
#include <cstdint>
#include <memory>
#include <string>

class TReadThread : public QThread {
    Q_OBJECT
  public:
    // Runs on the user-interface thread; the worker is not started. Sets the progress
    // maximum to 100 and the message "Обмен данными"; the socket gets 500 ms. The worker
    // frees itself after it has ended. The stream's ownership passes to the worker.
    TReadThread(const std::string& hostIp, std::unique_ptr<zelk::UploadStream> stream,
                std::uint16_t command, zelk::ProgressSink* progress, zelk::StatusLine* status);
    ~TReadThread() override;

    // Sets the termination request flag.
    void Terminate() { requestInterruption(); }

  protected:
    // Runs Execute under the workers' guard (worker_guard.h): an exception that escapes it
    // ends the worker with its text in the status line.
    void run() override;
    virtual void Execute() = 0;

    std::unique_ptr<zelk::UdpSocket> Socket;
    std::unique_ptr<zelk::UploadStream> Stream;
    std::uint16_t Sequence = 0;
    zelk::ProgressSink* Progress;
    std::uint16_t Command;
    std::string HostIP;
    zelk::StatusLine* Status;
    // What the worker thread calls: queued to the user-interface thread.
    zelk::QueuedProgress QueuedProgress;
    zelk::QueuedStatus QueuedStatus;
    // The user's regional decimal separator, read on the user-interface thread.
    std::string DecimalSeparator;
};

class TWriteThread : public TReadThread {
    Q_OBJECT
  public:
    using TReadThread::TReadThread;
    ~TWriteThread() override;

  protected:
    // The block upload of the whole stream.
    void Execute() override;
};
