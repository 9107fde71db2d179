// A fresh folder under the Windows temporary folder for one test, removed with everything
// in it when the object goes. Names are made and listed through the wide-character API.
#pragma once

#include "utf8_path.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <windows.h>

namespace zelk::test {

class WindowsTempDir {
  public:
    WindowsTempDir() {
        const auto base = std::filesystem::temp_directory_path();
        for (unsigned n = 0; n < 1000; ++n) {
            const auto candidate = base / ("zelk-win-" + std::to_string(GetCurrentProcessId()) +
                                           "-" + std::to_string(n));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
                path_ = candidate;
                return;
            }
        }
        throw std::runtime_error("cannot make a temporary folder under " + utf8Of(base));
    }
    ~WindowsTempDir() {
        std::error_code ignored; // a folder that cannot be removed must not end the program
        std::filesystem::remove_all(path_, ignored);
    }
    WindowsTempDir(const WindowsTempDir&) = delete;
    WindowsTempDir& operator=(const WindowsTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as UTF-8 text, with the separators Windows gives it.
    std::string utf8() const { return utf8Of(path_); }

    // Writes bytes to the "/"-separated UTF-8 path below the folder, making its folders.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const {
        const auto target = (path_ / pathFromUtf8(relative)).make_preferred();
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + utf8Of(target));
        return target;
    }
    std::filesystem::path makeFolder(const std::string& relative) const {
        const auto target = (path_ / pathFromUtf8(relative)).make_preferred();
        std::filesystem::create_directories(target);
        return target;
    }

  private:
    std::filesystem::path path_;
};

} // namespace zelk::test
