/*
 * Checks and parses the address texts of the settings fields and the command line, and reshapes an
 * address field when a "." is typed. ParseIPv4 relies on CheckIPv4Text to leave only digits and
 * dots, then splits the text into four bytes. parseDottedIPv4 is a separate, stricter reading with
 * no blank rule. typeIPv4Dot edits a 15-position field and uses alignIPv4Groups to right-align a
 * group. The device-name checks count UTF-8 bytes, not characters.
 */
#include "address_text.h"

#include <algorithm>
#include <cstdio>

namespace zelk {

namespace {

constexpr std::size_t kMaxIPv4TextLength = 15;
constexpr int kMaxGroupDigits = 3;
constexpr int kMaxAddressGroup = 254;
constexpr int kMaxMaskGroup = 255;
constexpr std::size_t kMacGroupDigits = 2;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

void blanksToZeros(std::string& text) {
    // Every blank becomes "0" wherever it stands, so "  1" reads as "001", the value 1.
    std::replace(text.begin(), text.end(), kMaskBlank, '0');
}

} // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text is taken by value, so the blank replacement never reaches the caller.
bool CheckIPv4Text(std::string text) {
    blanksToZeros(text);
    if (text.empty() || text.size() > kMaxIPv4TextLength || text.front() == '.')
        return false;
    int dots = 0;
    int groupValue = 0;
    int groupDigits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            // The character after a dot must be a digit: no trailing dot, no "..".
            if (i + 1 == text.size() || !isDigit(text[i + 1]))
                return false;
            ++dots;
            groupValue = 0;
            groupDigits = 0;
        } else if (isDigit(c)) {
            groupValue = groupValue * 10 + (c - '0');
            ++groupDigits;
            // The test runs after each digit, so "256" fails at its third digit and "0001" fails
            // on its count before the value matters.
            if (groupValue > 255 || groupDigits > kMaxGroupDigits)
                return false;
        } else {
            return false;
        }
    }
    // Only a lower bound: "1.2.3.4.5" passes here, and ParseIPv4 rejects it for its fifth group.
    return dots >= 3;
}

bool ParseIPv4(std::string text, bool maskMode, proto::IPv4& bytes) {
    if (!CheckIPv4Text(text))
        return false;
    blanksToZeros(text);
    const int limit = maskMode ? kMaxMaskGroup : kMaxAddressGroup;
    proto::IPv4 parsed{};
    std::size_t stored = 0;
    int groupValue = 0;
    // The loop runs one step past the end, so the last group is stored without a trailing dot.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            // A fifth group has no byte to go to.
            if (groupValue > limit || stored == parsed.size())
                return false;
            parsed[stored++] = static_cast<std::uint8_t>(groupValue);
            groupValue = 0;
        } else {
            groupValue = groupValue * 10 + (text[i] - '0');
        }
    }
    if (stored != parsed.size())
        return false;
    bytes = parsed;
    return true;
}

DottedIPv4Fault parseDottedIPv4(std::string_view text, proto::IPv4& bytes) {
    proto::IPv4 parsed{};
    std::size_t stored = 0;
    std::size_t groupStart = 0;
    DottedIPv4Fault fault = DottedIPv4Fault::None;
    for (;;) {
        const std::size_t dot = text.find('.', groupStart);
        const std::string_view group =
            text.substr(groupStart, dot == std::string_view::npos ? text.npos : dot - groupStart);
        // A fifth group, an empty group ("1..2", a trailing dot) and any non-digit, such as a sign
        // or a space, are Malformed at once, before any other fault is named.
        if (stored == parsed.size() || group.empty() ||
            group.size() > static_cast<std::size_t>(kMaxGroupDigits) ||
            !std::all_of(group.begin(), group.end(), isDigit))
            return DottedIPv4Fault::Malformed;
        // At most three digits, so value stays at or below 999.
        int value = 0;
        for (const char c : group)
            value = value * 10 + (c - '0');
        // The whole text is judged before the first of several faults is named.
        if (fault == DottedIPv4Fault::None && value > kMaxMaskGroup)
            fault = DottedIPv4Fault::GroupAbove255;
        else if (fault == DottedIPv4Fault::None && group.size() > 1 && group.front() == '0')
            fault = DottedIPv4Fault::LeadingZero;
        parsed[stored++] = static_cast<std::uint8_t>(value);
        if (dot == std::string_view::npos)
            break;
        groupStart = dot + 1;
    }
    if (stored != parsed.size())
        return DottedIPv4Fault::Malformed;
    if (fault == DottedIPv4Fault::None)
        bytes = parsed;
    return fault;
}

// The text is taken by value; the blanks become "0" in this copy only.
bool ParseMAC(std::string text, proto::Mac& bytes) {
    blanksToZeros(text);
    proto::Mac parsed{};
    std::size_t stored = 0;
    std::string group;
    // One step past the end, so the sixth group is stored without a trailing ":".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ':') {
            if (stored == parsed.size() || group.size() > kMacGroupDigits)
                return false;
            // An unfilled position counts as "0" where it stands.
            group.resize(kMacGroupDigits, '0');
            const int high = hexDigitValue(group[0]);
            const int low = hexDigitValue(group[1]);
            if (high < 0 || low < 0)
                return false;
            parsed[stored++] = static_cast<std::uint8_t>(high * 16 + low);
            group.clear();
        } else {
            group += text[i];
        }
    }
    if (stored != parsed.size())
        return false;
    // An all-zero address is refused, and that includes a field left entirely blank.
    if (std::all_of(parsed.begin(), parsed.end(), [](std::uint8_t b) { return b == 0; }))
        return false;
    bytes = parsed;
    return true;
}

std::string FormatMAC(const proto::Mac& bytes) {
    return proto::formatMac(bytes);
}

std::string FormatIPv4(const proto::IPv4& bytes) {
    return proto::formatIPv4(bytes);
}

std::string formatIPv4Masked(const proto::IPv4& bytes) {
    char text[16];
    // Each byte is at most 255, so the text is 15 characters plus its terminator, within the
    // 16-byte buffer.
    std::snprintf(text, sizeof text, "%3d.%3d.%3d.%3d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

std::string alignIPv4Groups(std::string_view maskedText) {
    std::string aligned;
    aligned.reserve(maskedText.size());
    std::size_t groupStart = 0;
    for (;;) {
        std::size_t groupEnd = maskedText.find('.', groupStart);
        if (groupEnd == std::string_view::npos)
            groupEnd = maskedText.size();
        const std::string_view group = maskedText.substr(groupStart, groupEnd - groupStart);
        // All of a group's blanks go first and its other characters follow in order: "1  " gives "
        // 1" and "1 0" gives " 10". The loop returns after the last group, so an empty text gives
        // an empty result.
        aligned.append(static_cast<std::size_t>(std::count(group.begin(), group.end(), kMaskBlank)),
                       kMaskBlank);
        for (char c : group)
            if (c != kMaskBlank)
                aligned += c;
        if (groupEnd == maskedText.size())
            return aligned;
        aligned += '.';
        groupStart = groupEnd + 1;
    }
}

MaskedIPv4Edit typeIPv4Dot(const MaskedIPv4Edit& edit) {
    constexpr std::size_t kGroupWidth = 3;
    constexpr std::size_t kGroupStride = kGroupWidth + 1;
    constexpr std::size_t kGroups = 4;
    // 15 positions: three-character groups with dots at 3, 7 and 11.
    constexpr std::size_t kFieldLength = kGroups * kGroupStride - 1;
    const auto shaped = [](const std::string& text) {
        if (text.size() != kFieldLength)
            return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if ((text[i] == '.') != (i % kGroupStride == kGroupWidth))
                return false;
        return true;
    };
    // The selection's end is tested as a length against the room left, so start plus length cannot
    // overflow.
    if (!shaped(edit.text) || edit.selectionStart > kFieldLength ||
        edit.selectionLength > kFieldLength - edit.selectionStart)
        return edit;

    MaskedIPv4Edit result{edit.text, 0, 0};
    // Typing replaces a selection, as any other key does.
    for (std::size_t i = edit.selectionStart; i < edit.selectionStart + edit.selectionLength; ++i)
        if (result.text[i] != '.')
            result.text[i] = kMaskBlank;
    const std::size_t cursor = edit.selectionStart;
    // The cursor at the field's end (15) is clamped to the last group. A cursor on a dot, such as
    // 7, belongs to the group before it (start 4).
    const std::size_t group = std::min(cursor / kGroupStride, kGroups - 1);
    const std::size_t groupStart = group * kGroupStride;
    // For example, the cursor at 4 with no selection, after three digits or a "." moved it into
    // the second group.
    const bool enteredByLastKey = edit.selectionLength == 0 && cursor == groupStart && cursor > 0;
    if (enteredByLastKey) {
        result.selectionStart = groupStart;
        result.selectionLength = kGroupWidth;
        return result;
    }
    // Example: the group "1 0" with the cursor at 1. Positions 1 and 2 are emptied, giving "1  ",
    // which is aligned to "  1", and the next group is selected.
    for (std::size_t i = std::max(cursor, groupStart); i < groupStart + kGroupWidth; ++i)
        result.text[i] = kMaskBlank;
    const std::string aligned =
        alignIPv4Groups(std::string_view(result.text).substr(groupStart, kGroupWidth));
    result.text.replace(groupStart, kGroupWidth, aligned);
    if (group + 1 < kGroups) {
        result.selectionStart = groupStart + kGroupStride;
        result.selectionLength = kGroupWidth;
    } else {
        // In the last group there is no next group; the cursor goes to 15 with nothing selected.
        result.selectionStart = kFieldLength;
    }
    return result;
}

bool deviceNameTakesTypedChar(std::string_view utf8Name) {
    // Only the bytes already held are judged, not the character being typed, so at 15 bytes a
    // two-byte character is still taken.
    return utf8Name.size() < kDeviceNameTypingLimit;
}

bool deviceNameFits(std::string_view utf8Name) {
    return utf8Name.size() <= proto::kNetNameSize;
}

} // namespace zelk
