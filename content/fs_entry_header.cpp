/*
 * Encodes the fixed 70-byte entry headers of the file-system image, patches their size field
 * later, and joins image paths with forward slashes.
 */
#include "fs_entry_header.h"

#include <cstring>

namespace zelk::fsimage {

namespace {
void putLE32(std::uint8_t* p, std::uint32_t v) {
    // Least significant byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
} // namespace

EntryHeader encodeHeader(const std::string& path, std::uint64_t size, EntryType type) {
    EntryHeader header{};
    // The header starts all zero, so at most 64 path bytes leave the name field zero-padded with
    // at least one terminating zero; longer paths are cut at 64 bytes.
    std::memcpy(header.data(), path.data(), std::min(path.size(), kMaxPathBytes));
    putLE32(header.data() + kSizeOffset, static_cast<std::uint32_t>(size));
    header[kTypeOffset] = type;
    return header;
}

void patchSize(MemoryStream& image, std::size_t headerOffset, std::uint64_t size) {
    // headerOffset must point at a header already written into the image's bytes; only its four
    // size bytes change.
    putLE32(image.bytes().data() + headerOffset + kSizeOffset, static_cast<std::uint32_t>(size));
}

std::string childPath(const std::string& folderPath, const std::string& name) {
    // "/" and "a" give "/a"; "/a" and "b" give "/a/b".
    if (!folderPath.empty() && folderPath.back() == '/')
        return folderPath + name;
    return folderPath + "/" + name;
}

} // namespace zelk::fsimage
