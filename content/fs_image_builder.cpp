/*
 * Packs a local folder tree into an in-memory file-system image. build resolves the base folder
 * and starts walkFolder, which writes a folder header and then goes through its sorted listing;
 * storeFile writes each file's header followed by its bytes, stored unchanged, HTML-reduced or
 * gzip-compressed, and patches the size once the data is in. The first failure stops the walk: its
 * text is kept in failure_ and returned by build. imagePaths_ catches duplicate image paths,
 * fitsUploadLimit keeps room for the terminator, and links are followed only when their canonical
 * targets stay inside the base folder.
 */
#include "fs_image_builder.h"

#include "block_upload.h"
#include "fs_entry_header.h"
#include "fs_storage_rule.h"
#include "gzip_member.h"
#include "html_reducer.h"
#include "source_file.h"
#include "user_texts.h"
#include "utf8_path.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace zelk {

namespace fs = std::filesystem;
using namespace fsimage;

namespace {

std::string openFailedText(const fs::path& path, const std::string& reason, Language language) {
    return text(TextId::FileOpenFailed, language, {utf8Of(path), reason});
}

std::string readFailedText(const fs::path& path, const std::string& reason, Language language) {
    return text(TextId::FileReadFailedBecause, language, {utf8Of(path), reason});
}

std::string folderFailedText(const fs::path& path, const std::string& reason, Language language) {
    return text(TextId::FolderReadFailed, language, {utf8Of(path), reason});
}

std::string pathTooLongText(const std::string& imagePath, Language language) {
    return text(TextId::PathTooLong, language, {std::to_string(kMaxPathBytes), imagePath});
}

std::string linkOutsideText(const fs::path& link, const fs::path& target, Language language) {
    return text(TextId::LinkOutsideFolder, language, {utf8Of(link), utf8Of(target)});
}

std::string tooLargeImageText(const fs::path& path, Language language) {
    return text(TextId::ImageTooLarge, language, {std::to_string(kMaxUploadSize), utf8Of(path)});
}

// The largest file one entry's 32-bit size and one deflate call can take.
constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFFu;

// Two items that give one image path: a file "a.js" stored as "/a.js.gz!" beside a file
// "a.js.gz!", or beside a folder of that name. The device could not tell them apart.
std::string pathTakenText(const std::string& imagePath, const fs::path& path, Language language) {
    return text(TextId::PathTaken, language, {imagePath, utf8Of(path)});
}

// a is b or lies below it; both are canonical.
bool isWithin(const fs::path& a, const fs::path& b) {
    // Paths are compared component by component, so "/w/site/img" lies within "/w/site" but
    // "/w/sitex" does not.
    auto [bIt, aIt] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return bIt == b.end();
}

} // namespace

FsImageBuilder::FsImageBuilder(const std::string& baseFolder, FsUploadOptions options,
                               ProgressSink& progress, Language language)
    : base_(pathFromUtf8(baseFolder)), options_(std::move(options)), progress_(progress),
      language_(language) {}

std::optional<std::string> FsImageBuilder::build(MemoryStream& image) {
    image_ = &image;
    // Cleared on each build so that a builder used again starts with no failure and no paths
    // taken.
    failure_.clear();
    imagePaths_.clear();
    try {
        std::error_code ec;
        // Link targets are canonical, so the base must be too for isWithin to compare them.
        realBase_ = fs::canonical(base_, ec);
        if (ec)
            return folderFailedText(base_, ec.message(), language_);
        // The entries are appended after whatever the image already holds.
        image.seek(image.size());
        if (!walkFolder("/", base_, realBase_))
            return failure_;
        // An all-zero header is the terminator, type 0 with an empty name; the image is then
        // rewound so it is read from its first byte.
        const EntryHeader terminator{};
        image.write(terminator.data(), terminator.size());
        image.seek(0);
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return text(TextId::ImageOutOfMemory, language_);
    } catch (const std::length_error&) {
        return text(TextId::ImageOutOfMemory, language_);
    }
}

bool FsImageBuilder::fail(std::string text) {
    failure_ = std::move(text);
    return false;
}

bool FsImageBuilder::fitsUploadLimit(std::uint64_t extra) const {
    // The terminator still has to follow.
    return image_->size() + extra + kHeaderSize <= kMaxUploadSize;
}

std::optional<fs::path> FsImageBuilder::targetInside(const FolderItem& item) {
    // The whole chain of links, ".." included, resolved against the real folders.
    std::error_code ec;
    // canonical also fails for a link that leads nowhere, which is then reported as a folder or
    // file that cannot be opened.
    fs::path target = fs::canonical(item.path, ec);
    if (ec) {
        fail(item.kind == FolderItem::Kind::FolderLink
                 ? folderFailedText(item.path, ec.message(), language_)
                 : openFailedText(item.path, ec.message(), language_));
        return std::nullopt;
    }
    // A web folder must not carry the workstation's own files onto a board that serves
    // them.
    if (!isWithin(target, realBase_)) {
        fail(linkOutsideText(item.path, target, language_));
        return std::nullopt;
    }
    return target;
}

void FsImageBuilder::skipFolderLink(const std::string& imagePath, const fs::path& target,
                                    const fs::path& realFolder) {
    if (!skippedLinkObserver_)
        return;
    std::string targetPath = "/";
    // The target's path relative to the real base becomes an image path: "img/a" gives "/img/a",
    // and the base itself, relative ".", gives "/".
    for (const fs::path& name : target.lexically_relative(realBase_)) {
        if (name == ".")
            continue;
        targetPath = childPath(targetPath, utf8Of(name));
    }
    // The third value tells whether the link's own folder lies inside its target, that is whether
    // the link leads to a folder that holds it.
    skippedLinkObserver_({imagePath, targetPath, isWithin(realFolder, target)});
}

bool FsImageBuilder::walkFolder(const std::string& imagePath, const fs::path& localFolder,
                                const fs::path& realFolder) {
    // All three checks come before the header is written, so a failed folder adds no bytes.
    if (!fitsNameField(imagePath))
        return fail(pathTooLongText(imagePath, language_));
    if (!fitsUploadLimit(kHeaderSize))
        return fail(tooLargeImageText(localFolder, language_));
    // The root "/" is inserted first, and every later folder or file name shares this one set.
    if (!imagePaths_.insert(imagePath).second)
        return fail(pathTakenText(imagePath, localFolder, language_));
    const EntryHeader header = encodeHeader(imagePath, 0, kFolder);
    image_->write(header.data(), header.size());

    const FolderListing listing = listFolder(localFolder);
    if (!listing.ok)
        return fail(folderFailedText(localFolder, listing.reason, language_));
    for (const FolderItem& item : listing.items) {
        // One progress step per listed item, links that are skipped included.
        progress_.StepPosition();
        const std::string path = childPath(imagePath, item.name);
        fs::path source = item.path;
        if (item.isLink) {
            const std::optional<fs::path> target = targetInside(item);
            if (!target)
                return false;
            source = *target;
        }
        switch (item.kind) {
        case FolderItem::Kind::Folder:
            // A real folder is entered through its local path, and realFolder grows by its name,
            // so realFolder stays the canonical form of localFolder.
            if (!walkFolder(path, item.path, realFolder / item.path.filename()))
                return false;
            break;
        case FolderItem::Kind::FolderLink:
            // Its folder is packed under its own path, or holds the link: never again.
            skipFolderLink(path, source, realFolder);
            break;
        case FolderItem::Kind::Special:
            return fail(
                readFailedText(item.path, text(TextId::NotRegularFile, language_), language_));
        case FolderItem::Kind::File:
            if (!storeFile(path, item, source))
                return false;
            break;
        }
    }
    return true;
}

bool FsImageBuilder::storeFile(const std::string& imagePath, const FolderItem& item,
                               const fs::path& source) {
    // The storage is chosen from the listed name and size; a size the listing could not read
    // arrives as 0.
    const Storage storage = chooseStorage(item.name, item.size, options_);
    const std::string name = storage == Storage::Compressed ? imagePath + kGzipSuffix : imagePath;
    if (!fitsNameField(name))
        return fail(pathTooLongText(name, language_));
    // The name with the gzip suffix goes into the same set as plain files and folders, which is
    // what catches "/a.js.gz!" twice.
    if (!imagePaths_.insert(name).second)
        return fail(pathTakenText(name, item.path, language_));

    // A link's checked target is read, not the link again: it may have been changed.
    SourceFile file(source, language_);
    if (!file.isOpen())
        return fail(openFailedText(item.path, file.reason(), language_));
    // The size comes from the opened file, not the listing, which may be out of date.
    const std::uint64_t size = file.size();
    // Stored unchanged the file's size is known to the byte; reduced or compressed it can
    // only shrink or grow a little, which the check after storing catches.
    const std::uint64_t known = storage == Storage::Unchanged ? size : 0;
    if (!fitsUploadLimit(kHeaderSize + known) || size > kMaxFileBytes)
        return fail(tooLargeImageText(item.path, language_));

    MemoryStream& image = *image_;
    const std::size_t headerOffset = static_cast<std::size_t>(image.size());
    const EntryHeader header = encodeHeader(name, 0, kFile);
    image.write(header.data(), header.size());
    const std::size_t dataOffset = headerOffset + kHeaderSize;
    const auto n = static_cast<std::size_t>(size);

    if (storage == Storage::Unchanged) {
        // Unchanged data is read straight into the grown image with no copy; the position is then
        // moved past it so the next header follows it.
        image.resize(dataOffset + n);
        if (!file.readExactly(image.bytes().data() + dataOffset, n))
            return fail(readFailedText(item.path, file.reason(), language_));
        image.seek(dataOffset + n);
    } else {
        // The file's own copy: the reducer and the compressor read it whole.
        std::vector<std::uint8_t> content(n);
        if (!file.readExactly(content.data(), n))
            return fail(readFailedText(item.path, file.reason(), language_));
        if (storage == Storage::ReducedHtml) {
            // Both the reducer and the compressor append to the image at its current position.
            html::Reducer().feed(content, image);
        } else if (!gzip::appendMember(content, image, gzip::kBestLevelIndex)) {
            return fail(text(TextId::CompressionFailed, language_, {utf8Of(item.path)}));
        }
    }
    // The size field gets the number of bytes actually appended, which differs from the source
    // size when reduced or compressed.
    patchSize(image, headerOffset, image.size() - dataOffset);
    // Reduced or compressed output is only known after storing, so the limit is checked again
    // here.
    if (!fitsUploadLimit(0))
        return fail(tooLargeImageText(item.path, language_));
    // The observer gets both the source file's size and the stored size.
    if (fileObserver_)
        fileObserver_({name, size, image.size() - dataOffset, storage});
    return true;
}

} // namespace zelk
