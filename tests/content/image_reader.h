// Reads a file-system image back into its entries, checking its layout on the way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk::test {

struct ImageEntry {
    std::string name;
    std::uint8_t type = 0;
    std::vector<std::uint8_t> data;
};

// The entries between the magic and the terminator; nothing when the magic is wrong, a
// name is not zero-padded to its field, a size runs past the end, or the terminator is not
// the last 70 bytes.
std::optional<std::vector<ImageEntry>> readImage(const std::vector<std::uint8_t>& image);

} // namespace zelk::test
