/*
 * Turns the key=value words of "net ... set" into a NetSettingsChange that holds one optional
 * value per setting, and later writes only the present ones into a datagram read from the device.
 * parse splits each word at its first '=' and throws UsageError on a missing '=', a repeated key,
 * an unknown key, or a value refused by the shared parsers or the name-length check. applyTo then
 * stores each present field at its protocol offset.
 */
#include "net_settings_change.h"

#include "address_text.h"
#include "usage_error.h"

#include <set>

namespace zelk::cli {

namespace {

// Only the exact lowercase words are accepted, so "ON" or "1" is refused.
bool onOff(const std::string& word, const std::string& value) {
    if (value == "on")
        return true;
    if (value == "off")
        return false;
    throw refusedValue(word, TextId::OnOrOff);
}

// maskMode is true only for the mask key; ip, gw and dns are parsed with it false.
proto::IPv4 address(const std::string& word, const std::string& value, bool maskMode,
                    TextId refusal) {
    proto::IPv4 bytes{};
    if (!ParseIPv4(value, maskMode, bytes))
        throw refusedValue(word, refusal);
    return bytes;
}

} // namespace

NetSettingsChange NetSettingsChange::parse(const std::vector<std::string>& words) {
    NetSettingsChange change;
    std::set<std::string> seen;
    for (const std::string& word : words) {
        // The split is at the first '=', so "name=a=b" gives the name "a=b". "ip=" passes an empty
        // value on to the parser.
        const auto equals = word.find('=');
        if (equals == std::string::npos)
            throw UsageError(TextId::NotKeyValue, {word});
        const std::string key = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        // A key is refused the second time even when it repeats the same value. An unknown key is
        // also inserted first, but it is refused just below.
        if (!seen.insert(key).second)
            throw UsageError(TextId::KeyTwice, {key});
        if (key == "mac") {
            // "builtin" sets only the flag and leaves mac_ empty, so applyTo keeps the MAC bytes
            // the device sent. An explicit MAC sets the flag to false as well as the bytes.
            if (value == "builtin") {
                change.builtinMac_ = true;
            } else {
                proto::Mac mac{};
                if (!ParseMAC(value, mac))
                    throw refusedValue(word, TextId::InvalidMac);
                change.builtinMac_ = false;
                change.mac_ = mac;
            }
        } else if (key == "dhcp") {
            change.dhcp_ = onOff(word, value);
        } else if (key == "ip") {
            change.ip_ = address(word, value, false, TextId::InvalidIp);
        } else if (key == "mask") {
            change.mask_ = address(word, value, true, TextId::InvalidMask);
        } else if (key == "gw") {
            change.gateway_ = address(word, value, false, TextId::InvalidGateway);
        } else if (key == "dns") {
            change.dns_ = address(word, value, false, TextId::InvalidDns);
        } else if (key == "name") {
            // Refused whole, never cut inside a character.
            if (!deviceNameFits(value))
                throw UsageError([word](Language language) {
                    // The window's refusal, and the limit it does not need to say.
                    return text(TextId::RefusedValue, language,
                                {word, text(TextId::NameTooLong, language) + " (" +
                                           text(TextId::AtMostBytes, language,
                                                {std::to_string(proto::kNetNameSize)}) +
                                           ")"});
                });
            change.name_ = value;
        } else if (key == "reset") {
            change.reset_ = onOff(word, value);
        } else {
            throw UsageError(TextId::NotASetting, {key});
        }
    }
    return change;
}

void NetSettingsChange::applyTo(proto::NetDatagram& d) const {
    // The dhcp and built-in MAC flags are written as 1 or 0, while reset below is written as 0xFF
    // or 0x00.
    if (dhcp_)
        d[proto::kNetDhcp] = *dhcp_ ? 1 : 0;
    if (builtinMac_)
        d[proto::kNetBuiltinMac] = *builtinMac_ ? 1 : 0;
    if (mac_)
        proto::setNetMac(d, *mac_);
    if (ip_)
        proto::setNetAddress(d, proto::kNetIp, *ip_);
    if (mask_)
        proto::setNetAddress(d, proto::kNetMask, *mask_);
    if (gateway_)
        proto::setNetAddress(d, proto::kNetGateway, *gateway_);
    if (dns_)
        proto::setNetAddress(d, proto::kNetDns, *dns_);
    if (name_)
        proto::setNetName(d, *name_); // fits: checked by parse
    if (reset_)
        d[proto::kNetReset] = *reset_ ? 0xFF : 0x00;
}

} // namespace zelk::cli
