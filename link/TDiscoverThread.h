// The search: one probe to the broadcast address of every local IPv4 network, ten
// listening turns each, a device record per accepted Announce reply.
#pragma once

#include "handoff.h"
#include "sinks.h"
#include "udp_socket.h"

#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDiscoverThread : public QThread {
    Q_OBJECT
  public:
    using AddressLister = std::function<std::vector<std::string>()>;

    // Runs on the user-interface thread; the worker is not started. Message
    // "Поиск устройств...", maximum 10; the socket gets broadcast and 500 ms. The worker
    // frees itself after it has ended.
    TDiscoverThread(zelk::ProgressSink* progress, zelk::DeviceListSink* devices,
                    zelk::StatusLine* status);
    ~TDiscoverThread() override;

    void Terminate() { requestInterruption(); }

    // Replaces the local address list (tests; the command-line search). Call it before
    // the worker starts.
    void setAddressLister(AddressLister lister) { lister_ = std::move(lister); }

  protected:
    // Runs Execute under the workers' guard (worker_guard.h): an exception that escapes it
    // ends the worker with its text in the status line.
    void run() override;
    void Execute();

  private:
    std::unique_ptr<zelk::UdpSocket> Socket;
    zelk::DeviceListSink* Devices;
    zelk::ProgressSink* Progress;
    zelk::StatusLine* Status;
    AddressLister lister_;
    // What the worker thread calls: queued to the user-interface thread.
    zelk::QueuedProgress QueuedProgress;
    zelk::QueuedStatus QueuedStatus;
    zelk::QueuedDevices QueuedDevices;
};
