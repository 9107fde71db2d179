// The typed address fields of the network settings: CheckIPv4Text, ParseIPv4 in address
// and mask mode, and the alignment of masked groups, against a plain reading of the rules;
// and the reading of address arguments, which takes an address's own text and no other.
#include "address_text.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// The rules read directly: blanks are zeros; at most 15 characters; at least four
// non-empty "."-separated groups of at most three digits, none above 255.
std::optional<std::vector<int>> groupsOf(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '0');
    if (text.empty() || text.size() > 15)
        return std::nullopt;
    std::vector<int> groups;
    std::string group;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            if (group.empty() || group.size() > 3)
                return std::nullopt;
            groups.push_back(std::stoi(group));
            if (groups.back() > 255)
                return std::nullopt;
            group.clear();
        } else if (text[i] >= '0' && text[i] <= '9') {
            group += text[i];
        } else {
            return std::nullopt;
        }
    }
    if (groups.size() < 4)
        return std::nullopt;
    return groups;
}

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void checkParse(const std::string& text, bool maskMode) {
    const auto groups = groupsOf(text);
    const int limit = maskMode ? 255 : 254;
    const bool expected =
        groups && groups->size() == 4 &&
        std::all_of(groups->begin(), groups->end(), [&](int g) { return g <= limit; });
    const zelk::proto::IPv4 untouched = {1, 2, 3, 4};
    zelk::proto::IPv4 bytes = untouched;
    const bool parsed = zelk::ParseIPv4(text, maskMode, bytes);
    check(parsed == expected);
    if (!parsed) {
        check(bytes == untouched); // a failed parse leaves the bytes alone
        return;
    }
    for (std::size_t i = 0; i < 4; ++i)
        check(bytes[i] == (*groups)[i]);
    // What the window shows after a read parses back to the same bytes.
    zelk::proto::IPv4 again{};
    check(zelk::ParseIPv4(zelk::FormatIPv4(bytes), maskMode, again) && again == bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    check(zelk::CheckIPv4Text(text) == groupsOf(text).has_value());
    checkParse(text, false);
    checkParse(text, true);

    // Moving blanks to the front of each group keeps the length, the dots where they
    // stand and every other character in its group.
    const std::string aligned = zelk::alignIPv4Groups(text);
    check(aligned.size() == text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        check((text[i] == '.') == (aligned[i] == '.'));
    std::string withoutBlanks = text;
    std::string alignedWithoutBlanks = aligned;
    std::erase(withoutBlanks, ' ');
    std::erase(alignedWithoutBlanks, ' ');
    check(withoutBlanks == alignedWithoutBlanks);
    check(zelk::alignIPv4Groups(aligned) == aligned);

    // A "." typed into a field keeps its length and its dots, and leaves a cursor or a
    // selection inside it; the first two bytes place the cursor and the selection.
    if (size >= 2) {
        const zelk::MaskedIPv4Edit before{text.substr(2), data[0] % 17u, data[1] % 17u};
        const zelk::MaskedIPv4Edit after = zelk::typeIPv4Dot(before);
        check(after.text.size() == before.text.size());
        for (std::size_t i = 0; i < after.text.size(); ++i)
            check((after.text[i] == '.') == (before.text[i] == '.'));
        if (before.selectionStart + before.selectionLength <= before.text.size())
            check(after.selectionStart + after.selectionLength <= after.text.size());
    }
    // An argument is taken only as the very text its address is written as, so two texts
    // never name one address.
    const zelk::proto::IPv4 untouched = {1, 2, 3, 4};
    zelk::proto::IPv4 bytes = untouched;
    const zelk::DottedIPv4Fault fault = zelk::parseDottedIPv4(text, bytes);
    check(fault == zelk::DottedIPv4Fault::None ? zelk::FormatIPv4(bytes) == text
                                               : bytes == untouched);
    if (size >= 4) {
        const zelk::proto::IPv4 any = {data[0], data[1], data[2], data[3]};
        zelk::proto::IPv4 back{};
        check(zelk::parseDottedIPv4(zelk::FormatIPv4(any), back) == zelk::DottedIPv4Fault::None &&
              back == any);
    }
    return 0;
}
