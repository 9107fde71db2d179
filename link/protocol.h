// The datagrams the devices speak: layouts, command codes, the command table
// and the rule by which each reply is accepted. Plain C++, no Qt.
#pragma once

#include "user_texts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zelk::proto {

// Every datagram goes to this port of the device.
inline constexpr std::uint16_t kDevicePort = 2312;
inline constexpr const char* kDevicePortText = "2312";

// Command codes (bytes 0-1 of every datagram, big-endian).
enum Command : std::uint16_t {
    kCmdDiscovery = 0,
    kCmdReboot = 1,
    kCmdFirmware = 2,
    kCmdFileSystem = 4,
    kCmdReadStartup = 5,
    kCmdWriteStartup = 6,
    kCmdReadNetwork = 7,
    kCmdWriteNetwork = 8,
    kCmdErrorReply = 0x50,
};

// Sizes of the datagrams.
inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::size_t kProbeSize = 6;
inline constexpr std::size_t kAnnounceSize = 22;
inline constexpr std::size_t kShortRequestSize = 4;
inline constexpr std::size_t kStartupConfigSize = 14;
inline constexpr std::size_t kStartupDatagramSize = kHeaderSize + kStartupConfigSize; // 18
inline constexpr std::size_t kNetRecordSize = 42;
inline constexpr std::size_t kNetDatagramSize = kHeaderSize + kNetRecordSize; // 46
inline constexpr std::size_t kAckSize = 4;
inline constexpr std::size_t kBlockPayload = 512;
inline constexpr std::size_t kBlockCrcSize = 2;
inline constexpr std::size_t kFirstBlockHeaderSize = kHeaderSize + kBlockCrcSize;  // 6
inline constexpr std::size_t kMaxDatagram = kFirstBlockHeaderSize + kBlockPayload; // 518

// The discovery magic 0x3468, little-endian on the wire: bytes 0x68, 0x34.
inline constexpr std::uint8_t kMagic0 = 0x68;
inline constexpr std::uint8_t kMagic1 = 0x34;

// Announce reply offsets.
inline constexpr std::size_t kAnnMagic = 4;
inline constexpr std::size_t kAnnMac = 6;
inline constexpr std::size_t kAnnLibVersion = 12;
inline constexpr std::size_t kAnnFlashSize = 14;
inline constexpr std::size_t kAnnFsUsage = 18;

// Network settings datagram offsets (the record is bytes 4-45).
inline constexpr std::size_t kNetBuiltinMac = 4;
inline constexpr std::size_t kNetDhcp = 5;
inline constexpr std::size_t kNetIp = 6;
inline constexpr std::size_t kNetMask = 10;
inline constexpr std::size_t kNetGateway = 14;
inline constexpr std::size_t kNetDns = 18;
inline constexpr std::size_t kNetName = 22;
inline constexpr std::size_t kNetNameSize = 17;
inline constexpr std::size_t kNetReset = 39;
inline constexpr std::size_t kNetMac = 40;

using Mac = std::array<std::uint8_t, 6>;
using IPv4 = std::array<std::uint8_t, 4>;
using StartupConfig = std::array<std::uint8_t, kStartupConfigSize>;
using AnnounceBytes = std::array<std::uint8_t, kAnnounceSize>;
using NetDatagram = std::array<std::uint8_t, kNetDatagramSize>;

// Byte order helpers.
inline std::uint16_t getBE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline void putBE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline std::uint16_t getLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void putLE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline std::uint32_t getLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void putLE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Datagram header: Command code and Sequence field, both big-endian.
struct Header {
    std::uint16_t command = 0;
    std::uint16_t sequence = 0;
    bool operator==(const Header&) const = default;
};
inline Header getHeader(const std::uint8_t* p) {
    return {getBE16(p), getBE16(p + 2)};
}
inline void putHeader(std::uint8_t* p, Header h) {
    putBE16(p, h.command);
    putBE16(p + 2, h.sequence);
}

// Discovery probe: 00 00 00 00 68 34.
std::array<std::uint8_t, kProbeSize> encodeProbe();
// A 6-byte datagram that is the discovery probe (what a device answers).
bool isProbe(const std::uint8_t* data, int length);

// Announce reply: a device answers the probe with it.
struct Announce {
    Mac mac{};
    std::uint16_t libVersion = 0; // major * 100 + minor; 0 = no version
    std::uint32_t flashSize = 0;
    std::uint32_t fsUsage = 0;
    bool operator==(const Announce&) const = default;
};
// Accepted when exactly 22 bytes long with the magic at bytes 4-5; the header is not examined.
bool isAnnounce(const std::uint8_t* data, int length);
Announce decodeAnnounce(const AnnounceBytes& bytes);
AnnounceBytes encodeAnnounce(const Announce& a, Header header = {});

// Short request: a header alone with Sequence field 0 (commands 1, 5 and 7).
std::array<std::uint8_t, kShortRequestSize> encodeShortRequest(std::uint16_t command);

// Startup configuration datagram (reply to 5, request of 6).
std::array<std::uint8_t, kStartupDatagramSize> encodeStartupWrite(const StartupConfig& config);
StartupConfig decodeStartup(const std::uint8_t* datagram18);

// Network settings record fields inside a 46-byte datagram.
bool netBuiltinMac(const NetDatagram& d);
bool netDhcp(const NetDatagram& d);
IPv4 netAddress(const NetDatagram& d, std::size_t offset);
void setNetAddress(NetDatagram& d, std::size_t offset, const IPv4& a);
bool netReset(const NetDatagram& d);
Mac netMac(const NetDatagram& d);
void setNetMac(NetDatagram& d, const Mac& m);
// The name: bytes up to the first zero, or all 17 when none is zero.
std::string netName(const NetDatagram& d);
// Writes the name bytes and one zero byte (none for exactly 17 bytes); bytes after the
// zero keep their content. Returns false, changing nothing, when the name has more than 17 bytes.
bool setNetName(NetDatagram& d, const std::string& name);

// Block datagrams of the uploads. Writes header (and the CRC in block 0) and the payload
// into out (at least kMaxDatagram bytes); returns the datagram length.
std::size_t encodeBlock(std::uint8_t* out, std::uint16_t command, std::uint16_t sequence,
                        std::optional<std::uint16_t> crc, const std::uint8_t* payload,
                        std::size_t payloadSize);
inline std::size_t blockHeaderSize(std::uint16_t sequence) {
    return sequence == 0 ? kFirstBlockHeaderSize : kHeaderSize;
}

// The command table.
struct CommandRule {
    std::uint16_t code;
    std::size_t replySize; // expected reply size
    int attempts;          // receives per request
    int timeoutMs;         // each receive's time-out
};
// The table row of a command code; nullptr for codes outside the table.
const CommandRule* commandRule(std::uint16_t code);

// Acceptance rule of a request/reply exchange (commands 1, 5, 6, 7, 8): the reply must be
// exactly the expected size and pass the command's header check. An Error reply is not
// recognised here and simply fails.
bool acceptReply(std::uint16_t command, const std::uint8_t* data, int length);

// Judging one receive while an upload waits for a block's acknowledgement.
enum class AckVerdict { Acknowledged, ErrorReply, Wrong };
struct AckJudgement {
    AckVerdict verdict = AckVerdict::Wrong;
    std::uint16_t errorCode = 0;
};
AckJudgement judgeAck(std::uint16_t command, std::uint16_t sequence, const std::uint8_t* data,
                      int length);
std::array<std::uint8_t, kAckSize> encodeAck(std::uint16_t command, std::uint16_t sequence);
std::array<std::uint8_t, kAckSize> encodeErrorReply(std::uint16_t code);

// The status text of an Error reply code; empty for codes that have none.
std::string errorReplyText(std::uint16_t code, Language language = Language::Russian);

// "0A:1B:2C:3D:4E:5F"
std::string formatMac(const Mac& mac);
// The library version of an Announce reply: "---" for 0 (no version), otherwise major and
// minor with two minor digits: 105 gives "1.05", 65535 "655.35".
std::string formatLibraryVersion(std::uint16_t version);
// "192.168.1.37"
std::string formatIPv4(const IPv4& a);

} // namespace zelk::proto
