#include "block_crc.h"

#include <array>

namespace zelk {

namespace {
// kTables[0][v]: the eight bit steps of one byte value at once. kTables[k][v]: the same byte
// followed by k zero bytes, so that sixteen bytes are taken per step. The CRC is linear and
// its 16 bits are shifted out after two bytes, so the lookups of a step simply combine.
constexpr std::size_t kSlices = 16; // the step below spells out all sixteen
using Tables = std::array<std::array<std::uint16_t, 256>, kSlices>;

constexpr Tables makeTables() {
    Tables tables{};
    for (unsigned value = 0; value < 256; ++value) {
        std::uint16_t crc = static_cast<std::uint16_t>(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x24CA)
                            : static_cast<std::uint16_t>(crc >> 1);
        tables[0][value] = crc;
    }
    for (std::size_t k = 1; k < kSlices; ++k)
        for (unsigned value = 0; value < 256; ++value) {
            const std::uint16_t previous = tables[k - 1][value];
            tables[k][value] =
                static_cast<std::uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
        }
    return tables;
}
constexpr Tables kTables = makeTables();
} // namespace

std::uint16_t blockCrcUpdate(std::uint16_t crc, const std::uint8_t* data, std::size_t n) {
    const auto& t = kTables;
    while (n >= kSlices) {
        const std::uint8_t* d = data;
        const unsigned low = (crc ^ d[0]) & 0xFFu;
        const unsigned high = ((crc >> 8) ^ d[1]) & 0xFFu;
        // Sixteen independent lookups, combined pairwise.
        crc =
            static_cast<std::uint16_t>(((t[15][low] ^ t[14][high]) ^ (t[13][d[2]] ^ t[12][d[3]])) ^
                                       ((t[11][d[4]] ^ t[10][d[5]]) ^ (t[9][d[6]] ^ t[8][d[7]])) ^
                                       ((t[7][d[8]] ^ t[6][d[9]]) ^ (t[5][d[10]] ^ t[4][d[11]])) ^
                                       ((t[3][d[12]] ^ t[2][d[13]]) ^ (t[1][d[14]] ^ t[0][d[15]])));
        data += kSlices;
        n -= kSlices;
    }
    for (std::size_t i = 0; i < n; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ t[0][(crc ^ data[i]) & 0xFF]);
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
