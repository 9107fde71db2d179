// How the image builder stores one file: unchanged, as reduced HTML, or as a gzip member.
#pragma once

#include "fs_options.h"

#include <cstdint>
#include <string>

namespace zelk::fsimage {

enum class Storage { Unchanged, ReducedHtml, Compressed };

// From the name's last "." to its end, A-Z lowered; empty when there is no "." or the only
// one starts the name (".htaccess").
std::string extensionOf(const std::string& name);

// HTML reduction first (".html", ".htm" with the flag set; never compressed), then
// compression: an extension found anywhere in the list text, case-sensitive, and a size at
// least the threshold.
Storage chooseStorage(const std::string& name, std::uint64_t size, const FsUploadOptions& options);

} // namespace zelk::fsimage
