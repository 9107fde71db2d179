// What the file-system options window holds, and the options the image builder takes
// from it.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// The states of the options window's controls (its defaults).
struct FsOptionsWindowState {
    bool gzip = true;             // cbGzip
    bool js = true;               // cbJs
    bool css = true;              // cbCSS
    std::string otherExts;        // edExts
    bool useSize = true;          // cbUseSize
    std::string sizeText = "512"; // edSize
    bool minify = true;           // cbMinify
};

// The options that steer the image build.
struct FsUploadOptions {
    std::string extensionList;      // extensions to compress, joined with ";"
    std::int32_t sizeThreshold = 0; // smallest file size that is compressed
    bool reduceHtml = false;        // reduce .html and .htm files
};

// Reads the window's states into build options, after the window closed with OK.
FsUploadOptions assembleOptions(const FsOptionsWindowState& state);

} // namespace zelk
