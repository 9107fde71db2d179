/*
 * Reduces an HTML file byte by byte. reduce reads the source in 64 KiB pieces and passes each one
 * to a single Reducer, whose last_ byte lets a run of spaces split across two pieces still
 * collapse to one.
 */
#include "html_reducer.h"

#include <array>
#include <vector>

namespace zelk::html {

namespace {
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kSpace = 32;
} // namespace

void Reducer::feed(std::span<const std::uint8_t> piece, MemoryStream& destination) {
    // Reserve the worst case once and write straight into the stream's memory.
    auto& out = destination.bytes();
    std::size_t at = static_cast<std::size_t>(destination.position());
    // Output is never longer than input, so growing by the piece size is enough. Bytes beyond the
    // final position are cut by the resize below.
    if (out.size() < at + piece.size())
        out.resize(at + piece.size());
    for (const std::uint8_t b : piece) {
        if (b == kCarriageReturn || b == kLineFeed || b == kBackspace)
            continue;
        // last_ changes only on written bytes, so dropped line breaks do not separate spaces: "a
        // \r\n b" becomes "a b".
        if (b == kSpace && last_ == kSpace)
            continue;
        out[at++] = b;
        last_ = b;
    }
    out.resize(at);
    destination.seek(at);
}

bool reduce(UploadStream& source, MemoryStream& destination) {
    destination.resize(0);
    destination.seek(0);
    Reducer reducer;
    std::array<std::uint8_t, 64 * 1024> buffer{};
    bool complete = true;
    while (source.position() < source.size()) {
        const std::size_t n = source.read(buffer.data(), buffer.size());
        if (n == 0) {
            complete = false;
            break;
        }
        reducer.feed(std::span(buffer.data(), n), destination);
    }
    destination.seek(0);
    return complete;
}

} // namespace zelk::html
