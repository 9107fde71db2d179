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

// A link the build left out, and where it stands among the stored files.
struct LeftOutLink {
    SkippedLink link;
    std::size_t filesBefore = 0; // how many stored files precede it in the image
};

struct PackedImage {
    std::vector<std::uint8_t> bytes;
    std::vector<StoredFile> files;
    std::vector<LeftOutLink> skippedLinks;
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
// "skipped (loop)", or "skipped (link to /css)" for a folder packed under its own path.
std::string skippedLinkHow(const SkippedLink& link);

} // namespace zelk::cli
