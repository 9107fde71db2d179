// The file that holds a received upload stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk::sim {

// One stream's file, held open from its first block to its last, so that a block costs one
// write and not an open and a close as well.
class StreamFile {
  public:
    // Replaces the file at path by one holding these bytes: written to a temporary file beside
    // it and renamed over it, so a reader sees the old stream or the new one, never a mix.
    // Throws std::runtime_error naming the file and the reason.
    StreamFile(const std::string& path, const std::uint8_t* data, std::size_t n);
    ~StreamFile();
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    // Appends the bytes. Throws std::runtime_error naming the file and the reason.
    void append(const std::uint8_t* data, std::size_t n);

  private:
    std::string path_;
    int fd_ = -1;
};

} // namespace zelk::sim
