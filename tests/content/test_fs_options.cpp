/*
 * Checks how zelk::assembleOptions turns the state of the file-system options window into
 * FsUploadOptions, namely the extension list, the size threshold and the HTML-reduce flag. Each
 * case starts from a default window state and changes only a few of its fields.
 */
#include "fs_options.h"

#include <gtest/gtest.h>

namespace {

using zelk::FsOptionsWindowState;

// One named window state together with the three option values it must produce.
struct OptionsCase {
    const char* name;
    FsOptionsWindowState state;
    std::string extensions;
    std::int32_t threshold;
    bool reduce;
};
void PrintTo(const OptionsCase& c, std::ostream* os) {
    *os << c.name;
}

// Default-constructs a state and applies the lambda to it, so each case spells out only what
// differs from the defaults.
FsOptionsWindowState with(auto change) {
    FsOptionsWindowState s;
    change(s);
    return s;
}

class AssembleOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(AssembleOptions, FromTheWindowStates) {
    const OptionsCase& c = GetParam();
    const zelk::FsUploadOptions o = zelk::assembleOptions(c.state);
    EXPECT_EQ(c.extensions, o.extensionList);
    EXPECT_EQ(c.threshold, o.sizeThreshold);
    EXPECT_EQ(c.reduce, o.reduceHtml);
}

// The expected values show the rules. The defaults give ".js;.css;", 512 and reduce on. With both
// boxes off the list is just ";". Typed text is trimmed only at its ends and is appended after the
// boxes' part. Size text must fit in int32_t: 2147483647 is kept, 2147483648 gives 0, and "-5"
// gives -5. Non-numeric or empty text gives 0, and so does useSize off. With gzip off the list is
// empty and the threshold is 0 whatever else is set. Reduce stays true unless minify is off.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssembleOptions,
    ::testing::Values(
        OptionsCase{"defaults", {}, ".js;.css;", 512, true},
        OptionsCase{"boxes_off_empty_edit", with([](auto& s) { s.js = s.css = false; }), ";", 512,
                    true},
        OptionsCase{"css_only", with([](auto& s) { s.js = false; }), ".css;", 512, true},
        OptionsCase{"typed_list_trimmed_inner_spaces_stay",
                    with([](auto& s) { s.otherExts = " \t.json; .txt\r\n"; }),
                    ".js;.css;.json; .txt", 512, true},
        OptionsCase{"typed_with_boxes_off", with([](auto& s) {
                        s.js = s.css = false;
                        s.otherExts = ".json";
                    }),
                    ";.json", 512, true},
        OptionsCase{"use_size_off", with([](auto& s) { s.useSize = false; }), ".js;.css;", 0, true},
        OptionsCase{"size_not_a_number", with([](auto& s) { s.sizeText = "12a"; }), ".js;.css;", 0,
                    true},
        OptionsCase{"size_empty", with([](auto& s) { s.sizeText = ""; }), ".js;.css;", 0, true},
        OptionsCase{"size_too_big", with([](auto& s) { s.sizeText = "2147483648"; }), ".js;.css;",
                    0, true},
        OptionsCase{"size_largest", with([](auto& s) { s.sizeText = "2147483647"; }), ".js;.css;",
                    2147483647, true},
        OptionsCase{"size_negative", with([](auto& s) { s.sizeText = "-5"; }), ".js;.css;", -5,
                    true},
        OptionsCase{"gzip_off_ignores_the_rest", with([](auto& s) {
                        s.gzip = false;
                        s.otherExts = ".json";
                    }),
                    "", 0, true},
        OptionsCase{"minify_without_gzip", with([](auto& s) {
                        s.gzip = false;
                        s.minify = true;
                    }),
                    "", 0, true},
        OptionsCase{"minify_off", with([](auto& s) { s.minify = false; }), ".js;.css;", 512,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
