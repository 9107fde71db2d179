// The startup configuration exchanges: the read (command 5) and the write (command 6) of
// the 14 bytes that say how the GPIO pins start up.
#pragma once

#include "protocol.h"

#include <optional>
#include <string>

namespace zelk {

// Reads the startup configuration of the device at deviceIp on the calling thread; a silent
// device takes up to 1.5 s. Empty when no acceptable reply came.
std::optional<proto::StartupConfig> readStartupConfig(const std::string& deviceIp);

// Sends config to the device at deviceIp; true when the device acknowledged it.
bool writeStartupConfig(const std::string& deviceIp, const proto::StartupConfig& config);

} // namespace zelk
