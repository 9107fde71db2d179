/*
 * Decides whether a firmware file is refused before sending: an empty stream always, and, unless
 * converted or told to send look-alikes, content that starts with an ELF header or a valid Intel
 * HEX record. The probe reads at most kContentProbeSize bytes and leaves the stream rewound.
 */
#include "firmware_content.h"

#include "address_text.h"
#include "user_texts.h"

#include <algorithm>
#include <array>

namespace zelk::firmware {

namespace {

// Record layout after ':': byte count, two address bytes, record type, data, checksum.
constexpr std::size_t kRecordFixedBytes = 5;
constexpr int kLastRecordType = 5; // start linear address

constexpr std::array<std::uint8_t, 4> kElfMagic = {0x7F, 'E', 'L', 'F'};

} // namespace

bool isIntelHexRecord(std::string_view line) {
    // A record has at least 1 + 2 × 5 characters and, as ':' plus pairs of hex digits, an odd
    // length, which also keeps line[i + 1] in range; ":00000001FF" has 11.
    if (line.size() < 1 + 2 * kRecordFixedBytes || line.front() != ':' || line.size() % 2 == 0)
        return false;
    unsigned sum = 0;
    std::size_t bytes = 0;
    int count = -1;
    int type = -1;
    for (std::size_t i = 1; i < line.size(); i += 2) {
        const int high = hexDigitValue(line[i]);
        const int low = hexDigitValue(line[i + 1]);
        if (high < 0 || low < 0)
            return false;
        const int byte = high * 16 + low;
        // The first byte is the data count and the fourth the record type; the two address bytes
        // only join the sum.
        if (bytes == 0)
            count = byte;
        else if (bytes == 3)
            type = byte;
        sum += static_cast<unsigned>(byte);
        ++bytes;
    }
    // The byte total must equal the count plus 5, and all bytes, checksum included, must sum to 0
    // modulo 256: in ":00000001FF", 0 + 0 + 0 + 1 + 0xFF = 0x100.
    return bytes == kRecordFixedBytes + static_cast<std::size_t>(count) && type >= 0 &&
           type <= kLastRecordType && (sum & 0xFFu) == 0;
}

ContentKind contentKindOf(const std::uint8_t* start, std::size_t n) {
    if (n >= kElfMagic.size() && std::equal(kElfMagic.begin(), kElfMagic.end(), start))
        return ContentKind::Elf;
    if (n == 0 || start[0] != ':')
        return ContentKind::Plain;
    const auto* text = reinterpret_cast<const char*>(start);
    // Only the first line within the probe is checked, with the CR of a CRLF line ending removed.
    std::string_view line(text, std::min(n, kContentProbeSize));
    if (const std::size_t end = line.find('\n'); end != std::string_view::npos)
        line = line.substr(0, end);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return isIntelHexRecord(line) ? ContentKind::IntelHex : ContentKind::Plain;
}

std::string FirmwareRefusal::text(Language language) const {
    switch (reason) {
    case Reason::EmptyFile:
        return zelk::text(TextId::FirmwareEmptyFile, language, {path});
    case Reason::EmptyConversion:
        return zelk::text(TextId::FirmwareEmptyConversion, language, {path});
    case Reason::LooksLikeIntelHex:
        return zelk::text(TextId::FirmwareLooksLikeHex, language, {path});
    case Reason::LooksLikeElf:
        return zelk::text(TextId::FirmwareLooksLikeElf, language, {path});
    }
    return path;
}

std::optional<FirmwareRefusal> refusalOf(UploadStream& stream, const std::string& chosenPath,
                                         bool converted, LookAlikes lookAlikes) {
    using Reason = FirmwareRefusal::Reason;
    if (stream.size() == 0)
        return FirmwareRefusal{converted ? Reason::EmptyConversion : Reason::EmptyFile, chosenPath};
    // With converted set or LookAlikes::Send, only emptiness is checked.
    if (converted || lookAlikes == LookAlikes::Send)
        return std::nullopt;
    std::array<std::uint8_t, kContentProbeSize> start{};
    stream.seek(0);
    std::size_t n = 0;
    // Short reads continue until the buffer is full; a zero read ends the probe early, so a short
    // file is judged on what it has.
    while (n < start.size()) {
        const std::size_t got = stream.read(start.data() + n, start.size() - n);
        if (got == 0)
            break;
        n += got;
    }
    stream.seek(0);
    switch (contentKindOf(start.data(), n)) {
    case ContentKind::IntelHex:
        return FirmwareRefusal{Reason::LooksLikeIntelHex, chosenPath};
    case ContentKind::Elf:
        return FirmwareRefusal{Reason::LooksLikeElf, chosenPath};
    case ContentKind::Plain:
        break;
    }
    return std::nullopt;
}

} // namespace zelk::firmware
