/*
 * Parses an image of two magic bytes, then records of a 70-byte header followed by data, ending
 * with a type-0 record. Any layout error gives nothing, never a partial list.
 */
#include "image_reader.h"

#include <algorithm>

namespace zelk::test {

std::optional<std::vector<ImageEntry>> readImage(const std::vector<std::uint8_t>& image) {
    constexpr std::size_t kHeader = 70;
    if (image.size() < 2 + kHeader || image[0] != 0x3A || image[1] != 0x26)
        return std::nullopt;
    std::vector<ImageEntry> entries;
    std::size_t at = 2;
    while (true) {
        if (at + kHeader > image.size())
            return std::nullopt;
        const std::uint8_t* h = image.data() + at;
        const auto nameEnd = std::find(h, h + 65, 0);
        // The 65-byte name field must contain a zero, so a name has at most 64 bytes, and every
        // byte after it must be zero.
        if (nameEnd == h + 65 || !std::all_of(nameEnd, h + 65, [](auto b) { return b == 0; }))
            return std::nullopt;
        // Bytes 65 to 68 are the little-endian size and byte 69 the type. One 3-byte entry makes
        // an image of 2 + 70 + 3 + 70 = 145 bytes.
        const std::uint32_t size =
            h[65] | (h[66] << 8) | (h[67] << 16) | (static_cast<std::uint32_t>(h[68]) << 24);
        const std::uint8_t type = h[69];
        at += kHeader;
        if (type == 0) {
            if (nameEnd != h || size != 0 || at != image.size())
                return std::nullopt;
            return entries;
        }
        if (at + size > image.size())
            return std::nullopt;
        entries.push_back(
            {std::string(h, nameEnd), type,
             std::vector<std::uint8_t>(image.begin() + at, image.begin() + at + size)});
        at += size;
    }
}

} // namespace zelk::test
