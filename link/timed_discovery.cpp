/*
 * Runs the command-line search in two phases. probeAll sends one probe per destination and names
 * each one on the status line. listenUntil then receives replies until the wait has passed or a
 * stop is requested. Progress counts kTimedSearchStepMs steps of the wait, timed by the caller's
 * clock rather than the system's. The status line is blanked both on return and when an exception
 * leaves.
 */
#include "timed_discovery.h"

#include "protocol.h"

#include <algorithm>

namespace zelk {

// Each address except kSkippedAddress becomes its broadcast address, in list order; an empty or
// loopback-only list gives no destinations.
std::vector<std::string> probeDestinations(const std::vector<std::string>& localAddresses) {
    std::vector<std::string> destinations;
    for (const std::string& address : localAddresses)
        if (address != kSkippedAddress)
            destinations.push_back(broadcastAddress(address));
    return destinations;
}

namespace {

void probeAll(UdpSocket& socket, const std::vector<std::string>& destinations, StatusLine& status,
              Language language) {
    const auto probe = proto::encodeProbe();
    for (const std::string& destination : destinations) {
        status.showStatus(searchStatusText(destination, language));
        // A destination the socket cannot take must not send the probe to the previous one;
        // a failed send is not noticed, as in the window's search.
        if (socket.setRemote(destination, proto::kDevicePortText))
            socket.send(probe.data(), probe.size());
    }
}

void listenUntil(UdpSocket& socket, std::uint64_t start, std::uint64_t waitMs,
                 ProgressSink& progress, DeviceListSink& devices,
                 const std::function<bool()>& stopRequested,
                 const std::function<std::uint64_t()>& clock, RecordReading reading) {
    for (;;) {
        const std::uint64_t elapsed = clock() - start;
        // Example with waitMs 3000: SetMax was 30. At elapsed 1250 the position is 12. From
        // elapsed 3000 on, the clamp holds it at 30.
        progress.SetPosition(static_cast<int>(std::min(elapsed, waitMs) / kTimedSearchStepMs));
        if (elapsed >= waitMs || stopRequested())
            return;
        // Never longer than the window's turn, so that a stop request is seen in time; a
        // time-out of 0 would wait for ever.
        const std::uint64_t remaining = waitMs - elapsed;
        // Example: with 40 ms left the time-out is 40. With plenty left it is kDiscoveryTimeoutMs.
        // The lower bound of 1 matters only if remaining were 0, which the check above already
        // returns on.
        socket.setTimeout(static_cast<int>(std::clamp<std::uint64_t>(
            remaining, 1, static_cast<std::uint64_t>(kDiscoveryTimeoutMs))));
        proto::AnnounceBytes reply{};
        const int n = socket.receive(reply.data(), reply.size());
        // Every receive result, including -1 after a time-out, is passed on; this loop itself
        // tests only the time and the stop request.
        takeAnnounce(reply, n, socket.senderAddress(), devices, reading);
    }
}

} // namespace

void runTimedDiscovery(UdpSocket& socket, const std::vector<std::string>& destinations,
                       std::uint64_t waitMs, ProgressSink& progress, StatusLine& status,
                       DeviceListSink& devices, const std::function<bool()>& stopRequested,
                       const std::function<std::uint64_t()>& clock, RecordReading reading,
                       Language language) {
    try {
        progress.SetMax(static_cast<int>(waitMs / kTimedSearchStepMs));
        probeAll(socket, destinations, status, language);
        const std::uint64_t start = clock();
        // With no destinations nothing was sent, so the search skips listening and ends at once.
        if (!destinations.empty())
            listenUntil(socket, start, waitMs, progress, devices, stopRequested, clock, reading);
    } catch (...) {
        status.showStatus("");
        throw;
    }
    status.showStatus("");
}

} // namespace zelk
