/*
 * Builds a folder's file-system image in memory and records what went into it. packFolder writes
 * the magic into a MemoryStream and lets FsImageBuilder walk the folder into that same stream. Two
 * observers copy each stored file and each skipped link into the PackedImage as the build reports
 * them, and each link is tagged with the number of files stored before it.
 * packFolderShowingProgress runs the same build with one progress row on the error stream.
 */
#include "image_packing.h"

#include "fs_entry_header.h"
#include "progress_board.h"

namespace zelk::cli {

std::optional<PackedImage> packFolder(const std::string& folder, const FsUploadOptions& options,
                                      ProgressSink& progress, std::string& failure,
                                      Language language) {
    PackedImage packed;
    MemoryStream image;
    image.write(fsimage::kMagic.data(), fsimage::kMagic.size());
    FsImageBuilder builder(folder, options, progress, language);
    // The observers capture packed by reference, so they fill it while build runs; packed is
    // declared before builder and outlives it.
    builder.setFileObserver([&](const StoredFile& file) { packed.files.push_back(file); });
    builder.setSkippedLinkObserver([&](const SkippedLink& link) {
        // files.size() at this moment is the number of files already stored, which places the link
        // among the files.
        packed.skippedLinks.push_back({link, packed.files.size()});
    });
    // On failure the partly filled packed is dropped, and only the builder's error text reaches
    // the caller.
    if (const std::optional<std::string> error = builder.build(image)) {
        failure = *error;
        return std::nullopt;
    }
    packed.bytes = std::move(image.bytes());
    return packed;
}

std::optional<PackedImage> packFolderShowingProgress(const std::string& folder,
                                                     const FsUploadOptions& options,
                                                     Console& console, std::string& failure) {
    ProgressBoard board(console.err, console.progressOnTerminal, console.terminalColumns, {folder});
    board.row(0).SetMessage(text(TextId::PreparingFiles, console.language));
    return packFolder(folder, options, board.row(0), failure, console.language);
}

std::string storageName(fsimage::Storage storage) {
    switch (storage) {
    case fsimage::Storage::Unchanged:
        return "unchanged";
    case fsimage::Storage::ReducedHtml:
        return "reduced";
    case fsimage::Storage::Compressed:
        return "gzip";
    }
    // This is reached only for a value outside the three named enumerators.
    return "unknown";
}

std::string skippedLinkHow(const SkippedLink& link) {
    if (link.loop)
        return "skipped (loop)";
    std::string how = "skipped (link to ";
    how += link.targetPath;
    how += ")";
    return how;
}

} // namespace zelk::cli
