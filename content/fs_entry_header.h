// The layout of the file-system image: the magic, the 70-byte entry header, the
// terminator, and the image paths of folders and files.
#pragma once

#include "upload_stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk::fsimage {

inline constexpr std::array<std::uint8_t, 2> kMagic = {0x3A, 0x26}; // ":&"

inline constexpr std::size_t kHeaderSize = 70;
inline constexpr std::size_t kNameField = 65; // path bytes and their terminating zero
inline constexpr std::size_t kMaxPathBytes = kNameField - 1;
inline constexpr std::size_t kSizeOffset = 65;
inline constexpr std::size_t kTypeOffset = 69;

enum EntryType : std::uint8_t { kTerminator = 0, kFile = 1, kFolder = 2 };

// Appended to the name of a file stored as a gzip member.
inline constexpr const char* kGzipSuffix = ".gz!";

using EntryHeader = std::array<std::uint8_t, kHeaderSize>;

// Whether an image path fits the name field.
inline bool fitsNameField(const std::string& path) {
    return path.size() <= kMaxPathBytes;
}

// The header bytes; path must fit the name field. Size is stored as its low 32 bits.
EntryHeader encodeHeader(const std::string& path, std::uint64_t size, EntryType type);

// Fills in the size of a header already in the image at headerOffset.
void patchSize(MemoryStream& image, std::size_t headerOffset, std::uint64_t size);

// The path of an item inside the folder with image path folderPath ("/" or "/a/b").
std::string childPath(const std::string& folderPath, const std::string& name);

} // namespace zelk::fsimage
