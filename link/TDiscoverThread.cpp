/*
 * Sets up the device search on the user-interface thread and runs it on the worker. The
 * constructor prepares the broadcast socket and the progress display. run wraps Execute in the
 * workers' guard. Execute reads the local IPv4 addresses and passes them, with the queued sinks,
 * to runDiscovery. Every call the worker makes to the progress, status and device sinks goes
 * through the queued wrappers. isInterruptionRequested is passed as the stop test, so Terminate
 * can end the search.
 */
#include "TDiscoverThread.h"

#include "discovery.h"
#include "local_addresses.h"
#include "self_freeing.h"
#include "user_texts.h"
#include "worker_guard.h"

namespace {
constexpr int kInitialMaximum = 10;
} // namespace

TDiscoverThread::TDiscoverThread(zelk::ProgressSink* progress, zelk::DeviceListSink* devices,
                                 zelk::StatusLine* status)
    : Socket(std::make_unique<zelk::UdpSocket>()), Devices(devices), Progress(progress),
      Status(status), lister_(zelk::localIPv4Addresses),
      QueuedProgress(*progress, zelk::HandOff(this)), QueuedStatus(*status, zelk::HandOff(this)),
      QueuedDevices(*devices, zelk::HandOff(this)) {
    zelk::freeItselfWhenFinished(this);
    Progress->SetMessage(zelk::text(zelk::TextId::SearchingDevices));
    Socket->enableBroadcast();
    Socket->setTimeout(zelk::kDiscoveryTimeoutMs);
    Progress->SetMax(kInitialMaximum);
}

TDiscoverThread::~TDiscoverThread() {
    // Destroys the socket before the remaining members. By declaration order alone it would be
    // destroyed last.
    Socket.reset();
}

void TDiscoverThread::run() {
    // The search has blanked the status line already; the error's text then says why it
    // ended.
    zelk::runGuarded(QueuedStatus, zelk::text(zelk::TextId::SearchFailed), [this] { Execute(); });
}

void TDiscoverThread::Execute() {
    // The lister is called here, on the worker thread, when the search begins, so a replacement
    // set with setAddressLister must already be in place.
    const std::vector<std::string> addresses = lister_();
    zelk::runDiscovery(*Socket, addresses, QueuedProgress, QueuedStatus, QueuedDevices,
                       [this] { return isInterruptionRequested(); });
}
