// The device addresses given on the command line.
#pragma once

#include <string>
#include <vector>

namespace zelk::cli {

// A dotted IPv4 address ("192.168.1.37"); UsageError otherwise.
std::string deviceAddress(const std::string& operand);

// Several device addresses, each checked, none twice (two uploads to one device at once
// would mix their blocks); UsageError otherwise.
std::vector<std::string> deviceAddresses(const std::vector<std::string>& operands);

} // namespace zelk::cli
