/*
 * Lists one folder with std::filesystem without throwing, sorting each item into folder, folder
 * link, file or special and recording file sizes, then orders the items byte by byte by name. Any
 * error while iterating discards the items gathered so far and reports the system's reason
 * instead.
 */
#include "folder_listing.h"

#include "utf8_path.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace zelk {

namespace {

namespace fs = std::filesystem;

// viaLink only matters for folders; a link to a FIFO or device is still Special, and a broken
// link, whose type is not_found, falls to File.
FolderItem::Kind kindOf(fs::file_type type, bool viaLink) {
    switch (type) {
    case fs::file_type::directory:
        return viaLink ? FolderItem::Kind::FolderLink : FolderItem::Kind::Folder;
    case fs::file_type::fifo:
    case fs::file_type::socket:
    case fs::file_type::block:
    case fs::file_type::character:
        return FolderItem::Kind::Special;
    default:
        // Regular files, and whatever could not be examined: opening it tells why.
        return FolderItem::Kind::File;
    }
}

bool byteWiseLess(const FolderItem& a, const FolderItem& b) {
    const std::size_t common = std::min(a.name.size(), b.name.size());
    const int order = std::memcmp(a.name.data(), b.name.data(), common);
    // memcmp compares bytes as unsigned, and a shorter name that is a prefix sorts first: "B"
    // (0x42) comes before "a" (0x61), and "ab" before "abc".
    return order != 0 ? order < 0 : a.name.size() < b.name.size();
}

} // namespace

FolderListing listFolder(const fs::path& folder) {
    FolderListing listing;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    const fs::directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        FolderItem item;
        item.path = it->path();
        item.name = utf8Of(item.path.filename());
        std::error_code statusEc;
        // The item's own status, not following a link, decides isLink; a link, or an item whose
        // own status failed, is examined again through what it leads to.
        const fs::file_status own = it->symlink_status(statusEc);
        const bool isLink = !statusEc && fs::is_symlink(own);
        fs::file_type type = own.type();
        if (isLink || statusEc)
            type = fs::status(item.path, statusEc).type();
        item.kind = kindOf(type, isLink);
        item.isLink = isLink;
        if (item.kind == FolderItem::Kind::File) {
            std::error_code sizeEc;
            const std::uintmax_t size = fs::file_size(item.path, sizeEc);
            // An unreadable size is recorded as 0 rather than failing the listing.
            item.size = sizeEc ? 0 : static_cast<std::uint64_t>(size);
        }
        listing.items.push_back(std::move(item));
    }
    // An error part way through empties the items and leaves ok false, so no partial listing is
    // ever returned.
    if (ec) {
        listing.reason = ec.message();
        listing.items.clear();
        return listing;
    }
    std::sort(listing.items.begin(), listing.items.end(), byteWiseLess);
    listing.ok = true;
    return listing;
}

} // namespace zelk
