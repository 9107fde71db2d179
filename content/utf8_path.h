// Paths travel through the program as UTF-8 text; the file system wants its own form.
#pragma once

#include <filesystem>
#include <string>

namespace zelk {

inline std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace zelk
