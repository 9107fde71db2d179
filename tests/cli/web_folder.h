// A folder of web content for the file-system commands, with every way a file is stored:
// reduced HTML, gzip members (.js, .css from 512 bytes), unchanged files, a sub-folder
// tree, an empty folder and a hidden file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

// Fills folder (which must exist) and returns it.
std::string makeWebFolder(const std::string& folder);

// Pseudo-random bytes that are the same on every run.
std::vector<std::uint8_t> patternBytes(std::size_t n, std::uint32_t seed);

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);
std::vector<std::uint8_t> readBytes(const std::string& path);

} // namespace zelk::test
