/*
 * Finds the folder of the running executable and makes a temporary work folder for this run that
 * is deleted, with its contents, when the owning object is destroyed. On POSIX the folder comes
 * from mkdtemp. On Windows up to 16 random names are tried with create_directory.
 */
#include "program_folders.h"

#include "firmware_files.h"
#include "utf8_path.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <random>
#include <windows.h>
#else
#include <cerrno>
#include <cstdlib>
#endif

namespace zelk::cli {

namespace fs = std::filesystem;

std::string applicationFolder() {
#ifdef _WIN32
    wchar_t buffer[32768];
    // n is the number of characters written, so the wide string below ends before the terminator.
    const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
    const std::string executable = utf8Of(fs::path(std::wstring(buffer, n)));
#else
    std::error_code ec;
    const std::string executable = utf8Of(fs::read_symlink("/proc/self/exe", ec));
#endif
    return firmware::applicationFolderOf(executable);
}

PrivateWorkFolder::PrivateWorkFolder() {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec)
        throw std::runtime_error("no temporary folder: " + ec.message());
#ifndef _WIN32
    // Made by mkdtemp: a new name, readable by this user alone.
    std::string pattern = utf8Of(base / "zelk-XXXXXX");
    if (::mkdtemp(pattern.data())) {
        path_ = pattern;
        return;
    }
    // Keeps the reason mkdtemp failed so the exception below can name it.
    ec = std::error_code(errno, std::generic_category());
#else
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path candidate = base / ("zelk-" + std::to_string(random()));
        // create_directory returns false without an error when the name already exists, so another
        // random name is tried. After 16 misses, ec holds the last error, if there was one.
        if (fs::create_directory(candidate, ec)) {
            path_ = utf8Of(candidate);
            return;
        }
    }
#endif
    throw std::runtime_error("cannot make a work folder in " + utf8Of(base) +
                             (ec ? ": " + ec.message() : std::string()));
}

PrivateWorkFolder::~PrivateWorkFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(pathFromUtf8(path_), ec);
}

} // namespace zelk::cli
