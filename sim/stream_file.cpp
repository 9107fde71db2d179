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

// Closes the descriptor on every path.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failing close is seen; false when it failed.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

void writeAll(int fd, const std::uint8_t* data, std::size_t n, const std::string& path) {
    while (n > 0) {
        const ssize_t written = ::write(fd, data, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail("write", path);
        data += written;
        n -= static_cast<std::size_t>(written);
    }
}

} // namespace

void replaceStreamFile(const std::string& path, const std::uint8_t* data, std::size_t n) {
    const std::string temp = path + ".part";
    {
        FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (fd.get() < 0)
            fail("create", temp);
        try {
            writeAll(fd.get(), data, n, temp);
        } catch (...) {
            ::unlink(temp.c_str());
            throw;
        }
        if (!fd.close()) {
            ::unlink(temp.c_str());
            fail("write", temp);
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        fail("rename " + temp + " to", path);
    }
}

void appendStreamFile(const std::string& path, const std::uint8_t* data, std::size_t n) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (fd.get() < 0)
        fail("open", path);
    writeAll(fd.get(), data, n, path);
    if (!fd.close())
        fail("write", path);
}

} // namespace zelk::sim
