// The Block CRC that block 0 of every upload carries: CRC-16, polynomial 0x24CA taken
// least significant bit first, start value 0xFFFF, no final XOR.
#pragma once

#include "upload_stream.h"

#include <cstddef>
#include <cstdint>

namespace zelk {

inline constexpr std::uint16_t kBlockCrcStart = 0xFFFF;

// Continues a CRC over n more bytes.
std::uint16_t blockCrcUpdate(std::uint16_t crc, const std::uint8_t* data, std::size_t n);

// The CRC of the whole stream; leaves the stream positioned at 0.
std::uint16_t blockCrc(UploadStream& stream);

} // namespace zelk
