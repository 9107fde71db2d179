// An upload stream over bytes that several side-by-side uploads read at once, each with its
// own position.
#pragma once

#include "upload_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace zelk::cli {

// Each stream holds its own position and shares only the const byte vector, so side-by-side
// uploads each read the whole image without moving one another's place.
class SharedBytesStream : public UploadStream {
  public:
    explicit SharedBytesStream(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
        : bytes_(std::move(bytes)) {}

    std::uint64_t size() const override { return bytes_->size(); }
    std::uint64_t position() const override { return position_; }
    // The position is not checked here; a position at or past the end makes read return 0.
    void seek(std::uint64_t position) override { position_ = position; }
    std::size_t read(std::uint8_t* buffer, std::size_t n) override {
        if (position_ >= bytes_->size())
            return 0;
        // Copies no more than the bytes that remain. Example: with 1000 bytes, position 900 and n
        // = 512, 100 bytes are copied and the position becomes 1000.
        const std::size_t count =
            std::min<std::size_t>(n, static_cast<std::size_t>(bytes_->size() - position_));
        std::memcpy(buffer, bytes_->data() + position_, count);
        position_ += count;
        return count;
    }

  private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    std::uint64_t position_ = 0;
};

} // namespace zelk::cli
