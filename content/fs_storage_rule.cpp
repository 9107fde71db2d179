/*
 * Decides how one file is stored from its lowered extension, its size and the build options.
 */
#include "fs_storage_rule.h"

namespace zelk::fsimage {

std::string extensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // dot == 0 gives names like ".htaccess" no extension, and "Page.HTML" gives ".html".
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string extension = name.substr(dot);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

Storage chooseStorage(const std::string& name, std::uint64_t size, const FsUploadOptions& options) {
    const std::string extension = extensionOf(name);
    if (options.reduceHtml && (extension == ".html" || extension == ".htm"))
        return Storage::ReducedHtml;
    // A negative threshold lets every listed file through, as the size is never negative.
    const bool bigEnough =
        options.sizeThreshold <= 0 || size >= static_cast<std::uint64_t>(options.sizeThreshold);
    // With threshold 512, a 511-byte file with a listed extension stays Unchanged and a 512-byte
    // one is Compressed. The list is searched as plain text.
    if (!extension.empty() && options.extensionList.find(extension) != std::string::npos &&
        bigEnough)
        return Storage::Compressed;
    return Storage::Unchanged;
}

} // namespace zelk::fsimage
