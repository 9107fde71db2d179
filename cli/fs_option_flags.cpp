/*
 * Maps the file-system flags onto the options window's controls and then onto build options.
 * fsWindowState first refuses contradictory or ineffective flag sets, then sets each control from
 * its flag. fsUploadOptions passes that state to assembleOptions, so the command line and the
 * window produce the same options.
 */
#include "fs_option_flags.h"

#include "usage_error.h"

#include <charconv>
#include <cstdint>

namespace zelk::cli {

const char* const kFsOptionsHelp =
    R"TEXT(File-system options (those of the window's options dialog; by default .js and .css
files of 512 bytes and more are gzip-compressed and .html/.htm files reduced):
  --no-gzip        compress nothing ("Использовать gzip-сжатие" unticked)
  --no-js          do not compress .js files
  --no-css         do not compress .css files
  --ext LIST       further extensions to compress, with leading dots, separated by ;
                   (".svg;.json", the dialog's "другие" field)
  --min-size N     compress files of N bytes and more (default 512)
  --no-min-size    compress listed files of any size ("Размер более" unticked)
  --no-minify      do not reduce HTML files ("Уменьшать HTML" unticked)
)TEXT";

std::vector<OptionDefinition> fsOptionDefinitions() {
    // --ext and --min-size are the two flags that take a value (the true); the rest are switches.
    return {{"--no-gzip"},        {"--no-js"},       {"--no-css"},   {"--ext", true},
            {"--min-size", true}, {"--no-min-size"}, {"--no-minify"}};
}

namespace {

// The dialog's size field takes digits only; so does this flag, up to the signed 32-bit
// limit the size threshold has.
std::string checkedSize(const std::string& text) {
    // The digits-only test rules out signs and spaces that from_chars would otherwise read or stop
    // at; from_chars then catches overflow. For example "2147483647" passes and "2147483648" fails
    // as out of range. The text is returned as given, so "0007" passes unchanged.
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const bool digitsOnly =
        !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (!digitsOnly || ec != std::errc() || ptr != end)
        throw UsageError(TextId::NotByteCount, {text});
    return text;
}

} // namespace

FsOptionsWindowState fsWindowState(const ParsedArguments& args) {
    FsOptionsWindowState state;
    // Checked first, so giving both flags is always reported as this contradiction, even when
    // --no-gzip is also given.
    if (args.has("--min-size") && args.has("--no-min-size"))
        throw UsageError(TextId::MinSizeContradiction, {});
    if (args.has("--no-gzip")) {
        // With gzip off these flags would have no effect, so the first one found is named in the
        // error instead of being ignored.
        for (const char* flag : {"--no-js", "--no-css", "--ext", "--min-size", "--no-min-size"})
            if (args.has(flag))
                throw UsageError(TextId::NoEffectWithoutGzip, {flag});
        state.gzip = false;
    }
    state.js = !args.has("--no-js");
    state.css = !args.has("--no-css");
    if (const auto ext = args.value("--ext"))
        state.otherExts = *ext;
    if (const auto size = args.value("--min-size"))
        state.sizeText = checkedSize(*size);
    // Without --no-min-size the size threshold stays on, with the window's default size unless
    // --min-size set a text.
    state.useSize = !args.has("--no-min-size");
    state.minify = !args.has("--no-minify");
    return state;
}

FsUploadOptions fsUploadOptions(const ParsedArguments& args) {
    return assembleOptions(fsWindowState(args));
}

} // namespace zelk::cli
