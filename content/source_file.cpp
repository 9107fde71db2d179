/*
 * Opens one file for reading on Windows or POSIX, records its size only when it is a regular file,
 * and reads exact lengths from it. Every failure stores a text in reason_ instead of throwing.
 * After a failed check the handle or descriptor is still kept, and the destructor closes it.
 */
#include "source_file.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelk {

#ifdef _WIN32

namespace {
std::string windowsErrorText(DWORD code, Language language) {
    char* message = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&message), 0, nullptr);
    // System messages end with a line break, which is stripped below. When no message exists, the
    // code number is shown in the chosen language.
    std::string result =
        length ? std::string(message, length)
               : zelk::text(TextId::SystemErrorCode, language, {std::to_string(code)});
    if (message)
        LocalFree(message);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r'))
        result.pop_back();
    return result;
}
} // namespace

SourceFile::SourceFile(const std::filesystem::path& path, Language language) : language_(language) {
    // Sharing both read and write lets the file be opened while another program holds it open for
    // writing.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        reason_ = windowsErrorText(GetLastError(), language_);
        return;
    }
    // Stored before the type and size checks so the destructor closes it even when those checks
    // fail.
    handle_ = h;
    // Pipes and character devices are not disk files and are refused here.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        reason_ = text(TextId::NotRegularFile, language_);
        return;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        reason_ = windowsErrorText(GetLastError(), language_);
        return;
    }
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    open_ = true;
}

SourceFile::~SourceFile() {
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
}

bool SourceFile::readExactly(std::uint8_t* buffer, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        // ReadFile takes a DWORD count, so large reads go in parts of at most 2^30 bytes.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), buffer + done, want, &got, nullptr)) {
            reason_ = windowsErrorText(GetLastError(), language_);
            return false;
        }
        // Zero bytes read before n were reached means the file ended early.
        if (got == 0) {
            reason_ = text(TextId::FileChangedWhileRead, language_);
            return false;
        }
        done += got;
    }
    return true;
}

#else

SourceFile::SourceFile(const std::filesystem::path& path, Language language) : language_(language) {
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        reason_ = std::generic_category().message(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        reason_ = std::generic_category().message(errno);
        return;
    }
    // A FIFO, socket or device opened without blocking is refused here, before any read.
    if (!S_ISREG(st.st_mode)) {
        reason_ = text(TextId::NotRegularFile, language_);
        return;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    open_ = true;
}

SourceFile::~SourceFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool SourceFile::readExactly(std::uint8_t* buffer, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd_, buffer + done, n - done);
        if (got < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR)
                continue;
            reason_ = std::generic_category().message(errno);
            return false;
        }
        if (got == 0) {
            reason_ = text(TextId::FileChangedWhileRead, language_);
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

#endif

} // namespace zelk
