// Standard gzip readers for checking members: zlib in gzip mode, and the gzip program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk::test {

using Bytes = std::vector<std::uint8_t>;

// Inflates exactly one whole gzip member with zlib, which checks its CRC and size; nothing
// when the member is damaged or has bytes after its end.
std::optional<Bytes> gunzipWithZlib(const Bytes& member);

// Runs `gzip -t` and `gzip -dc` (no shell) on the member written to a file in folder;
// nothing when either reports an error.
std::optional<Bytes> gunzipWithProgram(const Bytes& member, const std::string& folder);

Bytes readBytes(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes);
Bytes bytesOf(const std::string& text);

// Runs a program with args (no shell), its standard output to outPath (or /dev/null);
// the exit code, or -1 when it could not run or ended by a signal.
int runProgram(const std::vector<std::string>& argv, const std::string& outPath = "/dev/null");

} // namespace zelk::test
