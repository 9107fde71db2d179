/*
 * Writes one upload stream to disk. The constructor writes the first block to a .part file and
 * renames it over the target path, then keeps the descriptor open so that append adds later blocks
 * to the renamed file. The destructor closes it.
 */
#include "stream_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace zelk::sim {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(errno));
}

void writeAll(int fd, const std::uint8_t* data, std::size_t n, const std::string& path) {
    while (n > 0) {
        const ssize_t written = ::write(fd, data, n);
        // Retries interrupted writes and loops on short ones; a write of zero bytes counts as a
        // failure.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail("write", path);
        data += written;
        n -= static_cast<std::size_t>(written);
    }
}

} // namespace

StreamFile::StreamFile(const std::string& path, const std::uint8_t* data, std::size_t n)
    : path_(path) {
    const std::string temp = path + ".part";
    fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0)
        fail("create", temp);
    try {
        writeAll(fd_, data, n, temp);
        // On any failure the descriptor is closed and the partial file removed before the
        // exception goes on.
        if (std::rename(temp.c_str(), path.c_str()) != 0)
            fail("rename " + temp + " to", path);
    } catch (...) {
        ::close(fd_);
        ::unlink(temp.c_str());
        throw;
    }
    // The descriptor now belongs to the renamed file: later blocks go to path.
}

StreamFile::~StreamFile() {
    ::close(fd_);
}

void StreamFile::append(const std::uint8_t* data, std::size_t n) {
    writeAll(fd_, data, n, path_);
}

} // namespace zelk::sim
