// The reader of file-system images (the command-line tool lists image files with it): any
// bytes give a reading or a reason, and a reading that says "well-formed" describes the
// bytes exactly: the entries, headers written back, tile the image from the magic to the
// terminator, and no two of them share a path.
#include "fs_entry_header.h"
#include "fs_image_reader.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <span>
#include <string>

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelk::fsimage;
    const std::span<const std::uint8_t> bytes(data, size);
    const ImageReading reading = readImage(bytes);
    if (!reading.ok()) {
        check(!reading.error.empty());
        return 0;
    }
    check(!reading.entries.empty());
    check(reading.entries.front().path == "/" && reading.entries.front().type == kFolder);
    std::uint64_t offset = kMagic.size();
    for (const ImageEntry& e : reading.entries) {
        check(e.headerOffset == offset);
        check(fitsNameField(e.path) && !e.path.empty() && e.path.front() == '/');
        check(e.path.find('\0') == std::string::npos);
        check(e.type == kFile || (e.type == kFolder && e.storedSize == 0));
        const EntryHeader header = encodeHeader(e.path, e.storedSize, e.type);
        check(std::memcmp(header.data(), data + e.headerOffset, header.size()) == 0);
        const auto gz = std::string(kGzipSuffix);
        const bool member = e.type == kFile && e.path.size() >= gz.size() &&
                            e.path.compare(e.path.size() - gz.size(), gz.size(), gz) == 0;
        check(member == e.originalSize.has_value());
        offset = e.headerOffset + kHeaderSize + e.storedSize;
    }
    // Every path names one place, and no two entries the same one.
    std::set<std::string> paths;
    for (const ImageEntry& e : reading.entries) {
        check(paths.insert(e.path).second);
        check(e.path == "/" || (e.path.find("//") == std::string::npos && e.path.back() != '/' &&
                                e.path.find("/./") == std::string::npos &&
                                e.path.find("/../") == std::string::npos &&
                                !e.path.ends_with("/.") && !e.path.ends_with("/..")));
    }
    check(offset + kHeaderSize == size);
    check(std::all_of(data + offset, data + size, [](std::uint8_t b) { return b == 0; }));
    return 0;
}
