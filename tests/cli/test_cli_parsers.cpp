// The pieces of zelk that turn words into values and values into text, with tables.
#include "argument_parser.h"
#include "json.h"
#include "net_settings_change.h"
#include "pin_assignments.h"
#include "progress_board.h"
#include "protocol.h"
#include "seconds_option.h"
#include "text_table.h"
#include "usage_error.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace zelk::cli;

// As this test uses them, the definitions give --wait a value, let --broadcast take a value and
// repeat, leave --force a bare flag and let --output also be spelled -o. A value comes either as
// "--name=value" or as the next word, and repeated --broadcast values collect in order. Every word
// after "--" is an operand, even "--not-an-option" and a lone "-".
TEST(ArgumentParser, TakesEveryFormOfOptionAndKeepsOperandOrder) {
    const std::vector<OptionDefinition> definitions = {
        {"--wait", true}, {"--broadcast", true, true}, {"--force"}, {"--output", true, false, 'o'}};
    const auto parsed = parseArguments({"a", "--wait=2", "--broadcast", "x", "b", "--broadcast=y",
                                        "-o", "img", "--force", "--", "--not-an-option", "-"},
                                       definitions);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "--not-an-option", "-"}), parsed.operands());
    EXPECT_EQ("2", parsed.value("--wait"));
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), parsed.values("--broadcast"));
    EXPECT_EQ("img", parsed.value("--output"));
    EXPECT_TRUE(parsed.has("--force"));
    EXPECT_FALSE(parsed.has("--json"));
}

// Each list fails on its own: an unknown long option, --wait with nothing after it, a value glued
// to the bare flag --force, the same flag twice, a single-value option given twice, and an unknown
// short option.
TEST(ArgumentParser, RefusesWhatItDoesNotKnow) {
    const std::vector<OptionDefinition> definitions = {{"--wait", true}, {"--force"}};
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"},
                                                 {"--wait"},
                                                 {"--force=1"},
                                                 {"--force", "--force"},
                                                 {"--wait", "1", "--wait", "2"},
                                                 {"-x"}})
        EXPECT_THROW(parseArguments(args, definitions), UsageError) << args.front();
}

// The result is in milliseconds: "3" gives 3000 and "0.5" gives 500. "0.0001" rounds up to 1
// rather than down to 0, and 3600 seconds is the top. Zero, negatives, anything over an hour,
// exponent forms, nan, inf, a unit suffix and a leading space are all usage errors.
TEST(SecondsOption, AcceptsPositiveSecondsUpToAnHour) {
    EXPECT_EQ(3000u, secondsOption("--wait", "3"));
    EXPECT_EQ(500u, secondsOption("--wait", "0.5"));
    EXPECT_EQ(1u, secondsOption("--wait", "0.0001"));
    EXPECT_EQ(3600000u, secondsOption("--wait", "3600"));
    for (const char* bad : {"", "0", "-1", "3601", "1e3", "nan", "inf", "2s", " 2"})
        EXPECT_THROW(secondsOption("--wait", bad), UsageError) << bad;
}

TEST(Json, QuotesTextSoThatItStaysValidJson) {
    EXPECT_EQ("\"Котёл\"", jsonQuote("Котёл"));
    EXPECT_EQ("\"a\\\"b\\\\c\\u000a\\u0001\"", jsonQuote("a\"b\\c\n\x01"));
    // A device name is bytes as they stand: what is not UTF-8 becomes U+FFFD.
    EXPECT_EQ("\"x\xEF\xBF\xBDy\xEF\xBF\xBD\"", jsonQuote("x\xFFy\xD0"));
    // C0 never starts a valid UTF-8 sequence, so each of the two bytes becomes its own U+FFFD
    // rather than the pair decoding to a zero byte.
    EXPECT_EQ("\"\xEF\xBF\xBD\xEF\xBF\xBD\"", jsonQuote("\xC0\x80")); // overlong zero
}

// Keys come out in the order they were set ("b" before "a"), not sorted. The dump indents two
// spaces per level, prints a default Json as null and ends with a newline.
TEST(Json, KeepsTheOrderOfKeys) {
    const std::string dump =
        Json::object().set("b", 1).set("a", Json::array().push(true).push(Json())).dump();
    EXPECT_EQ("{\n  \"b\": 1,\n  \"a\": [\n    true,\n    null\n  ]\n}\n", dump);
}

// "Котёл" is five characters but ten bytes, so column A is five characters wide plus two spaces of
// gap. Empty trailing cells leave no spaces behind: the first row stops right after "1".
TEST(TextTable, AlignsByCharactersNotBytes) {
    TextTable table({"A", "B", "C"});
    table.addRow({"Котёл", "1", ""});
    table.addRow({"x", "22", "3"});
    EXPECT_EQ("A      B   C\nКотёл  1\nx      22  3\n", table.render());
}

TEST(ProgressBoard, LineNeverWrapsAndBarStaysFullPastItsMaximum) {
    // fitToColumns counts characters, so three columns keep "Кот" whole and never split a two-byte
    // letter.
    EXPECT_EQ("Кот", fitToColumns("Котёл", 3));
    std::ostringstream terminal;
    {
        // The board writes into the stream while it lives; its scope ends before the text is read.
        ProgressBoard board(terminal, true, 60, {"127.0.0.2"});
        // With a maximum of 1, the second step goes past it, as a last short block does, and the
        // bar must still read 100% instead of overflowing.
        board.row(0).SetMax(1);
        board.row(0).StepPosition();
        board.row(0).StepPosition(); // a last partial block
        board.row(0).showStatus("513 из 513, and a tail long enough to be cut off");
    }
    const std::string drawn = terminal.str();
    EXPECT_NE(std::string::npos, drawn.find("[########################] 100%")) << drawn;
    std::size_t start = 0;
    // Every redrawn line starts with the erase-line escape. The loop measures each line from just
    // after it up to the next newline, or to the end, and requires it to be narrower than 60
    // columns, so the long status is cut.
    while ((start = drawn.find("\x1b[2K", start)) != std::string::npos) {
        // The escape ESC [ 2 K is four bytes.
        start += 4;
        const std::string line = drawn.substr(start, drawn.find('\n', start) - start);
        EXPECT_LT(displayWidth(line), 60u) << line;
    }
}

// Without a terminal nothing reaches the stream, yet the row still keeps its last status.
TEST(ProgressBoard, DrawsNothingWhenNotOnATerminal) {
    std::ostringstream terminal;
    {
        ProgressBoard board(terminal, false, 80, {"a", "b"});
        board.row(1).SetMessage("Передача данных");
        board.row(1).showStatus("Соединение потеряно");
        EXPECT_EQ("Соединение потеряно", board.row(1).status());
    }
    EXPECT_EQ("", terminal.str());
}

// The number counts hundredths, shown always with two decimals: 105 reads 1.05 and 7 reads 0.07. 0
// shows as "---", and 65535, the largest 16-bit value, gives 655.35.
TEST(LibraryVersion, AsTheWindowShowsIt) {
    using zelk::proto::formatLibraryVersion;
    EXPECT_EQ("---", formatLibraryVersion(0));
    EXPECT_EQ("1.05", formatLibraryVersion(105));
    EXPECT_EQ("12.34", formatLibraryVersion(1234));
    EXPECT_EQ("655.35", formatLibraryVersion(65535));
    EXPECT_EQ("1.00", formatLibraryVersion(100));
    EXPECT_EQ("0.07", formatLibraryVersion(7));
}

// Filling every byte with 0x35 first shows which bytes the assignments touch: pins 4 to 11 are not
// named and must keep 0x35.
TEST(PinAssignments, WriteTheWindowsBytesAndNothingElse) {
    zelk::proto::StartupConfig config{};
    config.fill(0x35);
    applyPinAssignments(parsePinAssignments({"0=out:high", "1=in", "2=none", "3=none:high",
                                             "13=in:high", "12=out:low"}),
                        config);
    const zelk::proto::StartupConfig expected = {0x21, 0x10, 0x00, 0x01, 0x35, 0x35, 0x35,
                                                 0x35, 0x35, 0x35, 0x35, 0x35, 0x20, 0x11};
    EXPECT_EQ(expected, config);
    EXPECT_EQ("GPIO 10 (RX1)", pinCaption(10));
    EXPECT_EQ("GPIO 7", pinCaption(7));
}

// Pins run from 0 to 13, so 14 and -1 fail. A pin must be plain digits, mode and level are
// lowercase, at most one level is allowed, there are no spaces around "=", and the "=" may not be
// missing.
TEST(PinAssignments, RefuseWhatTheWindowCannotSet) {
    for (const char* bad : {"14=out", "-1=out", "01x=in", "=out", "1=", "1=OUT", "1=out:HIGH",
                            "1=out:high:low", "1 = out", "1"})
        EXPECT_THROW(parsePinAssignments({bad}), UsageError) << bad;
}

// Each starting byte is distinct (0xA0 plus its index), so a write to any offset not listed shows
// up as a difference. "name=" writes only the zero. A manual MAC writes flag byte 4 as 0 plus six
// bytes at 40, while "builtin" writes only the flag, as 1.
TEST(NetSettingsChange, TouchesOnlyTheGivenFields) {
    zelk::proto::NetDatagram original{};
    for (std::size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<std::uint8_t>(0xA0 + i);
    const struct {
        std::vector<std::string> words;
        std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> written;
    } cases[] = {
        {{"dhcp=off"}, {{5, {0}}}},
        {{"reset=off"}, {{39, {0}}}},
        {{"mac=builtin"}, {{4, {1}}}},
        {{"mac=0a:1b:2c:3d:4e:5f"}, {{4, {0}}, {40, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}}}},
        {{"ip=1.2.3.4", "gw=0.0.0.0"}, {{6, {1, 2, 3, 4}}, {14, {0, 0, 0, 0}}}},
        {{"mask=255.255.255.255", "dns=254.254.254.254"},
         {{10, {255, 255, 255, 255}}, {18, {254, 254, 254, 254}}}},
        {{"name=ab"}, {{22, {'a', 'b', 0}}}},
        {{"name="}, {{22, {0}}}},
    };
    for (const auto& c : cases) {
        zelk::proto::NetDatagram d = original;
        NetSettingsChange::parse(c.words).applyTo(d);
        zelk::proto::NetDatagram expected = original;
        // Expected gets just the listed bytes copied in at their offsets, so any other change in d
        // fails the comparison.
        for (const auto& [offset, bytes] : c.written)
            std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<long>(offset));
        EXPECT_EQ(expected, d) << c.words.front();
    }
}

} // namespace
