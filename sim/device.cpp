/*
 * Answers one datagram of the device protocol. answer drops anything shorter than a header, lets
 * properAnswer act on the request and build the normal replies, then rewrites those replies with
 * the configured ReplyFaults for that command code. properAnswer switches on the command:
 * discovery, reboot, uploads handed to UploadReceiver, and reads or writes of the startup and
 * network records kept in config_.
 */
#include "device.h"

#include <algorithm>
#include <cstring>

namespace zelk::sim {

namespace {
// The Error reply codes this file sends: 0 for an unknown command, 4 for a request of the wrong
// length.
constexpr std::uint16_t kErrCommand = 0;
constexpr std::uint16_t kErrSize = 4;

template <std::size_t N> Datagram toDatagram(const std::array<std::uint8_t, N>& a) {
    return {a.begin(), a.end()};
}

// Two uppercase digits per byte, high half first; the byte 0x2F gives "2F".
std::string hexText(const std::uint8_t* data, std::size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0xF];
    }
    return text;
}
} // namespace

// name_ follows config_ in the class, so it reads the already moved-in config; uploads_ comes
// after name_ and can take it.
Device::Device(DeviceConfig config, const std::string& storeDir, SimLog& log)
    : config_(std::move(config)), name_(addressText(config_.address)), log_(log),
      uploads_(name_, storeDir, config_.blocks, log) {}

std::vector<Datagram> Device::properAnswer(const std::uint8_t* data, std::size_t length) {
    using namespace proto;
    const Header h = getHeader(data);
    switch (h.command) {
    case kCmdDiscovery:
        if (!isProbe(data, static_cast<int>(length)))
            return {}; // not the probe: a device keeps quiet
        return {toDatagram(encodeAnnounce(config_.announce, {kCmdDiscovery, 0}))};
    case kCmdReboot:
        uploads_.reset();
        log_.line("reboot " + name_);
        return {toDatagram(encodeAck(kCmdReboot, 0))};
    case kCmdFirmware:
    case kCmdFileSystem:
        return uploads_.takeBlock(data, length);
    case kCmdReadStartup: {
        Datagram reply(kStartupDatagramSize);
        putHeader(reply.data(), {kCmdReadStartup, 0});
        std::copy(config_.startup.begin(), config_.startup.end(), reply.begin() + kHeaderSize);
        return {reply};
    }
    case kCmdWriteStartup:
        if (length != kStartupDatagramSize)
            return {toDatagram(encodeErrorReply(kErrSize))};
        config_.startup = decodeStartup(data);
        log_.line("startup " + name_ + " " + hexText(config_.startup.data(), kStartupConfigSize));
        return {toDatagram(encodeAck(kCmdWriteStartup, 0))};
    case kCmdReadNetwork: {
        // The stored copy's header bytes are overwritten here with this command and sequence 0.
        Datagram reply(config_.network.begin(), config_.network.end());
        putHeader(reply.data(), {kCmdReadNetwork, 0});
        return {reply};
    }
    case kCmdWriteNetwork:
        if (length != kNetDatagramSize)
            return {toDatagram(encodeErrorReply(kErrSize))};
        // Only the record is stored; the stored header bytes stay as they were.
        std::memcpy(config_.network.data() + kHeaderSize, data + kHeaderSize, kNetRecordSize);
        log_.line("network " + name_ + " " + hexText(data + kHeaderSize, kNetRecordSize));
        return {toDatagram(encodeAck(kCmdWriteNetwork, 0))};
    default:
        return {toDatagram(encodeErrorReply(kErrCommand))};
    }
}

std::vector<Datagram> Device::answer(const std::uint8_t* data, std::size_t length) {
    if (length < proto::kHeaderSize)
        return {};
    const std::uint16_t command = proto::getHeader(data).command;
    // The request is acted on before any fault, so a silent write still changes the configuration.
    std::vector<Datagram> answers = properAnswer(data, length);
    const ReplyFaults& f = config_.faultsFor(command);
    if (f.silent)
        return {};
    for (Datagram& d : answers) {
        // The Error reply replaces the whole datagram first, so the command, sequence and length
        // faults change it too; the length comes last and cuts or zero-pads.
        if (f.error)
            d = toDatagram(proto::encodeErrorReply(*f.error));
        if (f.command)
            proto::putBE16(d.data(), *f.command);
        if (f.sequence)
            proto::putBE16(d.data() + 2, *f.sequence);
        if (f.length)
            d.resize(*f.length, 0);
    }
    return answers;
}

} // namespace zelk::sim
