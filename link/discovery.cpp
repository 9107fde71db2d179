/*
 * Searches for devices by sending one discovery probe to a broadcast address derived from each
 * local address, then listening for Announce replies on the same socket. runDiscovery wraps
 * searchAll. searchAll sizes the progress bar for every address up front, skips loopback by
 * advancing the bar by its full share, aims the socket, shows the status and sends. It then hands
 * off to listen, which runs the fixed number of receive turns. Each turn steps the progress and
 * checks the stop callback before waiting, and passes whatever arrives to takeAnnounce.
 * takeAnnounce turns a valid reply into a device record.
 */
#include "discovery.h"

#include "protocol.h"
#include "startup_exchange.h"
#include "u_ZelkInfo.h"

#include <memory>

namespace zelk {

std::string broadcastAddress(const std::string& address) {
    // Only the last dot matters, so any text containing a dot has its final part replaced, whether
    // or not it is a full address.
    const auto dot = address.rfind('.');
    if (dot == std::string::npos)
        return "255.255.255.255";
    return address.substr(0, dot + 1) + "255";
}

std::string searchStatusText(const std::string& broadcast, Language language) {
    return text(TextId::SearchingNetwork, language, {broadcast});
}

bool takeAnnounce(const proto::AnnounceBytes& reply, int length, const std::string& sender,
                  DeviceListSink& devices, RecordReading reading) {
    // The length check comes first, so any receive count other than 22, negative ones included, is
    // rejected before decoding.
    if (!proto::isAnnounce(reply.data(), length))
        return false;
    const std::string mac = proto::formatMac(proto::decodeAnnounce(reply).mac);
    // The startup configuration is read on its own socket, right after the announce.
    auto record =
        reading == RecordReading::WithStartupConfig
            ? std::make_unique<TZelkWebInfo>(reply, sender, readStartupConfig(sender))
            : std::make_unique<TZelkWebInfo>(reply, sender, proto::StartupConfig{}, false);
    devices.appendDevice(mac, std::move(record));
    return true;
}

namespace {

// Ten turns for one probed address; false when the search was stopped.
bool listen(UdpSocket& socket, ProgressSink& progress, DeviceListSink& devices,
            const std::function<bool()>& stopRequested) {
    for (int turn = 0; turn < kTurnsPerAddress; ++turn) {
        // The step comes before the stop check, so a stopped search still counts the turn it was
        // in.
        progress.StepPosition();
        if (stopRequested())
            return false;
        proto::AnnounceBytes reply{};
        // The false result of takeAnnounce is ignored: a foreign datagram or an empty turn just
        // uses up one of the ten turns.
        const int n = socket.receive(reply.data(), reply.size());
        takeAnnounce(reply, n, socket.senderAddress(), devices, RecordReading::WithStartupConfig);
    }
    return true;
}

void searchAll(UdpSocket& socket, const std::vector<std::string>& addresses, ProgressSink& progress,
               StatusLine& status, DeviceListSink& devices,
               const std::function<bool()>& stopRequested) {
    // Every address counts, skipped ones included: three addresses give 30, and a skipped loopback
    // advances 10 at once.
    progress.SetMax(static_cast<int>(addresses.size()) * kTurnsPerAddress);
    const auto probe = proto::encodeProbe();
    for (const std::string& address : addresses) {
        if (address == kSkippedAddress) {
            progress.advancePosition(kTurnsPerAddress);
            continue;
        }
        const std::string broadcast = broadcastAddress(address);
        // An address the socket cannot take must not send the probe to the previous one.
        const bool aimed = socket.setRemote(broadcast, proto::kDevicePortText);
        status.showStatus(searchStatusText(broadcast));
        // A failed send is not noticed: its turns simply time out.
        if (aimed)
            socket.send(probe.data(), probe.size());
        if (!listen(socket, progress, devices, stopRequested))
            return;
    }
}

} // namespace

void runDiscovery(UdpSocket& socket, const std::vector<std::string>& addresses,
                  ProgressSink& progress, StatusLine& status, DeviceListSink& devices,
                  const std::function<bool()>& stopRequested) {
    try {
        searchAll(socket, addresses, progress, status, devices, stopRequested);
    } catch (...) {
        status.showStatus("");
        // The status line is cleared before the exception leaves, keeping the blank-on-return rule
        // on this path too.
        throw;
    }
    status.showStatus("");
}

} // namespace zelk
