// The file-system image of a folder, as the window's file-system upload builds it, with the
// list of what was stored for each file.
#pragma once

#include "console.h"
#include "fs_image_builder.h"
#include "sinks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk::cli {

struct PackedImage {
    std::vector<std::uint8_t> bytes;
    std::vector<StoredFile> files;
};

// Builds the image (magic, folder walk, terminator); nothing when the build failed, and
// then failure holds the builder's status text in language.
std::optional<PackedImage> packFolder(const std::string& folder, const FsUploadOptions& options,
                                      ProgressSink& progress, std::string& failure,
                                      Language language = Language::Russian);

// The same, with the preparation shown as one progress row on the console.
std::optional<PackedImage> packFolderShowingProgress(const std::string& folder,
                                                     const FsUploadOptions& options,
                                                     Console& console, std::string& failure);

// "unchanged", "reduced" or "gzip".
std::string storageName(fsimage::Storage storage);

} // namespace zelk::cli
