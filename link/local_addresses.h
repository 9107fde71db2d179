// The local IPv4 addresses that the search probes.
#pragma once

#include <string>
#include <vector>

namespace zelk {

// Every IPv4 address of every interface, as dotted text, in the order the system reports
// them. Nothing is filtered: loopback, interfaces that are down and point-to-point links
// are all listed. Empty when the system cannot be asked.
std::vector<std::string> localIPv4Addresses();

} // namespace zelk
