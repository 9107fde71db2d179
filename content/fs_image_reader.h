// Reads a file-system image back: its entries in image order, or the first reason why the
// bytes are not a well-formed image. Nothing is trusted: every size is checked against
// the bytes that are there, and every gzip member is inflated and checked against its own
// CRC and size.
#pragma once

#include "fs_entry_header.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zelk::fsimage {

struct ImageEntry {
    std::string path; // as stored, ".gz!" included
    EntryType type = kFile;
    std::uint64_t headerOffset = 0;
    std::uint32_t storedSize = 0;
    // For a file stored as a gzip member: the size of the file it holds.
    std::optional<std::uint32_t> originalSize;
};

struct ImageReading {
    std::vector<ImageEntry> entries;
    // Empty when the image is well-formed; otherwise what is wrong, and where.
    std::string error;
    bool ok() const { return error.empty(); }
};

// Well-formed means: the magic; a first entry "/" of type folder; every entry with a
// zero-terminated absolute path of at most 64 bytes, zeros after it in the name field,
// type 1 (file) or 2 (folder), a folder's size 0, no empty, "." or ".." part in its path,
// a path no earlier entry has (so one root, and no folder and file of one path), a parent
// folder listed before it, and
// data that lies within the image; gzip members ("...gz!") that inflate to exactly their
// stated size and CRC; and the 70-byte all-zero terminator as the image's last bytes.
ImageReading readImage(std::span<const std::uint8_t> bytes);

// The size of the data held by one gzip member as the image stores it, after inflating the
// whole member and checking its CRC-32 and size fields; nothing when it is not such a member.
std::optional<std::uint32_t> gzipMemberContentSize(std::span<const std::uint8_t> member);

} // namespace zelk::fsimage
