// The Windows form of TempDir: a new folder under the user's temporary folder (TEMP), made
// and removed through the wide-character API, so a temporary folder with Cyrillic letters
// in its name works.
#include "temp_dir.h"

#include "utf8_path.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <windows.h>

namespace zelk::test {

TempDir::TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec)
        throw std::runtime_error("no temporary folder: " + ec.message());
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path candidate = base / ("zelk-test-" + std::to_string(GetCurrentProcessId()) +
                                           "-" + std::to_string(counter++));
        if (fs::create_directory(candidate, ec)) {
            path_ = utf8Of(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder under " + utf8Of(base));
}

TempDir::~TempDir() {
    std::error_code ignored; // a folder that cannot be removed must not end the test program
    std::filesystem::remove_all(pathFromUtf8(path_), ignored);
}

} // namespace zelk::test
