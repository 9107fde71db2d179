/*
 * Turns command-line address texts into checked IPv4 addresses. Each text is parsed once into four
 * bytes and written back as that address's own text, so every command sees the same form. A
 * refused text becomes a UsageError whose message is built later in the user's language.
 * deviceAddresses also refuses an address that appears twice.
 */
#include "device_operands.h"

#include "address_text.h"
#include "protocol.h"
#include "usage_error.h"

#include <algorithm>

namespace zelk::cli {

namespace {

// Why an address text was refused, a text of the table.
TextId refusalText(DottedIPv4Fault fault, bool noDevice) {
    if (noDevice)
        return TextId::AddressNamesNoDevice;
    switch (fault) {
    case DottedIPv4Fault::LeadingZero:
        return TextId::AddressLeadingZero;
    case DottedIPv4Fault::GroupAbove255:
        return TextId::AddressGroupAbove255;
    case DottedIPv4Fault::Malformed:
    case DottedIPv4Fault::None:
        break;
    }
    return TextId::NotDeviceAddress;
}

proto::IPv4 parsedAddress(const std::string& addressText, const std::string& context) {
    proto::IPv4 bytes{};
    const DottedIPv4Fault fault = parseDottedIPv4(addressText, bytes);
    // 0.0.0.0 names no device: a datagram sent there goes to this machine.
    const bool noDevice = fault == DottedIPv4Fault::None && bytes == proto::IPv4{};
    if (fault == DottedIPv4Fault::None && !noDevice)
        return bytes;
    const TextId why = refusalText(fault, noDevice);
    // The lambda copies context, addressText and why, so the message can be built in whichever
    // language is chosen after the throw.
    throw UsageError([=](Language language) {
        std::string message = context.empty() ? std::string() : context + ": ";
        message += text(why, language, {addressText});
        return message;
    });
}

} // namespace

std::string addressArgument(const std::string& text, const std::string& context) {
    return FormatIPv4(parsedAddress(text, context));
}

std::string deviceAddress(const std::string& operand) {
    return addressArgument(operand, {});
}

std::vector<std::string> deviceAddresses(const std::vector<std::string>& operands) {
    // A linear search over the addresses already taken; the comparison is on parsed bytes, not on
    // the operand texts.
    std::vector<proto::IPv4> seen;
    std::vector<std::string> addresses;
    for (const std::string& operand : operands) {
        const proto::IPv4 address = parsedAddress(operand, {});
        if (std::find(seen.begin(), seen.end(), address) != seen.end())
            throw UsageError(TextId::DeviceTwice, {FormatIPv4(address)});
        seen.push_back(address);
        addresses.push_back(FormatIPv4(address));
    }
    return addresses;
}

} // namespace zelk::cli
