// The items directly inside one folder, hidden ones included, in byte-wise ascending
// order of their UTF-8 names, so that the same folder gives the same image on every
// machine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zelk {

struct FolderItem {
    enum class Kind {
        Folder,
        FolderLink, // a link that leads to a folder
        File,       // a regular file, a link to one, or a link that leads nowhere
        Special,    // FIFO, socket, device: nothing to pack
    };
    std::string name; // UTF-8 bytes
    std::filesystem::path path;
    Kind kind = Kind::File;
    bool isLink = false;    // the item itself is a symbolic link, whatever it leads to
    std::uint64_t size = 0; // of a file, as the listing reports it
};

struct FolderListing {
    bool ok = false;
    std::string reason; // why the folder could not be listed
    std::vector<FolderItem> items;
};

FolderListing listFolder(const std::filesystem::path& folder);

} // namespace zelk
