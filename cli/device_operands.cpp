#include "device_operands.h"

#include "address_text.h"
#include "protocol.h"
#include "usage_error.h"

#include <algorithm>

namespace zelk::cli {

namespace {

// The texts of a refused address, in one place.
std::string refusalText(const std::string& text, DottedIPv4Fault fault) {
    std::string quoted = "'";
    quoted += text;
    quoted += "'";
    switch (fault) {
    case DottedIPv4Fault::LeadingZero:
        return quoted + " has a group with a leading zero, which some programs read as octal; "
                        "write each group as a plain decimal (like 192.168.1.37)";
    case DottedIPv4Fault::GroupAbove255:
        return quoted + " is not an IPv4 address: a group is larger than 255";
    case DottedIPv4Fault::Malformed:
    case DottedIPv4Fault::None:
        break;
    }
    return quoted + " is not an IPv4 address (like 192.168.1.37)";
}

proto::IPv4 parsedAddress(const std::string& text, const std::string& context) {
    proto::IPv4 bytes{};
    const DottedIPv4Fault fault = ParseDottedIPv4(text, bytes);
    // 0.0.0.0 names no device: a datagram sent there goes to this machine.
    const bool noDevice = fault == DottedIPv4Fault::None && bytes == proto::IPv4{};
    if (fault == DottedIPv4Fault::None && !noDevice)
        return bytes;
    std::string message = context.empty() ? std::string() : context + ": ";
    message += noDevice ? "'0.0.0.0' names no device" : refusalText(text, fault);
    throw UsageError(message);
}

} // namespace

std::string addressArgument(const std::string& text, const std::string& context) {
    return FormatIPv4(parsedAddress(text, context));
}

std::string deviceAddress(const std::string& operand) {
    return addressArgument(operand, {});
}

std::vector<std::string> deviceAddresses(const std::vector<std::string>& operands) {
    std::vector<proto::IPv4> seen;
    std::vector<std::string> addresses;
    for (const std::string& operand : operands) {
        const proto::IPv4 address = parsedAddress(operand, {});
        if (std::find(seen.begin(), seen.end(), address) != seen.end())
            throw UsageError("the device " + FormatIPv4(address) + " is given twice");
        seen.push_back(address);
        addresses.push_back(FormatIPv4(address));
    }
    return addresses;
}

} // namespace zelk::cli
