// What zelk lets reach a terminal, and in which language it speaks.
#include "console.h"
#include "json.h"
#include "message_language.h"
#include "progress_board.h"
#include "terminal_text.h"
#include "text_table.h"
#include "usage_error.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace zelk::cli;
using zelk::Language;
using zelk::TextId;

// One row of the table below: name becomes the test's suffix, raw is what printable receives, and
// shown is the exact text it must return.
struct PrintableCase {
    const char* name;
    std::string raw;
    std::string shown;
};

class Printable : public ::testing::TestWithParam<PrintableCase> {};

// The whole output is compared, so any change in how escapes are spelled fails these cases. That
// covers lowercase hex, two digits per byte and four per C1 code point.
TEST_P(Printable, MakesEveryControlVisibleAndKeepsTheRest) {
    EXPECT_EQ(GetParam().shown, printable(GetParam().raw));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Printable,
    ::testing::Values(
        PrintableCase{"Plain", "Zelk-004D 192.168.1.37", "Zelk-004D 192.168.1.37"},
        PrintableCase{"Cyrillic", "Котельная ёЁ", "Котельная ёЁ"},
        PrintableCase{"FourByteCharacter", "a\xF0\x9F\x94\xA5z", "a\xF0\x9F\x94\xA5z"},
        PrintableCase{"Escape", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        PrintableCase{"LineBreaks", "one\ntwo\r\nthree", "one\\ntwo\\r\\nthree"},
        PrintableCase{"Tab", "a\tb", "a\\tb"},
        PrintableCase{"OtherC0", std::string("\x00\x07\x08\x1f", 4), "\\x00\\x07\\x08\\x1f"},
        PrintableCase{"Delete", "a\x7f", "a\\x7f"},
        // U+009B is the one-character CSI of a terminal; U+0085 a line break.
        PrintableCase{"C1",
                      "a\xC2\x9B"
                      "2J\xC2\x85\xC2\x80",
                      "a\\u009b2J\\u0085\\u0080"},
        // U+00A0 is the first character after the C1 controls.
        PrintableCase{"AfterC1", "\xC2\xA0", "\xC2\xA0"},
        PrintableCase{"StrayBytes", "x\xFFy\xD0", "x\\xffy\\xd0"},
        PrintableCase{"Overlong", "\xC0\x80", "\\xc0\\x80"},
        PrintableCase{"Surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        PrintableCase{"CutSequence", "\xD0", "\\xd0"},
        // An escape inside an escape's text is no escape: the backslash stays as it is.
        PrintableCase{"Backslash", "C:\\Users\\x1b", "C:\\Users\\x1b"}),
    [](const auto& info) { return std::string(info.param.name); });

// Column width comes from the shown text, not the raw bytes. The escaped cells are 9 and 12
// characters long, and the widest plus two gives 14. So "NAME" gets ten spaces and "a\x1b[2Jb"
// gets five.
TEST(TerminalText, TableCellsAreShownPrintableAndStillAligned) {
    TextTable table({"NAME", "IP"});
    table.addRow({"a\x1b[2Jb", "1"});
    table.addRow({"forged\nline", "2"});
    EXPECT_EQ("NAME          IP\na\\x1b[2Jb     1\nforged\\nline  2\n", table.render());
}

// The OSC sequence and the newline in the message are escaped, so the terminal sees neither a
// title change nor a second line. failure adds the "zelk: " prefix and one closing newline on the
// error stream.
TEST(TerminalText, FailureLinesStayOneLine) {
    std::ostringstream out;
    std::ostringstream err;
    const Console console{out, err};
    console.failure("bad \"x\x1b]0;title\x07\":\nnext");
    EXPECT_EQ("zelk: bad \"x\\x1b]0;title\\x07\":\\nnext\n", err.str());
}

TEST(TerminalText, ProgressRowsShowNoControls) {
    std::ostringstream terminal;
    {
        // The board lives in its own block so that it is destroyed before the output is searched.
        // Anything it writes on the way out is then already in the stream.
        ProgressBoard board(terminal, true, 200, {"web\x1b[31m"});
        board.row(0).SetMessage("m\x1b");
        board.row(0).showStatus("s\n");
    }
    // The board's own cursor commands are the only ESC bytes it writes.
    std::string drawn = terminal.str();
    // ESC[2K (erase line) and ESC[1A (cursor up) are the board's drawing commands. Removing every
    // occurrence leaves only ESC bytes that could have come from the label, the message or the
    // status.
    for (const char* own : {"\x1b[2K", "\x1b[1A"})
        for (std::size_t at; (at = drawn.find(own)) != std::string::npos;)
            drawn.erase(at, std::string(own).size());
    // The message "m\x1b" has no positive check of its own; this search is what proves its ESC was
    // escaped too.
    EXPECT_EQ(std::string::npos, drawn.find('\x1b')) << drawn;
    EXPECT_NE(std::string::npos, drawn.find("web\\x1b[31m")) << drawn;
    EXPECT_NE(std::string::npos, drawn.find("s\\n")) << drawn;
}

TEST(TerminalText, JsonEscapesC1ControlsToo) {
    EXPECT_EQ("\"a\\u009b2J\\u0085\"", jsonQuote("a\xC2\x9B"
                                                 "2J\xC2\x85"));
    EXPECT_EQ("\"\xC2\xA0\"", jsonQuote("\xC2\xA0"));
}

// An empty string stands for an unset variable. The three strings are passed to messageLanguage in
// the order LC_ALL, LC_MESSAGES, LANG.
struct LocaleCase {
    const char* name;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
};

class MessageLanguage : public ::testing::TestWithParam<LocaleCase> {};

// The first non-empty variable decides alone, and with nothing set the answer is English. Only a
// language part of exactly "ru", before any "_", "." or "@", gives Russian. So "rus", "rn_BI", "C"
// and "en_US" all give English.
TEST_P(MessageLanguage, FollowsTheFirstLocaleThatIsSet) {
    const LocaleCase& c = GetParam();
    EXPECT_EQ(c.expected, messageLanguage(c.lcAll, c.lcMessages, c.lang));
}

constexpr Language kRu = Language::Russian;
constexpr Language kEn = Language::English;

INSTANTIATE_TEST_SUITE_P(
    Table, MessageLanguage,
    ::testing::Values(LocaleCase{"NothingSet", "", "", "", kEn},
                      LocaleCase{"LangRussian", "", "", "ru_RU.UTF-8", kRu},
                      LocaleCase{"LangPlainRu", "", "", "ru", kRu},
                      LocaleCase{"LangUkraineRussian", "", "", "ru_UA.UTF-8", kRu},
                      LocaleCase{"LangWithModifier", "", "", "ru@latin", kRu},
                      LocaleCase{"LangC", "", "", "C", kEn},
                      LocaleCase{"LangCUtf8", "", "", "C.UTF-8", kEn},
                      LocaleCase{"LangEnglish", "", "", "en_US.UTF-8", kEn},
                      LocaleCase{"LangRundi", "", "", "rn_BI", kEn},
                      LocaleCase{"NotRuButRus", "", "", "rus", kEn},
                      LocaleCase{"MessagesBeforeLang", "", "en_GB.UTF-8", "ru_RU.UTF-8", kEn},
                      LocaleCase{"MessagesRussian", "", "ru_RU.UTF-8", "C", kRu},
                      LocaleCase{"AllBeforeEverything", "C", "ru_RU.UTF-8", "ru_RU.UTF-8", kEn},
                      LocaleCase{"AllRussian", "ru_RU.UTF-8", "C", "en_US.UTF-8", kRu}),
    [](const auto& info) { return std::string(info.param.name); });

// what() returns English even for this Russian text, while text(language) renders the same message
// in the language asked for. refusedValue puts the refused argument in single quotes before the
// reason.
TEST(UsageErrors, SpeakTheRunsLanguageAndEnglishAsWhat) {
    const UsageError unknown(TextId::UnknownOption, {"--x"});
    EXPECT_STREQ("unknown option '--x'", unknown.what());
    EXPECT_EQ("неизвестный параметр '--x'", unknown.text(kRu));
    const UsageError refused = refusedValue("ip=1.2.3", TextId::InvalidIp);
    EXPECT_EQ("'ip=1.2.3': invalid IP address", refused.text(kEn));
    EXPECT_EQ("'ip=1.2.3': Неверный IP адрес", refused.text(kRu));
    // A text that reads the same in every language.
    EXPECT_EQ("as it is", UsageError(std::string("as it is")).text(kRu));
}

} // namespace
