// A file of the folder being packed, opened for reading. Only regular files are read: a
// FIFO, socket or device is refused without waiting on it. Failures are values: the
// reason is kept as text.
#pragma once

#include "user_texts.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zelk {

class SourceFile {
  public:
    // A FIFO, socket or device is refused with TextId::NotRegularFile in language.
    explicit SourceFile(const std::filesystem::path& path, Language language = Language::Russian);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    bool isOpen() const { return open_; }
    // Why the last operation failed.
    const std::string& reason() const { return reason_; }
    // The size of the opened file.
    std::uint64_t size() const { return size_; }
    // Reads exactly n bytes at the current position; fails on a read error and on a file
    // that ends early (it was cut while being read).
    bool readExactly(std::uint8_t* buffer, std::size_t n);

  private:
    Language language_;
    bool open_ = false;
    std::string reason_;
    std::uint64_t size_ = 0;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

} // namespace zelk
