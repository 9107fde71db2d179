// The command-line search: the probe goes to every destination at once, then the search
// listens for the whole wait and takes every reply, however many devices answer. The
// window's search listens ten turns per address instead (runDiscovery).
#pragma once

#include "discovery.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelk {

// The progress of a timed search moves in steps of this many milliseconds of its wait.
inline constexpr std::uint64_t kTimedSearchStepMs = 100;

// What the search probes for a local address list: the broadcast address of each address,
// in list order, with "127.0.0.1" left out.
std::vector<std::string> probeDestinations(const std::vector<std::string>& localAddresses);

// Sends one Discovery probe to each destination as it stands (a broadcast address, or one
// device's own address), then takes every reply until waitMs have passed since the probes,
// or until stopRequested, asked after every receive, says so. Every accepted reply becomes
// a record (reading). The socket needs broadcast enabled for broadcast destinations; its
// time-out is changed. The status line is blank when this returns.
void runTimedDiscovery(UdpSocket& socket, const std::vector<std::string>& destinations,
                       std::uint64_t waitMs, ProgressSink& progress, StatusLine& status,
                       DeviceListSink& devices, const std::function<bool()>& stopRequested,
                       const std::function<std::uint64_t()>& clock, RecordReading reading,
                       Language language = Language::Russian);

} // namespace zelk
