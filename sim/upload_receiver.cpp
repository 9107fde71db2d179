/*
 * Checks and stores upload blocks for one device. takeBlock keeps one Stream per command code and
 * takes block 0 as a fresh start. It refuses blocks that come out of order or after a short final
 * block, with an Error reply that is also logged. An accepted payload can be written through a
 * StreamFile and updates a running Block CRC, which is compared with the CRC carried by block 0.
 * The method returns the acknowledgements that the block faults allow.
 */
#include "upload_receiver.h"

#include "block_crc.h"
#include "stream_file.h"

#include <stdexcept>

namespace zelk::sim {

namespace {
// Error reply codes the device uses for blocks it refuses.
constexpr std::uint16_t kErrDataAddress = 2;
constexpr std::uint16_t kErrSize = 4;
constexpr std::uint16_t kErrWrite = 5;

Datagram toDatagram(const std::array<std::uint8_t, proto::kAckSize>& a) {
    return {a.begin(), a.end()};
}
} // namespace

UploadReceiver::UploadReceiver(std::string deviceName, std::string storeDir,
                               const BlockFaults& faults, SimLog& log)
    : name_(std::move(deviceName)), storeDir_(std::move(storeDir)), faults_(faults), log_(log) {}

std::string UploadReceiver::filePath(std::uint16_t command) const {
    return storeDir_ + "/" + name_ + "-cmd" + std::to_string(command) + ".bin";
}

std::vector<Datagram> UploadReceiver::refuse(std::uint16_t command, std::uint16_t sequence,
                                             const std::string& reason, std::uint16_t errorCode) {
    log_.line("refused " + name_ + " cmd=" + std::to_string(command) +
              " seq=" + std::to_string(sequence) + ": " + reason + "; Error reply " +
              std::to_string(errorCode));
    return {toDatagram(proto::encodeErrorReply(errorCode))};
}

std::vector<Datagram> UploadReceiver::takeBlock(const std::uint8_t* data, std::size_t length) {
    const proto::Header h = proto::getHeader(data);
    // The header size depends on the sequence because block 0 carries the Block CRC after the
    // common header; a shorter block 0 is refused.
    const std::size_t header = proto::blockHeaderSize(h.sequence);
    if (length < header)
        return refuse(h.command, h.sequence, "block 0 without its Block CRC", kErrSize);
    const std::uint8_t* payload = data + header;
    const std::size_t n = length - header;
    if (n > proto::kBlockPayload)
        return refuse(h.command, h.sequence,
                      "payload of " + std::to_string(n) + " bytes, more than 512", kErrSize);

    // Streams are kept per command code, so a firmware upload and a file-system upload progress
    // independently.
    Stream& s = streams_[h.command];
    if (h.sequence == 0) {
        // Block 0 resets the stream even in the middle of an upload, which also closes any file
        // still open.
        s = Stream{};
        s.expectedCrc = proto::getBE16(data + proto::kHeaderSize);
        s.crc = kBlockCrcStart;
    } else if (!s.open) {
        return refuse(h.command, h.sequence, "no upload started with block 0", kErrDataAddress);
    } else if (s.ended) {
        return refuse(h.command, h.sequence, "the stream ended with a short block",
                      kErrDataAddress);
    } else if (h.sequence != s.next) {
        return refuse(h.command, h.sequence, "expected block " + std::to_string(s.next),
                      kErrDataAddress);
    }

    // error-at ends the stream: later blocks are refused as unstarted until a new block 0 arrives.
    if (const auto fault = faults_.errorAt.find(h.sequence); fault != faults_.errorAt.end()) {
        s.open = false;
        s.file.reset();
        return refuse(h.command, h.sequence, "error-at switch", fault->second);
    }
    if (!storeDir_.empty()) {
        try {
            if (h.sequence == 0)
                s.file = std::make_unique<StreamFile>(filePath(h.command), payload, n);
            else
                s.file->append(payload, n);
        } catch (const std::runtime_error& e) {
            s.open = false;
            s.file.reset();
            return refuse(h.command, h.sequence, e.what(), kErrWrite);
        }
    }
    s.open = true;
    s.next = static_cast<std::uint16_t>(h.sequence + 1);
    s.bytes += n;
    s.crc = blockCrcUpdate(s.crc, payload, n);
    // A payload of 512 bytes continues the stream; one of 300 bytes, or an empty one, ends it and
    // closes the file.
    s.ended = n < proto::kBlockPayload;
    if (s.ended)
        s.file.reset();
    if (log_.enabled())
        log_.line("stream " + name_ + " cmd=" + std::to_string(h.command) +
                  " bytes=" + std::to_string(s.bytes) +
                  " crc=" + (s.crc == s.expectedCrc ? "ok" : "bad") + (s.ended ? " end" : ""));

    // no-ack still counts the block as taken; only the reply is dropped.
    if (faults_.noAck.count(h.sequence))
        return {};
    std::vector<Datagram> answers;
    // stale-ack puts the previous block's acknowledgement first; for block 0 the cast makes that
    // sequence 65535.
    if (faults_.staleAck.count(h.sequence))
        answers.push_back(
            toDatagram(proto::encodeAck(h.command, static_cast<std::uint16_t>(h.sequence - 1))));
    answers.push_back(toDatagram(proto::encodeAck(h.command, h.sequence)));
    return answers;
}

} // namespace zelk::sim
