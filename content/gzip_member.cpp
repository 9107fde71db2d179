/*
 * Writes a whole input as one gzip member. crcOf computes the CRC-32, appendMember writes the
 * fixed header, and deflateRaw compresses in one zlib call straight into the stream's memory
 * before the trailer follows. writeMember first reads the source into memory and starts the
 * destination from empty.
 */
#include "gzip_member.h"

#include <array>
#include <vector>
#include <zlib.h>

namespace zelk::gzip {

namespace {

// ID1 ID2, CM = deflate, FLG = 0, MTIME = 0, XFL = 0, OS = 11.
constexpr std::array<std::uint8_t, kHeaderSize> kHeader = {0x1F, 0x8B, 0x08, 0x00, 0x00,
                                                           0x00, 0x00, 0x00, 0x00, 0x0B};

constexpr int kMethodDeflated = 8;
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;
constexpr int kDefaultStrategy = 0;

void putLE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// zlib counts input in 32-bit units; the image format bounds files far below that.
std::uint32_t crcOf(std::span<const std::uint8_t> input) {
    // crc32 takes a uInt length, so the input is fed in parts of at most 2^30 bytes.
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t done = 0;
    while (done < input.size()) {
        const std::size_t part = std::min<std::size_t>(input.size() - done, 1u << 30);
        crc = crc32(crc, input.data() + done, static_cast<uInt>(part));
        done += part;
    }
    return static_cast<std::uint32_t>(crc);
}

} // namespace

int zlibLevel(int levelIndex) {
    static constexpr std::array<int, 4> kLevels = {0, 1, -1, 9};
    // Any index outside 0 to 3 falls back to the best level, 9.
    if (levelIndex < 0 || levelIndex >= static_cast<int>(kLevels.size()))
        return kLevels[kBestLevelIndex];
    return kLevels[static_cast<std::size_t>(levelIndex)];
}

std::size_t deflateCapacity(std::size_t n) {
    // 267 is the 12-byte margin plus 255, and masking off the low 8 bits then rounds up: n = 1000
    // gives 1367, masked to 1280.
    return (n + n / 10 + 267) & ~static_cast<std::size_t>(0xFF);
}

bool deflateRaw(std::span<const std::uint8_t> input, MemoryStream& destination, int levelIndex) {
    const std::size_t start = static_cast<std::size_t>(destination.position());
    const std::size_t capacity = deflateCapacity(input.size());
    // A single Z_FINISH call must see all input and all room at once.
    if (input.size() > 0xFFFFFFFFu || capacity > 0xFFFFFFFFu)
        return false;
    // The stream is grown to the worst case so deflate writes directly into its bytes. It is cut
    // back to total_out afterwards.
    destination.resize(start + capacity);

    z_stream zs{};
    zs.next_in = const_cast<Bytef*>(input.data());
    zs.avail_in = static_cast<uInt>(input.size());
    zs.next_out = destination.bytes().data() + start;
    zs.avail_out = static_cast<uInt>(capacity);
    if (deflateInit2(&zs, zlibLevel(levelIndex), kMethodDeflated, kRawWindowBits, kMemoryLevel,
                     kDefaultStrategy) < 0) {
        destination.resize(start);
        return false;
    }
    deflate(&zs, Z_FINISH);
    // deflateEnd reports a stream left in the middle of compression.
    const bool ok = deflateEnd(&zs) >= 0;
    const std::size_t end = start + static_cast<std::size_t>(zs.total_out);
    destination.resize(end);
    destination.seek(end);
    return ok;
}

bool appendMember(std::span<const std::uint8_t> input, MemoryStream& destination, int levelIndex) {
    // The CRC is taken from the input before anything is written, because the trailer needs it
    // after the deflate stream.
    const std::uint32_t crc = crcOf(input);
    destination.write(kHeader.data(), kHeader.size());
    if (!deflateRaw(input, destination, levelIndex))
        return false;
    std::array<std::uint8_t, kTrailerSize> trailer{};
    putLE32(trailer.data(), crc);
    // The trailer is the CRC and then the input length, both little-endian.
    putLE32(trailer.data() + 4, static_cast<std::uint32_t>(input.size()));
    destination.write(trailer.data(), trailer.size());
    return true;
}

bool writeMember(UploadStream& source, MemoryStream& destination, int levelIndex) {
    source.seek(0);
    // Cleared before reading so that a failed read leaves the destination empty.
    destination.resize(0);
    destination.seek(0);
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(source.size()));
    std::size_t got = 0;
    while (got < copy.size()) {
        const std::size_t n = source.read(copy.data() + got, copy.size() - got);
        if (n == 0)
            return false;
        got += n;
    }
    const bool ok = appendMember(copy, destination, levelIndex);
    destination.seek(0);
    return ok;
}

} // namespace zelk::gzip
