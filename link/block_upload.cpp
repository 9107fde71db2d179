/*
 * Runs the stop-and-wait block upload and builds its status texts. uploadBlocks first checks the
 * size. Then, block by block, it reads up to one payload from the stream and encodes it with its
 * sequence number; the first block also carries the CRC of the whole stream. It sends the block
 * and waits in awaitAck for the device's reply before stepping the progress and the sent count.
 * Each failure returns at once with the number of the failed block, and no block is sent again.
 */
#include "block_upload.h"

#include "block_crc.h"
#include "exchange.h"
#include "protocol.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>

namespace zelk {

std::uint64_t steadyMilliseconds() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string sentCountText(std::uint64_t sent, std::uint64_t total, Language language) {
    return text(TextId::SentCount, language, {std::to_string(sent), std::to_string(total)});
}

std::string uploadSummaryText(std::uint64_t sizeBytes, std::uint64_t elapsedMs,
                              const std::string& decimalSeparator, Language language) {
    // Whole seconds, truncated: 2500 ms with 20480 bytes gives "00:02" and a rate of 20480 / 1024
    // / 2 = 10.00.
    const std::uint64_t seconds = elapsedMs / 1000;
    char time[48];
    std::snprintf(time, sizeof time, "%02llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    const double span = seconds > 0 ? static_cast<double>(seconds)
                                    : static_cast<double>(elapsedMs > 0 ? elapsedMs : 1) / 1000.0;
    const double rate = static_cast<double>(sizeBytes) / 1024.0 / span;
    // to_chars ignores the C locale, which a Qt program sets from the user's environment.
    char number[64];
    const auto end =
        std::to_chars(number, number + sizeof number, rate, std::chars_format::fixed, 2).ptr;
    std::string rateText(number, end);
    const auto point = rateText.find('.');
    // The fixed format always writes "."; it is swapped for the user's separator, giving, say,
    // "10,00".
    if (point != std::string::npos)
        rateText.replace(point, 1, decimalSeparator);
    return text(TextId::UploadSummary, language, {time, rateText});
}

std::string tooLargeText(std::uint64_t sizeBytes, Language language) {
    return text(TextId::UploadTooLarge, language,
                {std::to_string(sizeBytes), std::to_string(kMaxUploadSize)});
}

namespace {

enum class Wait { Acknowledged, ErrorReply, Lost };

// Up to four receives for one block; the block is never sent again.
Wait awaitAck(UdpSocket& socket, std::uint32_t device, std::uint16_t command,
              std::uint16_t sequence, StatusLine& status, Language language) {
    // Any verdict other than Acknowledged or ErrorReply uses up one of the attempts.
    for (int attempt = 0; attempt < kAckAttempts; ++attempt) {
        std::array<std::uint8_t, proto::kAckSize> reply{};
        const int n = receiveFromDevice(socket, device, reply.data(), reply.size());
        const proto::AckJudgement judged = proto::judgeAck(command, sequence, reply.data(), n);
        if (judged.verdict == proto::AckVerdict::Acknowledged)
            return Wait::Acknowledged;
        if (judged.verdict == proto::AckVerdict::ErrorReply) {
            // Codes without a text end the upload and leave the last count standing.
            const std::string refusal = proto::errorReplyText(judged.errorCode, language);
            if (!refusal.empty())
                status.showStatus(refusal);
            return Wait::ErrorReply;
        }
    }
    return Wait::Lost;
}

} // namespace

UploadResult uploadBlocks(UdpSocket& socket, UploadStream& stream, std::uint16_t command,
                          const std::string& hostIp, ProgressSink& progress, StatusLine& status,
                          const UploadOptions& options) {
    std::uint16_t sequence = 0;
    const std::uint64_t total = stream.size();
    // Rounded up: with a 512-byte payload, 1025 bytes give 3 blocks.
    const std::uint64_t blocks = (total + proto::kBlockPayload - 1) / proto::kBlockPayload;
    // Exactly 65536 blocks are still taken.
    if (blocks > kMaxUploadBlocks) {
        status.showStatus(tooLargeText(total, options.language));
        return {UploadOutcome::TooLarge, sequence};
    }
    // Only the full blocks count; a final partial block steps past the maximum.
    progress.SetMax(static_cast<int>(total / proto::kBlockPayload));
    socket.setTimeout(kUploadTimeoutMs);
    const std::uint64_t start = options.clock();
    // An address the socket cannot take leaves it without destination: the first send
    // fails and says so.
    socket.setRemote(hostIp, proto::kDevicePortText);
    // The device's address is read back after setRemote; awaitAck uses it to take replies from
    // that device only.
    const std::uint32_t device = socket.remote().address;

    std::uint64_t sent = 0;
    bool first = true;
    std::array<std::uint8_t, proto::kBlockPayload> payload{};
    std::array<std::uint8_t, proto::kMaxDatagram> datagram{};
    while (stream.position() < total) {
        if (options.stopRequested())
            return {UploadOutcome::Stopped, sequence};
        std::optional<std::uint16_t> crc;
        if (first) {
            progress.SetMessage(text(TextId::ComputingChecksum, options.language));
            // blockCrc leaves the stream at 0, so the first read starts at the beginning.
            crc = blockCrc(stream);
        }
        progress.SetMessage(text(TextId::SendingData, options.language));
        const std::size_t n = stream.read(payload.data(), payload.size());
        if (n == 0) {
            // A stream that ends before its size would otherwise never leave this loop.
            status.showStatus(text(TextId::ReadFailed, options.language));
            return {UploadOutcome::ReadFailed, sequence};
        }
        const std::size_t length =
            proto::encodeBlock(datagram.data(), command, sequence, crc, payload.data(), n);
        const int written = socket.send(datagram.data(), length);
        // A short write counts as a failure, just as an error does.
        if (written < 0 || static_cast<std::size_t>(written) != length) {
            status.showStatus(text(TextId::SendFailed, options.language));
            return {UploadOutcome::SendFailed, sequence};
        }
        switch (awaitAck(socket, device, command, sequence, status, options.language)) {
        case Wait::Acknowledged:
            break;
        case Wait::ErrorReply:
            return {UploadOutcome::ErrorReply, sequence};
        case Wait::Lost:
            status.showStatus(text(TextId::ConnectionLost, options.language));
            return {UploadOutcome::ConnectionLost, sequence};
        }
        progress.StepPosition();
        sent += n;
        status.showStatus(sentCountText(sent, total, options.language));
        // Sixteen bits wide: in a 65536-block upload the last block is 65535, and the result's
        // next sequence wraps to 0.
        ++sequence;
        first = false;
    }
    // The summary replaces the last "sent of total" text.
    status.showStatus(uploadSummaryText(total, options.clock() - start, options.decimalSeparator,
                                        options.language));
    return {UploadOutcome::Done, sequence};
}

} // namespace zelk
