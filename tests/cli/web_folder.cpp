/*
 * Builds a fixed sample web folder on disk for the command-line tests, with repeatable binary
 * content from patternBytes. makeWebFolder writes each file through writeText or writeBytes, which
 * throw std::runtime_error when the stream fails. readBytes reads a whole file back as raw bytes.
 */
#include "web_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zelk::test {

std::vector<std::uint8_t> patternBytes(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(n);
    // The state is mixed from the seed, then moved on by three xor-shifts per byte, and each byte
    // is its low 8 bits. For seed 0, x starts at 1 and becomes 8193, 8193, then 270369 (0x42021),
    // so the first byte is 0x21.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return bytes;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string makeWebFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder + "/css");
    fs::create_directories(folder + "/js/lib");
    fs::create_directories(folder + "/img");
    fs::create_directories(folder + "/empty");
    // CRLF line ends, runs of spaces, a tab and a Cyrillic title give the HTML reduction something
    // to change.
    writeText(folder + "/index.html",
              "<html>\r\n  <head>  <title>Котёл</title>\r\n</head>\r\n<body>\tok   </body>\r\n"
              "</html>\r\n");
    std::string css;
    // Each rule is 21 or 22 bytes, so the 80 lines come to 1750 bytes, above the 512-byte
    // threshold. The 60 JavaScript lines below come to 1780.
    for (int i = 0; i < 80; ++i)
        css += ".c" + std::to_string(i) + " { color: #" + std::to_string(100 + i) + "; }\n";
    writeText(folder + "/css/site.css", css);
    std::string js;
    for (int i = 0; i < 60; ++i)
        js += "function f" + std::to_string(i) + "() { return " + std::to_string(i) + "; }\n";
    writeText(folder + "/js/app.js", js);
    writeText(folder + "/js/lib/tiny.js", "var t = 1;\n"); // below the size threshold
    writeBytes(folder + "/img/logo.png", patternBytes(3000, 7));
    writeText(folder + "/.htaccess", "deny from none\n");
    return folder;
}

} // namespace zelk::test
