#include "whole_file.h"

#include "source_file.h"
#include "utf8_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#endif

namespace zelk::cli {

namespace fs = std::filesystem;

namespace {

// Closes the file and removes it unless it was kept.
class PartFile {
  public:
    explicit PartFile(fs::path path) : path_(std::move(path)) {
#ifdef _WIN32
        // Made new or not at all, as "x" does; older C runtimes do not know "x".
        int fd = -1;
        if (_wsopen_s(&fd, path_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYWR,
                      _S_IREAD | _S_IWRITE) == 0) {
            file_ = _fdopen(fd, "wb");
            if (!file_)
                _close(fd);
        }
#else
        file_ = std::fopen(path_.c_str(), "wbx"); // never an existing file
#endif
        if (!file_)
            error_ = std::strerror(errno);
    }
    ~PartFile() {
        if (file_)
            std::fclose(file_);
        if (!kept_) {
            std::error_code ec;
            fs::remove(path_, ec);
        }
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool isOpen() const {
        return file_ != nullptr;
    }
    const std::string& error() const {
        return error_;
    }

    bool write(const std::vector<std::uint8_t>& bytes) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            error_ = std::strerror(errno);
            return false;
        }
        const int closed = std::fclose(file_);
        file_ = nullptr;
        if (closed != 0) {
            error_ = std::strerror(errno);
            return false;
        }
        return true;
    }
    void keep() {
        kept_ = true;
    }

  private:
    fs::path path_;
    std::FILE* file_ = nullptr;
    std::string error_;
    bool kept_ = false;
};

} // namespace

void writeFileWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const fs::path target = pathFromUtf8(path);
    std::random_device random;
    fs::path partPath = target;
    partPath += ".part-" + std::to_string(random());
    PartFile part(partPath);
    if (!part.isOpen())
        throw std::runtime_error("cannot write \"" + path + "\": " + part.error());
    if (!part.write(bytes))
        throw std::runtime_error("cannot write \"" + path + "\": " + part.error());
    std::error_code ec;
    fs::rename(partPath, target, ec);
    if (ec)
        throw std::runtime_error("cannot write \"" + path + "\": " + ec.message());
    part.keep();
}

std::vector<std::uint8_t> readFileWhole(const std::string& path, std::uint64_t maxBytes,
                                        Language language) {
    SourceFile file(pathFromUtf8(path), language);
    if (!file.isOpen())
        throw std::runtime_error(text(TextId::FileOpenFailed, language, {path, file.reason()}));
    if (file.size() > maxBytes)
        throw std::runtime_error(
            text(TextId::FileLargerThan, language, {path, std::to_string(maxBytes)}));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
    if (!file.readExactly(bytes.data(), bytes.size()))
        throw std::runtime_error(
            text(TextId::FileReadFailedBecause, language, {path, file.reason()}));
    return bytes;
}

} // namespace zelk::cli
