#include "block_crc.h"

#include <array>

namespace zelk {

namespace {
// One table entry per byte value: the eight bit steps done at once.
constexpr std::array<std::uint16_t, 256> makeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        std::uint16_t crc = static_cast<std::uint16_t>(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x24CA)
                            : static_cast<std::uint16_t>(crc >> 1);
        table[value] = crc;
    }
    return table;
}
constexpr auto kTable = makeTable();
} // namespace

std::uint16_t blockCrcUpdate(std::uint16_t crc, const std::uint8_t* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kTable[(crc ^ data[i]) & 0xFF]);
    return crc;
}

std::uint16_t blockCrc(UploadStream& stream) {
    std::uint16_t crc = kBlockCrcStart;
    stream.seek(0);
    std::array<std::uint8_t, 64 * 1024> chunk;
    for (;;) {
        const std::size_t n = stream.read(chunk.data(), chunk.size());
        if (n == 0)
            break;
        crc = blockCrcUpdate(crc, chunk.data(), n);
    }
    stream.seek(0);
    return crc;
}

} // namespace zelk
