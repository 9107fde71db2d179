// The HTML reducer: drops line breaks and backspace bytes and collapses runs of spaces,
// byte by byte, knowing nothing of HTML syntax.
#pragma once

#include "upload_stream.h"

#include <cstdint>
#include <span>

namespace zelk::html {

// Carries the one byte of state (the last byte written) across the pieces of one file.
class Reducer {
  public:
    // Appends the reduced bytes of the next piece at the destination's position.
    void feed(std::span<const std::uint8_t> piece, MemoryStream& destination);

  private:
    std::uint8_t last_ = 0;
};

// Reduces the source from its position to its end into the destination, which is left at
// byte 0. A source that ends before its size is a failure.
bool reduce(UploadStream& source, MemoryStream& destination);

} // namespace zelk::html
