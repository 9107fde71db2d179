// The file that holds a received upload stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk::sim {

// Replaces the file at path by one holding these bytes: written to a temporary file beside
// it and renamed over it, so a reader sees the old stream or the new one, never a mix.
// Throws std::runtime_error naming the file and the reason.
void replaceStreamFile(const std::string& path, const std::uint8_t* data, std::size_t n);

// Appends the bytes in one write. Throws std::runtime_error naming the file and the reason.
void appendStreamFile(const std::string& path, const std::uint8_t* data, std::size_t n);

} // namespace zelk::sim
