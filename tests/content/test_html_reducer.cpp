/*
 * Tests the HTML reducer, which drops CR, LF and backspace bytes and folds runs of spaces into one
 * space, even across dropped bytes. Tabs, UTF-8 and markup pass unchanged, and <pre> gets no
 * special treatment. The state carries across feed calls, and reduce reads from the source's
 * current position and leaves the destination at 0.
 */
#include "html_reducer.h"

#include <gtest/gtest.h>

namespace {

using zelk::MemoryStream;

struct ReduceCase {
    const char* name;
    std::string input;
    std::string expected;
};
void PrintTo(const ReduceCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs reduce on a whole string. It checks that the call succeeds and that the destination is
// rewound.
std::string reduced(const std::string& input) {
    MemoryStream source(std::vector<std::uint8_t>(input.begin(), input.end()));
    MemoryStream destination;
    EXPECT_TRUE(zelk::html::reduce(source, destination));
    EXPECT_EQ(0u, destination.position());
    return std::string(destination.bytes().begin(), destination.bytes().end());
}

class HtmlReducer : public ::testing::TestWithParam<ReduceCase> {};

TEST_P(HtmlReducer, ReducesByteByByte) {
    EXPECT_EQ(GetParam().expected, reduced(GetParam().input));
}

// A tab ends a space run, so "a \t b" keeps both spaces. A line break or a backspace does not, so
// "one \n  two" and "a \b b" each keep a single space.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlReducer,
    ::testing::Values(ReduceCase{"crlf_joins_words", "one\r\ntwo", "onetwo"},
                      ReduceCase{"space_run_across_line_break", "one \n  two", "one two"},
                      ReduceCase{"two_tabs_stay", "a\t\tb", "a\t\tb"},
                      ReduceCase{"space_tab_space_stay", "a \t b", "a \t b"},
                      ReduceCase{"leading_space_written", " <p>", " <p>"},
                      ReduceCase{"only_line_breaks_give_nothing", "\r\n\n\r\r\n", ""},
                      ReduceCase{"backspace_dropped_tab_kept", "a\bb\tc", "ab\tc"},
                      ReduceCase{"long_space_run", "a     b  c", "a b c"},
                      ReduceCase{"backspace_keeps_space_run", "a \b b", "a b"},
                      ReduceCase{"utf8_passes", "\xD0\x9F\xD1\x80\xD0\xB8 \r\n \xD0\xB2",
                                 "\xD0\x9F\xD1\x80\xD0\xB8 \xD0\xB2"},
                      ReduceCase{"pre_is_not_special", "<pre>a\n  b</pre>", "<pre>a b</pre>"},
                      ReduceCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A space run left open at the end of one feed continues into the next one: "a " then " \nb" gives
// "a b", not "a  b".
TEST(HtmlReducerState, SpaceRunSpansPiecesOfOneFile) {
    MemoryStream destination;
    zelk::html::Reducer reducer;
    const std::string first = "a ";
    const std::string second = " \nb";
    reducer.feed(std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()),
                 destination);
    reducer.feed(std::span(reinterpret_cast<const std::uint8_t*>(second.data()), second.size()),
                 destination);
    EXPECT_EQ("a b", std::string(destination.bytes().begin(), destination.bytes().end()));
}

// Seeking to 5 skips "skip\n", so only the text from that position on is reduced.
TEST(HtmlReducerState, ReadsFromTheSourcePositionAndEndsAtByteZero) {
    const std::string text = "skip\nkeep  this";
    MemoryStream source(std::vector<std::uint8_t>(text.begin(), text.end()));
    source.seek(5);
    MemoryStream destination;
    EXPECT_TRUE(zelk::html::reduce(source, destination));
    EXPECT_EQ("keep this", std::string(destination.bytes().begin(), destination.bytes().end()));
    EXPECT_EQ(0u, destination.position());
}

} // namespace
