// The addresses given on the command line: device operands and --broadcast values all go
// through one reading, so a text that one command takes every command takes.
#pragma once

#include <string>
#include <vector>

namespace zelk::cli {

// A dotted IPv4 address ("192.168.1.37", four groups of 0 to 255 without leading zeros,
// not 0.0.0.0), returned as the address's own text; UsageError otherwise, whose text begins
// with context when it is not empty ("--broadcast").
std::string addressArgument(const std::string& text, const std::string& context);

// One device address; UsageError otherwise.
std::string deviceAddress(const std::string& operand);

// Several device addresses, each checked, none twice (two uploads to one device at once
// would mix their blocks); UsageError otherwise.
std::vector<std::string> deviceAddresses(const std::vector<std::string>& operands);

} // namespace zelk::cli
