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
#include <set>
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

// A link in the folder that was left out: it leads to a folder already in the image.
struct SkippedLink {
    std::string imagePath;  // where the link stands
    std::string targetPath; // the image path of the folder it leads to
    bool loop = false;      // that folder holds the link: following it would never end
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
    // sent. A file that cannot be read, a FIFO or device, a link whose real target lies
    // outside the folder, a failed gzip member, a path over 64 bytes, two items that give one
    // image path and an image over the upload limit all stop the build. A link to a file
    // inside the folder stores that file under the link's name; a link to a folder inside it
    // is left out (that folder is in the image under its own path, or holds the link).
    std::optional<std::string> build(MemoryStream& image);

    // Told of every file stored, in image order (the command-line tool lists them).
    void setFileObserver(std::function<void(const StoredFile&)> observer) {
        fileObserver_ = std::move(observer);
    }

    // Told of every link left out, in image order.
    void setSkippedLinkObserver(std::function<void(const SkippedLink&)> observer) {
        skippedLinkObserver_ = std::move(observer);
    }

  private:
    bool walkFolder(const std::string& imagePath, const std::filesystem::path& localFolder,
                    const std::filesystem::path& realFolder);
    // source: where the file's bytes are read, the real target of a link.
    bool storeFile(const std::string& imagePath, const FolderItem& item,
                   const std::filesystem::path& source);
    // The real target of a link, when it lies inside the chosen folder; otherwise the build
    // fails with a text naming the link.
    std::optional<std::filesystem::path> targetInside(const FolderItem& item);
    void skipFolderLink(const std::string& imagePath, const std::filesystem::path& target,
                        const std::filesystem::path& realFolder);
    bool fitsUploadLimit(std::uint64_t extra) const;
    bool fail(std::string text);

    std::filesystem::path base_;
    std::filesystem::path realBase_;
    FsUploadOptions options_;
    ProgressSink& progress_;
    Language language_;
    MemoryStream* image_ = nullptr;
    std::string failure_;
    // Every entry name written so far: no path may appear twice in one image.
    std::set<std::string> imagePaths_;
    std::function<void(const StoredFile&)> fileObserver_;
    std::function<void(const SkippedLink&)> skippedLinkObserver_;
};

} // namespace zelk
