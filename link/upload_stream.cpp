/*
 * Implements the two upload streams. MemoryStream keeps its bytes in a vector with its own
 * position: reads stop at the end, and writes past the end grow the vector. FileStream opens the
 * file once, finds its size by seeking to the end, rewinds, and then tracks its position through
 * successful seeks and counted reads. On Windows the UTF-8 path is widened before opening.
 */
#include "upload_stream.h"

#include "user_texts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelk {

std::size_t MemoryStream::read(std::uint8_t* buffer, std::size_t n) {
    // seek accepts any position, so a position at or past the end reads nothing and returns 0.
    if (position_ >= bytes_.size())
        return 0;
    // Example: with 10 bytes at position 7, a request for 8 copies 3 and leaves the position at
    // 10.
    const std::size_t count =
        std::min<std::size_t>(n, bytes_.size() - static_cast<std::size_t>(position_));
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return count;
}

void MemoryStream::write(const void* data, std::size_t n) {
    // Example: writing 4 bytes at position 12 into 10 bytes grows the vector to 16. Bytes 10 and
    // 11 become zero, and the position ends at 16.
    const std::size_t end = static_cast<std::size_t>(position_) + n;
    if (end > bytes_.size())
        bytes_.resize(end);
    if (n > 0)
        std::memcpy(bytes_.data() + position_, data, n);
    position_ = end;
}

namespace {
int seekFile(std::FILE* f, std::uint64_t offset, int origin) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(offset), origin);
#else
    return fseeko(f, static_cast<off_t>(offset), origin);
#endif
}
std::uint64_t tellFile(std::FILE* f) {
#ifdef _WIN32
    return static_cast<std::uint64_t>(_ftelli64(f));
#else
    return static_cast<std::uint64_t>(ftello(f));
#endif
}
#ifdef _WIN32
// Paths are UTF-8 text; fopen would read them in the ANSI code page, so a profile folder
// such as C:\Users\Иван could not be opened. The wide-character call takes every name.
std::FILE* openForReading(const std::string& path) {
    // The first call only measures the wide length. MB_ERR_INVALID_CHARS makes invalid UTF-8 fail
    // here, and that failure is reported as EILSEQ.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0 && !path.empty()) {
        errno = EILSEQ;
        return nullptr;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                        wide.data(), length);
    return _wfopen(wide.c_str(), L"rb");
}
#endif
} // namespace

FileStream::FileStream(const std::string& path, Language language) {
#ifdef _WIN32
    file_ = openForReading(path);
#else
    // The "e" mode flag opens the file close-on-exec.
    file_ = std::fopen(path.c_str(), "rbe");
#endif
    if (!file_)
        throw std::runtime_error(
            text(TextId::FileOpenFailed, language, {path, std::strerror(errno)}));
    // The size is found by seeking to the end and reading the offset there. A failed seek closes
    // the file before throwing, because the destructor does not run for a constructor that throws.
    if (seekFile(file_, 0, SEEK_END) != 0) {
        std::fclose(file_);
        throw std::runtime_error(text(TextId::FileReadFailed, language, {path}));
    }
    size_ = tellFile(file_);
    seekFile(file_, 0, SEEK_SET);
}

FileStream::~FileStream() {
    if (file_)
        std::fclose(file_);
}

void FileStream::seek(std::uint64_t position) {
    // position_ changes only when the seek succeeds, so it keeps matching the file's real offset.
    if (seekFile(file_, position, SEEK_SET) == 0)
        position_ = position;
}

std::size_t FileStream::read(std::uint8_t* buffer, std::size_t n) {
    const std::size_t count = std::fread(buffer, 1, n, file_);
    // A short or failed read advances the position only by the bytes actually read.
    position_ += count;
    return count;
}

} // namespace zelk
