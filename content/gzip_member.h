// The gzip member writer: one whole input as one gzip member whose compressed data is a
// raw deflate stream made by zlib in a single call.
#pragma once

#include "upload_stream.h"

#include <cstdint>
#include <span>

namespace zelk::gzip {

inline constexpr std::size_t kHeaderSize = 10;
inline constexpr std::size_t kTrailerSize = 8;
// Level index 3: zlib's best compression, the one file-system images use.
inline constexpr int kBestLevelIndex = 3;

// The zlib level of a level index 0 to 3: 0, 1, -1 (zlib's default), 9.
int zlibLevel(int levelIndex);

// The room given to deflate for n input bytes: n + n/10 + 12, raised to a multiple of 256.
std::size_t deflateCapacity(std::size_t n);

// Appends the raw deflate stream of input at the destination's position and leaves the
// position behind it. On failure the destination holds what deflate produced so far.
bool deflateRaw(std::span<const std::uint8_t> input, MemoryStream& destination, int levelIndex);

// Appends one member for input at the destination's position: header, deflate stream and,
// only on success, CRC-32 and size. The position is left behind what was written. When
// deflate cannot start, the destination holds the header alone.
bool appendMember(std::span<const std::uint8_t> input, MemoryStream& destination, int levelIndex);

// The writer as the image builder sees it: the whole source, read from its start, becomes
// the member at the start of the destination; the destination is left at byte 0. A source
// that gives fewer bytes than its size is a failure, and the destination is then empty.
bool writeMember(UploadStream& source, MemoryStream& destination, int levelIndex);

} // namespace zelk::gzip
