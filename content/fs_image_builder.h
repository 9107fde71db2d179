// Builds the file-system image of a folder: the folder walk from "/" and the terminator,
// appended to an image that already holds the magic. The whole image stays in memory.
#pragma once

#include "folder_listing.h"
#include "fs_options.h"
#include "fs_storage_rule.h"
#include "sinks.h"
#include "upload_stream.h"
#include "user_texts.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

// One file as the image holds it, for a report of the build.
struct StoredFile {
    std::string imagePath;      // the entry's name, ".gz!" included
    std::uint64_t originalSize; // the file's size
    std::uint64_t storedSize;   // the entry's data size
    fsimage::Storage storage;
};

class FsImageBuilder {
  public:
    // baseFolder is UTF-8; progress gets one step per listed item; a failure is told in
    // language.
    FsImageBuilder(const std::string& baseFolder, FsUploadOptions options, ProgressSink& progress,
                   Language language = Language::Russian);

    // Appends the entries and the terminator at the end of the image and leaves the
    // position at 0. Returns nothing when the image is complete, otherwise the status text
    // that names the file or path and the reason; the image of a failed build must not be
    // sent. A file that cannot be read, a FIFO or device, a failed gzip member, a path over
    // 64 bytes and an image over the upload limit all stop the build.
    std::optional<std::string> build(MemoryStream& image);

    // Told of every file stored, in image order (the command-line tool lists them).
    void setFileObserver(std::function<void(const StoredFile&)> observer) {
        fileObserver_ = std::move(observer);
    }

  private:
    bool walkFolder(const std::string& imagePath, const std::filesystem::path& localFolder,
                    const std::filesystem::path& realFolder);
    bool storeFile(const std::string& imagePath, const FolderItem& item);
    // Whether a folder link may be followed: not when it leads into the walked tree, nor
    // to a folder that holds the one being walked (an endless descent).
    bool mayFollow(const std::filesystem::path& target,
                   const std::filesystem::path& realFolder) const;
    bool fitsUploadLimit(std::uint64_t extra) const;
    bool fail(std::string text);

    std::filesystem::path base_;
    std::filesystem::path realBase_;
    FsUploadOptions options_;
    ProgressSink& progress_;
    Language language_;
    MemoryStream* image_ = nullptr;
    std::string failure_;
    std::function<void(const StoredFile&)> fileObserver_;
};

} // namespace zelk
