// The search without threads: one probe to the broadcast address of each local address,
// ten listening turns each on one socket, a device record per accepted Announce reply.
#pragma once

#include "protocol.h"
#include "sinks.h"
#include "udp_socket.h"
#include "user_texts.h"

#include <functional>
#include <string>
#include <vector>

namespace zelk {

inline constexpr int kTurnsPerAddress = 10;
inline constexpr int kDiscoveryTimeoutMs = 500;
// The one address that is never probed.
inline constexpr const char* kSkippedAddress = "127.0.0.1";

// The text up to and including the last ".", then "255" ("192.168.1.37" gives
// "192.168.1.255": every network is searched as if its mask were 255.255.255.0);
// "255.255.255.255" for a text without any ".".
std::string broadcastAddress(const std::string& address);

// "Поиск в сети 192.168.1.255..."
std::string searchStatusText(const std::string& broadcast, Language language = Language::Russian);

// How the record of a found device is made: the window's search reads the device's startup
// configuration (command 5) at once; the command-line search lists the reply alone and
// leaves the configuration all zero.
enum class RecordReading { WithStartupConfig, AnnounceOnly };

// One received datagram: when it is an Announce reply (exactly 22 bytes with the magic), its
// MAC text and a record with the sender's address go to the device list. False otherwise.
bool takeAnnounce(const proto::AnnounceBytes& reply, int length, const std::string& sender,
                  DeviceListSink& devices, RecordReading reading);

// Runs the whole search over the given address list. The socket is expected to have
// broadcast enabled and its 500 ms time-out. stopRequested is asked at the start of every
// turn. The status line is blank when this returns or throws.
void runDiscovery(UdpSocket& socket, const std::vector<std::string>& addresses,
                  ProgressSink& progress, StatusLine& status, DeviceListSink& devices,
                  const std::function<bool()>& stopRequested);

} // namespace zelk
