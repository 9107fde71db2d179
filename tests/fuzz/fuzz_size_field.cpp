// The options of the file-system window: the size field read as a signed 32-bit decimal
// number (anything else is 0) and the typed extensions trimmed into the extension list.
#include "fs_options.h"

#include <cstdint>
#include <string>

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// An optional sign, then one or more digits, and a value within the signed 32-bit range.
std::int32_t thresholdOf(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return 0;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return 0;
    return static_cast<std::int32_t>(value);
}

bool blank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte holds the boxes; the rest is split into the two typed fields.
    const std::uint8_t boxes = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = rest.find('\x01');
    zelk::FsOptionsWindowState state;
    state.gzip = boxes & 1;
    state.js = boxes & 2;
    state.css = boxes & 4;
    state.useSize = boxes & 8;
    state.minify = boxes & 16;
    state.sizeText = rest.substr(0, cut);
    state.otherExts = cut == std::string::npos ? "" : rest.substr(cut + 1);

    const zelk::FsUploadOptions options = zelk::assembleOptions(state);
    check(options.reduceHtml == state.minify);
    if (!state.gzip) {
        check(options.extensionList.empty() && options.sizeThreshold == 0);
        return 0;
    }
    check(options.sizeThreshold == (state.useSize ? thresholdOf(state.sizeText) : 0));

    std::string prefix = state.js ? ".js" : "";
    if (state.css)
        prefix += prefix.empty() ? ".css" : ";.css";
    prefix += ';';
    const std::string& list = options.extensionList;
    check(list.compare(0, prefix.size(), prefix) == 0);
    const std::string typed = list.substr(prefix.size());
    check(typed.empty() || (!blank(typed.front()) && !blank(typed.back())));
    // The typed text keeps its inner part, and only blanks were dropped around it.
    const std::size_t at = typed.empty() ? state.otherExts.size() : state.otherExts.find(typed);
    check(at != std::string::npos);
    for (std::size_t i = 0; i < state.otherExts.size(); ++i)
        if (i < at || i >= at + typed.size())
            check(blank(state.otherExts[i]));
    return 0;
}
