/*
 * Turns the options window's control states into build options. The gzip box gates both the
 * extension list and the size threshold, while HTML reduction is set on its own.
 */
#include "fs_options.h"

#include <charconv>

namespace zelk {

namespace {

// Whole text as a signed 32-bit decimal number, or 0.
std::int32_t thresholdOf(const std::string& text) {
    // from_chars takes no leading "+", so one is skipped. The second test then refuses "+-5",
    // which from_chars would read as -5, while plain "-5" stays -5. Out-of-range text gives 0.
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last)
        return 0;
    if (first != text.data() && (*first == '-' || *first == '+'))
        return 0;
    return value;
}

// Drops leading and trailing bytes of code 0 to 32; inner ones stay.
std::string trimmed(const std::string& text) {
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

FsUploadOptions assembleOptions(const FsOptionsWindowState& state) {
    FsUploadOptions options;
    if (state.gzip) {
        if (state.useSize)
            options.sizeThreshold = thresholdOf(state.sizeText);
        if (state.js)
            options.extensionList = ".js";
        if (state.css) {
            if (!options.extensionList.empty())
                options.extensionList += ';';
            options.extensionList += ".css";
        }
        // The separator is added even with no other extensions: js and css with " .svg " give
        // ".js;.css;.svg", and neither box with empty text gives ";".
        options.extensionList += ';';
        options.extensionList += trimmed(state.otherExts);
    }
    options.reduceHtml = state.minify;
    return options;
}

} // namespace zelk
