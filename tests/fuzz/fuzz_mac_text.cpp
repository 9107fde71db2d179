// The typed MAC field of the network settings: ParseMAC against a plain reading of the
// rule, and its round trip through FormatMAC.
#include "address_text.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

int hexDigit(char c) {
    const std::string digits = "0123456789abcdef";
    const auto at = digits.find(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// Six ":"-separated groups of at most two hexadecimal digits; a blank is a "0" where it
// stands and a missing second position too ("A" is 0xA0); not all six bytes zero.
std::optional<zelk::proto::Mac> macOf(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '0');
    std::vector<std::string> groups(1);
    for (char c : text) {
        if (c == ':')
            groups.emplace_back();
        else
            groups.back() += c;
    }
    if (groups.size() != 6)
        return std::nullopt;
    zelk::proto::Mac mac{};
    for (std::size_t i = 0; i < 6; ++i) {
        std::string g = groups[i];
        if (g.size() > 2)
            return std::nullopt;
        g.resize(2, '0');
        if (hexDigit(g[0]) < 0 || hexDigit(g[1]) < 0)
            return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(hexDigit(g[0]) * 16 + hexDigit(g[1]));
    }
    if (std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; }))
        return std::nullopt;
    return mac;
}

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<zelk::proto::Mac> expected = macOf(text);
    const zelk::proto::Mac untouched = {9, 8, 7, 6, 5, 4};
    zelk::proto::Mac mac = untouched;
    const bool parsed = zelk::ParseMAC(text, mac);
    check(parsed == expected.has_value());
    if (!parsed) {
        check(mac == untouched);
        return 0;
    }
    check(mac == *expected);
    const std::string shown = zelk::FormatMAC(mac);
    check(shown.size() == 17);
    zelk::proto::Mac again{};
    check(zelk::ParseMAC(shown, again) && again == mac);
    return 0;
}
