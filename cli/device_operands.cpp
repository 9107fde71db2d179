#include "device_operands.h"

#include "protocol.h"
#include "udp_socket.h"
#include "usage_error.h"

#include <algorithm>

namespace zelk::cli {

std::string deviceAddress(const std::string& operand) {
    Endpoint endpoint;
    if (!parseEndpoint(operand, proto::kDevicePortText, endpoint) || endpoint.address == 0)
        throw UsageError(TextId::NotDeviceAddress, {operand});
    return operand;
}

std::vector<std::string> deviceAddresses(const std::vector<std::string>& operands) {
    std::vector<std::string> addresses;
    for (const std::string& operand : operands) {
        const std::string address = deviceAddress(operand);
        if (std::find(addresses.begin(), addresses.end(), address) != addresses.end())
            throw UsageError(TextId::DeviceTwice, {address});
        addresses.push_back(address);
    }
    return addresses;
}

} // namespace zelk::cli
