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

// How many links in a row are followed before the target counts as a loop (as the
// kernel's own limit).
constexpr int kMaxLinkHops = 40;

// The texts of a refused or failed write, in the run's language.
std::string cannotWriteText(const std::string& path, const std::string& reason, Language language) {
    return text(TextId::CannotWrite, language, {path, reason});
}

TextId kindOf(fs::file_type type) {
    switch (type) {
    case fs::file_type::directory:
        return TextId::TargetIsFolder;
    case fs::file_type::fifo:
        return TextId::TargetIsFifo;
    case fs::file_type::socket:
        return TextId::TargetIsSocket;
    case fs::file_type::block:
    case fs::file_type::character:
        return TextId::TargetIsDevice;
    default:
        return TextId::TargetIsOther;
    }
}

std::string notRegularText(const std::string& path, fs::file_type type, Language language) {
    return cannotWriteText(
        path, text(TextId::NotRegularTarget, language, {text(kindOf(type), language)}), language);
}

// The file that writing to path replaces or creates: path itself, or, when path is a
// symbolic link, the file at the end of its links, so that the link stays a link. Throws
// when that is anything but a regular file or nothing at all: renaming over a device, FIFO
// or socket would replace it with a plain file, and a folder cannot be replaced.
fs::path fileToReplace(const std::string& path, Language language) {
    fs::path current = pathFromUtf8(path);
    std::error_code ec;
    for (int hops = 0;; ++hops) {
        const fs::file_status status = fs::symlink_status(current, ec);
        if (ec && status.type() != fs::file_type::not_found)
            throw std::runtime_error(cannotWriteText(path, ec.message(), language));
        if (status.type() != fs::file_type::symlink)
            break;
        if (hops == kMaxLinkHops)
            throw std::runtime_error(
                cannotWriteText(path, text(TextId::TooManyLinks, language), language));
        const fs::path link = fs::read_symlink(current, ec);
        if (ec)
            throw std::runtime_error(cannotWriteText(path, ec.message(), language));
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    // A link that ends in "dir/", "." or ".." names a folder, whether it exists or not.
    const fs::path name = current.filename();
    if (name.empty() || name == "." || name == "..")
        throw std::runtime_error(notRegularText(path, fs::file_type::directory, language));
    const fs::file_status status = fs::status(current, ec);
    if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular)
        return current;
    if (ec)
        throw std::runtime_error(cannotWriteText(path, ec.message(), language));
    throw std::runtime_error(notRegularText(path, status.type(), language));
}

} // namespace

void writeFileWhole(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    Language language) {
    const fs::path target = fileToReplace(path, language);
    // Through a link, the message also names the file that could not be written.
    std::string shown = path;
    if (target != pathFromUtf8(path)) {
        shown += "\" -> \"";
        shown += utf8Of(target);
    }
    std::random_device random;
    // Beside the file it replaces, so that the rename stays within one file system.
    fs::path partPath = target;
    partPath += ".part-" + std::to_string(random());
    PartFile part(partPath);
    if (!part.isOpen())
        throw std::runtime_error(cannotWriteText(shown, part.error(), language));
    if (!part.write(bytes))
        throw std::runtime_error(cannotWriteText(shown, part.error(), language));
    std::error_code ec;
    fs::rename(partPath, target, ec);
    if (ec)
        throw std::runtime_error(cannotWriteText(shown, ec.message(), language));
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
