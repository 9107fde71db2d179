/*
 * Builds and reads the device datagrams as fixed-size byte arrays. Each starts with a four-byte
 * big-endian header of command and sequence, followed by command-specific fields at the offsets in
 * protocol.h. The Announce numbers are little-endian. The command table gives each command its
 * reply size, receive count and time-out. acceptReply checks a reply's length against its row
 * before the command's header test, while upload blocks are judged by judgeAck against the exact
 * command and sequence.
 */
#include "protocol.h"

#include <cstdio>
#include <cstring>

namespace zelk::proto {

std::array<std::uint8_t, kProbeSize> encodeProbe() {
    std::array<std::uint8_t, kProbeSize> p{};
    // Command 0 with sequence 0 leaves bytes 0-3 zero ahead of the magic.
    putHeader(p.data(), {kCmdDiscovery, 0});
    p[4] = kMagic0;
    p[5] = kMagic1;
    return p;
}

bool isProbe(const std::uint8_t* data, int length) {
    // The command bytes are checked but the sequence bytes 2-3 are not.
    return length == static_cast<int>(kProbeSize) && getBE16(data) == kCmdDiscovery &&
           data[4] == kMagic0 && data[5] == kMagic1;
}

bool isAnnounce(const std::uint8_t* data, int length) {
    return length == static_cast<int>(kAnnounceSize) && data[kAnnMagic] == kMagic0 &&
           data[kAnnMagic + 1] == kMagic1;
}

Announce decodeAnnounce(const AnnounceBytes& b) {
    Announce a;
    // The MAC is copied in wire order, byte 6 first; the numbers after it are little-endian,
    // unlike the header.
    std::memcpy(a.mac.data(), b.data() + kAnnMac, a.mac.size());
    a.libVersion = getLE16(b.data() + kAnnLibVersion);
    a.flashSize = getLE32(b.data() + kAnnFlashSize);
    a.fsUsage = getLE32(b.data() + kAnnFsUsage);
    return a;
}

AnnounceBytes encodeAnnounce(const Announce& a, Header header) {
    AnnounceBytes b{};
    putHeader(b.data(), header);
    b[kAnnMagic] = kMagic0;
    b[kAnnMagic + 1] = kMagic1;
    std::memcpy(b.data() + kAnnMac, a.mac.data(), a.mac.size());
    putLE16(b.data() + kAnnLibVersion, a.libVersion);
    putLE32(b.data() + kAnnFlashSize, a.flashSize);
    putLE32(b.data() + kAnnFsUsage, a.fsUsage);
    return b;
}

std::array<std::uint8_t, kShortRequestSize> encodeShortRequest(std::uint16_t command) {
    std::array<std::uint8_t, kShortRequestSize> r{};
    putHeader(r.data(), {command, 0});
    return r;
}

std::array<std::uint8_t, kStartupDatagramSize> encodeStartupWrite(const StartupConfig& config) {
    std::array<std::uint8_t, kStartupDatagramSize> d{};
    putHeader(d.data(), {kCmdWriteStartup, 0});
    // The 14 configuration bytes follow the header unchanged, making 18.
    std::memcpy(d.data() + kHeaderSize, config.data(), config.size());
    return d;
}

StartupConfig decodeStartup(const std::uint8_t* datagram18) {
    StartupConfig c{};
    // datagram18 must have 18 readable bytes; its header is not examined.
    std::memcpy(c.data(), datagram18 + kHeaderSize, c.size());
    return c;
}

bool netBuiltinMac(const NetDatagram& d) {
    return d[kNetBuiltinMac] != 0;
}
bool netDhcp(const NetDatagram& d) {
    return d[kNetDhcp] != 0;
}
bool netReset(const NetDatagram& d) {
    return d[kNetReset] != 0;
}

IPv4 netAddress(const NetDatagram& d, std::size_t offset) {
    IPv4 a{};
    std::memcpy(a.data(), d.data() + offset, a.size());
    return a;
}

void setNetAddress(NetDatagram& d, std::size_t offset, const IPv4& a) {
    std::memcpy(d.data() + offset, a.data(), a.size());
}

Mac netMac(const NetDatagram& d) {
    Mac m{};
    std::memcpy(m.data(), d.data() + kNetMac, m.size());
    return m;
}

void setNetMac(NetDatagram& d, const Mac& m) {
    std::memcpy(d.data() + kNetMac, m.data(), m.size());
}

std::string netName(const NetDatagram& d) {
    const auto* begin = reinterpret_cast<const char*>(d.data() + kNetName);
    std::size_t n = 0;
    // Bounded by 17, so a field without a zero stops before the reset flag at byte 39 (22 + 17).
    while (n < kNetNameSize && begin[n] != '\0')
        ++n;
    return std::string(begin, n);
}

bool setNetName(NetDatagram& d, const std::string& name) {
    if (name.size() > kNetNameSize)
        return false;
    std::memcpy(d.data() + kNetName, name.data(), name.size());
    // A 17-byte name fills bytes 22-38 and writes no terminator, so byte 39 is never overwritten.
    if (name.size() < kNetNameSize)
        d[kNetName + name.size()] = 0;
    return true;
}

std::size_t encodeBlock(std::uint8_t* out, std::uint16_t command, std::uint16_t sequence,
                        std::optional<std::uint16_t> crc, const std::uint8_t* payload,
                        std::size_t payloadSize) {
    putHeader(out, {command, sequence});
    std::size_t header = kHeaderSize;
    if (crc) {
        putBE16(out + kHeaderSize, *crc);
        // With a CRC the payload starts at byte 6 instead of 4: block 0 with 512 bytes returns
        // 518, a later block 516.
        header = kFirstBlockHeaderSize;
    }
    if (payloadSize > 0)
        std::memcpy(out + header, payload, payloadSize);
    return header + payloadSize;
}

namespace {
// Columns: code, expected reply size, receives per request, milliseconds per receive.
constexpr CommandRule kCommandTable[] = {
    {kCmdDiscovery, kAnnounceSize, 10, 500},
    {kCmdReboot, kAckSize, 1, 500},
    {kCmdFirmware, kAckSize, 4, 1000},
    {kCmdFileSystem, kAckSize, 4, 1000},
    {kCmdReadStartup, kStartupDatagramSize, 3, 500},
    {kCmdWriteStartup, kAckSize, 3, 500},
    {kCmdReadNetwork, kNetDatagramSize, 4, 500},
    {kCmdWriteNetwork, kAckSize, 4, 500},
};
} // namespace

const CommandRule* commandRule(std::uint16_t code) {
    for (const auto& row : kCommandTable)
        if (row.code == code)
            return &row;
    return nullptr;
}

bool acceptReply(std::uint16_t command, const std::uint8_t* data, int length) {
    const CommandRule* rule = commandRule(command);
    // Every reply size in the table is at least 4, so passing this check guarantees the header
    // bytes exist for getHeader.
    if (!rule || length != static_cast<int>(rule->replySize))
        return false;
    const Header h = getHeader(data);
    switch (command) {
    case kCmdDiscovery:
        return isAnnounce(data, length);
    case kCmdReboot:
    case kCmdWriteStartup:
        return h.command == command && h.sequence == 0;
    case kCmdReadStartup:
        return true; // any header
    case kCmdReadNetwork:
    case kCmdWriteNetwork:
        return h.command == command; // sequence not examined
    default:
        return false; // uploads are judged by judgeAck
    }
}

AckJudgement judgeAck(std::uint16_t command, std::uint16_t sequence, const std::uint8_t* data,
                      int length) {
    if (length != static_cast<int>(kAckSize))
        return {};
    const Header h = getHeader(data);
    // The acknowledgement must echo both the command and the block's sequence; a stale sequence
    // counts as Wrong.
    if (h.command == command && h.sequence == sequence)
        return {AckVerdict::Acknowledged, 0};
    if (h.command == kCmdErrorReply)
        return {AckVerdict::ErrorReply, h.sequence};
    return {};
}

std::array<std::uint8_t, kAckSize> encodeAck(std::uint16_t command, std::uint16_t sequence) {
    std::array<std::uint8_t, kAckSize> a{};
    putHeader(a.data(), {command, sequence});
    return a;
}

std::array<std::uint8_t, kAckSize> encodeErrorReply(std::uint16_t code) {
    // The code goes into the sequence field, as judgeAck reads it back.
    return encodeAck(kCmdErrorReply, code);
}

std::string errorReplyText(std::uint16_t code, Language language) {
    switch (code) {
    case 0:
        return text(TextId::ErrorBadCommand, language);
    case 1:
        return text(TextId::ErrorBadMode, language);
    case 2:
        return text(TextId::ErrorBadDataAddress, language);
    case 4:
        return text(TextId::ErrorBadSize, language);
    case 5:
        return text(TextId::ErrorWriteFailed, language);
    default:
        return {};
    }
}

std::string formatMac(const Mac& m) {
    // 18 bytes hold six two-digit pairs, five colons and the terminator.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4],
                  m[5]);
    return text;
}

std::string formatLibraryVersion(std::uint16_t version) {
    if (version == 0)
        return "---";
    char text[8];
    // 8 bytes are enough for the largest value, "655.35", plus the terminator.
    std::snprintf(text, sizeof text, "%u.%02u", version / 100u, version % 100u);
    return text;
}

std::string formatIPv4(const IPv4& a) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    return text;
}

} // namespace zelk::proto
