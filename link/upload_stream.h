// The byte streams an upload sends: a read-only file for firmware, a memory stream for
// the file-system image.
#pragma once

#include "user_texts.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zelk {

class UploadStream {
  public:
    virtual ~UploadStream() = default;
    virtual std::uint64_t size() const = 0;
    virtual std::uint64_t position() const = 0;
    virtual void seek(std::uint64_t position) = 0;
    // Reads up to n bytes at the position and advances it; the count read.
    virtual std::size_t read(std::uint8_t* buffer, std::size_t n) = 0;
};

// A growable in-memory stream.
class MemoryStream : public UploadStream {
  public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t size() const override { return bytes_.size(); }
    std::uint64_t position() const override { return position_; }
    void seek(std::uint64_t position) override { position_ = position; }
    std::size_t read(std::uint8_t* buffer, std::size_t n) override;

    // Writes at the position, growing the stream as needed, and advances the position.
    void write(const void* data, std::size_t n);
    // Sets the size; the position is kept.
    void resize(std::size_t size) { bytes_.resize(size); }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

// A file opened read-only at its first byte; closed when the stream is freed.
class FileStream : public UploadStream {
  public:
    // Throws std::runtime_error naming the path when the file cannot be opened.
    explicit FileStream(const std::string& path, Language language = Language::Russian);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::uint64_t size() const override { return size_; }
    std::uint64_t position() const override { return position_; }
    void seek(std::uint64_t position) override;
    std::size_t read(std::uint8_t* buffer, std::size_t n) override;

  private:
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

} // namespace zelk
