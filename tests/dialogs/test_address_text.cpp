// The text routines of the network settings: what the masked fields may hold and what
// bytes each text gives.
#include "address_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using zelk::proto::IPv4;
using zelk::proto::Mac;

// One text for CheckIPv4Text and whether the check should accept it as well-formed.
struct CheckCase {
    std::string text;
    bool valid;
};
// Lets gtest name a failing case by its text and expected verdict.
std::ostream& operator<<(std::ostream& os, const CheckCase& c) {
    return os << '"' << c.text << "\" -> " << c.valid;
}

// Each CheckCase below runs JudgesTheText once.
class CheckIPv4TextTable : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckIPv4TextTable, JudgesTheText) {
    EXPECT_EQ(zelk::CheckIPv4Text(GetParam().text), GetParam().valid);
}

// Blanks may stand where digits are missing, so a blank field passes, and groups padded with
// blanks or zeros pass. Empty texts, too few groups, empty groups, leading or trailing dots,
// groups above 255, four-digit groups, letters, signs and commas all fail.
INSTANTIATE_TEST_SUITE_P(
    Texts, CheckIPv4TextTable,
    testing::Values(CheckCase{"192.168.1.37", true}, CheckCase{"0.0.0.0", true},
                    CheckCase{"255.255.255.255", true}, CheckCase{"   .   .   .   ", true},
                    CheckCase{"  1.  2.  3.  4", true}, CheckCase{"001.002.003.004", true},
                    CheckCase{"", false}, CheckCase{"1.2.3", false}, CheckCase{"1.2.3.", false},
                    CheckCase{"1.2..3", false}, CheckCase{"1.2.3.4.", false},
                    CheckCase{".1.2.3", false}, CheckCase{"256.1.1.1", false},
                    CheckCase{"1.1.1.300", false}, CheckCase{"0001.1.1.1", false},
                    CheckCase{"1.2.3.4a", false}, CheckCase{"1.2.3.-4", false},
                    CheckCase{"1,2.3.4", false}, CheckCase{"100.100.100.1000", false},
                    CheckCase{"111.111.111.111.1", false},
                    // More than three dots is still well-formed; the parse refuses it.
                    CheckCase{"1.2.3.4.5", true}));

// One text, the parse mode and the bytes ParseIPv4 should give.
struct IPv4Case {
    std::string text;
    bool maskMode;
    std::optional<IPv4> bytes; // nullopt: the parse fails
};
// Prints the text and mode only, which is enough to tell the cases apart.
std::ostream& operator<<(std::ostream& os, const IPv4Case& c) {
    return os << '"' << c.text << "\" mask=" << c.maskMode;
}

class ParseIPv4Table : public testing::TestWithParam<IPv4Case> {};

TEST_P(ParseIPv4Table, GivesTheBytesOrFailsLeavingThemAlone) {
    const IPv4Case& c = GetParam();
    const IPv4 before{9, 9, 9, 9};
    IPv4 bytes = before;
    const bool ok = zelk::ParseIPv4(c.text, c.maskMode, bytes);
    ASSERT_EQ(ok, c.bytes.has_value());
    EXPECT_EQ(bytes, ok ? *c.bytes : before);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseIPv4Table,
    testing::Values(IPv4Case{"192.168.1.37", false, IPv4{192, 168, 1, 37}},
                    // A blank field reads as 0.0.0.0 in either mode.
                    IPv4Case{"   .   .   .   ", false, IPv4{0, 0, 0, 0}},
                    IPv4Case{"   .   .   .   ", true, IPv4{0, 0, 0, 0}},
                    // Groups padded with blanks or zeros alike.
                    IPv4Case{"192.168.  1. 37", false, IPv4{192, 168, 1, 37}},
                    IPv4Case{"192.168.001.037", false, IPv4{192, 168, 1, 37}},
                    IPv4Case{" 10.0.0.  1", false, IPv4{10, 0, 0, 1}},
                    IPv4Case{"254.254.254.254", false, IPv4{254, 254, 254, 254}},
                    // 255 is a mask value, never an address value.
                    IPv4Case{"192.168.1.255", false, std::nullopt},
                    IPv4Case{"255.255.255.0", false, std::nullopt},
                    IPv4Case{"255.255.255.0", true, IPv4{255, 255, 255, 0}},
                    IPv4Case{"255.255.255.255", true, IPv4{255, 255, 255, 255}},
                    IPv4Case{"256.255.255.0", true, std::nullopt},
                    IPv4Case{"1.2.3", false, std::nullopt}, IPv4Case{"1.2.3.", true, std::nullopt},
                    IPv4Case{"1..2.3", true, std::nullopt},
                    IPv4Case{"0001.2.3.4", true, std::nullopt},
                    IPv4Case{"1.2.3.4.5", true, std::nullopt}, IPv4Case{"", true, std::nullopt}));

// The reading of addresses given as arguments: one text, one address.
struct DottedCase {
    std::string text;
    // None means the text parsed; any other value names why it was refused.
    zelk::DottedIPv4Fault fault;
    IPv4 bytes; // when there is no fault
};
// Prints the fault as its underlying number, since the enum has no printer of its own.
std::ostream& operator<<(std::ostream& os, const DottedCase& c) {
    return os << '"' << c.text << "\" -> " << static_cast<int>(c.fault);
}

class ParseDottedIPv4Table : public testing::TestWithParam<DottedCase> {};

// Checks the returned fault and, for every fault, that the bytes keep their starting value.
TEST_P(ParseDottedIPv4Table, GivesTheBytesOrTheFaultLeavingThemAlone) {
    const DottedCase& c = GetParam();
    const IPv4 before{9, 9, 9, 9};
    IPv4 bytes = before;
    EXPECT_EQ(c.fault, zelk::parseDottedIPv4(c.text, bytes));
    EXPECT_EQ(bytes, c.fault == zelk::DottedIPv4Fault::None ? c.bytes : before);
}

using Fault = zelk::DottedIPv4Fault;
// Unlike ParseIPv4, this form allows nothing extra: no blanks at either end, no sign, no hex
// prefix, no suffix and no trailing NUL. The last case builds an 8-character string whose final
// character is '\0', so a reader stopping at the terminator would wrongly accept it. A multi-digit
// group starting with 0 gives LeadingZero, while "0001" is Malformed because a group has at most
// three digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDottedIPv4Table,
    testing::Values(
        DottedCase{"192.168.1.37", Fault::None, {192, 168, 1, 37}},
        DottedCase{"0.0.0.0", Fault::None, {0, 0, 0, 0}},
        DottedCase{"255.255.255.255", Fault::None, {255, 255, 255, 255}},
        DottedCase{"10.0.100.9", Fault::None, {10, 0, 100, 9}},
        // Octal to some programs, decimal to others: refused wherever it stands.
        DottedCase{"127.0.0.041", Fault::LeadingZero, {}},
        DottedCase{"127.0.0.043", Fault::LeadingZero, {}},
        DottedCase{"010.0.0.1", Fault::LeadingZero, {}},
        DottedCase{"1.00.2.3", Fault::LeadingZero, {}},
        DottedCase{"1.2.3.00", Fault::LeadingZero, {}},
        DottedCase{"256.1.1.1", Fault::GroupAbove255, {}},
        DottedCase{"1.1.1.999", Fault::GroupAbove255, {}},
        // The larger fault is named when a text has both.
        DottedCase{"300.01.1.1", Fault::GroupAbove255, {}}, DottedCase{"", Fault::Malformed, {}},
        DottedCase{"1.2.3", Fault::Malformed, {}}, DottedCase{"1.2.3.4.5", Fault::Malformed, {}},
        DottedCase{"1.2.3.", Fault::Malformed, {}}, DottedCase{".1.2.3", Fault::Malformed, {}},
        DottedCase{"1..2.3", Fault::Malformed, {}}, DottedCase{"1.2.3.0001", Fault::Malformed, {}},
        DottedCase{" 1.2.3.4", Fault::Malformed, {}}, DottedCase{"1.2.3.4 ", Fault::Malformed, {}},
        DottedCase{"+1.2.3.4", Fault::Malformed, {}}, DottedCase{"1.2.3.0x4", Fault::Malformed, {}},
        DottedCase{"localhost", Fault::Malformed, {}},
        DottedCase{"1.2.3.4/24", Fault::Malformed, {}},
        DottedCase{std::string("1.2.3.4\0", 8), Fault::Malformed, {}}));

// One text for ParseMAC and the six bytes it should give, or nullopt when the parse must fail.
struct MacCase {
    std::string text;
    std::optional<Mac> bytes;
};
std::ostream& operator<<(std::ostream& os, const MacCase& c) {
    return os << '"' << c.text << '"';
}

class ParseMACTable : public testing::TestWithParam<MacCase> {};

// Same pattern as the IPv4 table: seeded with 7s, unchanged on failure.
TEST_P(ParseMACTable, GivesTheBytesOrFailsLeavingThemAlone) {
    const MacCase& c = GetParam();
    const Mac before{7, 7, 7, 7, 7, 7};
    Mac bytes = before;
    const bool ok = zelk::ParseMAC(c.text, bytes);
    ASSERT_EQ(ok, c.bytes.has_value());
    EXPECT_EQ(bytes, ok ? *c.bytes : before);
}

// A blank counts as the digit 0 in its own position. So "A " reads as 0xA0 and " A" as 0x0A, and
// only all-zero bytes fail among the blank-filled texts. Hyphen separators, non-hex letters, five
// or seven groups and three-digit groups fail.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseMACTable,
    testing::Values(MacCase{"0A:1B:2C:3D:4E:5F", Mac{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}},
                    // Lower case gives the same bytes as upper case.
                    MacCase{"0a:1b:2c:3d:4e:5f", Mac{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}},
                    MacCase{"aB:Cd:eF:00:00:01", Mac{0xAB, 0xCD, 0xEF, 0, 0, 1}},
                    // An unfilled position counts as "0" where it stands.
                    MacCase{"A :  :  :  :  :  ", Mac{0xA0, 0, 0, 0, 0, 0}},
                    MacCase{" A:  :  :  :  :  ", Mac{0x0A, 0, 0, 0, 0, 0}},
                    MacCase{"0A:00:00:00:00:00", Mac{0x0A, 0, 0, 0, 0, 0}},
                    MacCase{"  :  :  :  :  : 1", Mac{0, 0, 0, 0, 0, 1}},
                    // All six bytes zero is no MAC.
                    MacCase{"  :  :  :  :  :  ", std::nullopt},
                    MacCase{"00:00:00:00:00:00", std::nullopt}, MacCase{"", std::nullopt},
                    // Letters beyond F, other group counts and over-long groups.
                    MacCase{"GG:00:00:00:00:01", std::nullopt},
                    MacCase{"01:02:03:04:05", std::nullopt},
                    MacCase{"01:02:03:04:05:06:07", std::nullopt},
                    MacCase{"001:02:03:04:05:06", std::nullopt},
                    MacCase{"01-02-03-04-05-06", std::nullopt}));

// Two upper-case digits per byte, including a leading 0, joined by colons.
TEST(FormatMAC, UpperCaseTwoDigitsPerByte) {
    EXPECT_EQ(zelk::FormatMAC(Mac{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}), "0A:1B:2C:3D:4E:5F");
    EXPECT_EQ(zelk::FormatMAC(Mac{0, 0, 0, 0, 0, 0xFF}), "00:00:00:00:00:FF");
}

// Plain dotted decimal, with no padding at all.
TEST(FormatIPv4, NoLeadingZeros) {
    EXPECT_EQ(zelk::FormatIPv4(IPv4{192, 168, 1, 7}), "192.168.1.7");
    EXPECT_EQ(zelk::FormatIPv4(IPv4{0, 0, 0, 0}), "0.0.0.0");
    EXPECT_EQ(zelk::FormatIPv4(IPv4{255, 255, 255, 255}), "255.255.255.255");
}

TEST(formatIPv4Masked, GroupsBehindLeadingBlanks) {
    EXPECT_EQ(zelk::formatIPv4Masked(IPv4{192, 168, 1, 37}), "192.168.  1. 37");
    EXPECT_EQ(zelk::formatIPv4Masked(IPv4{0, 0, 0, 0}), "  0.  0.  0.  0");
    IPv4 back{};
    ASSERT_TRUE(zelk::ParseIPv4(zelk::formatIPv4Masked(IPv4{10, 0, 20, 254}), false, back));
    EXPECT_EQ(back, (IPv4{10, 0, 20, 254}));
}

// The bytes include 0x00 and the single-digit 0x0B, so zero and leading-zero output both have to
// read back.
TEST(FormatMAC, ParsesBackToTheSameBytes) {
    const Mac mac{0xDE, 0xAD, 0x00, 0x0B, 0xEE, 0xF0};
    Mac back{};
    ASSERT_TRUE(zelk::ParseMAC(zelk::FormatMAC(mac), back));
    EXPECT_EQ(back, mac);
}

// A field text as the mask leaves it, and the same text with each group's blanks moved in front of
// its digits.
struct AlignCase {
    std::string masked;
    std::string aligned;
};
std::ostream& operator<<(std::ostream& os, const AlignCase& c) {
    return os << '"' << c.masked << '"';
}

class AlignIPv4GroupsTable : public testing::TestWithParam<AlignCase> {};

TEST_P(AlignIPv4GroupsTable, MovesBlanksInFrontOfEachGroup) {
    EXPECT_EQ(zelk::alignIPv4Groups(GetParam().masked), GetParam().aligned);
}

// Each group keeps its width and only its blanks move: "1 2" becomes " 12" and "3  " becomes "
// 3". The short last group "5" stays as it is. Texts without blanks, dots only and the empty text
// come back unchanged.
INSTANTIATE_TEST_SUITE_P(Texts, AlignIPv4GroupsTable,
                         testing::Values(AlignCase{"192.168.1  .0  ", "192.168.  1.  0"},
                                         AlignCase{"   .   .   .   ", "   .   .   .   "},
                                         AlignCase{"1 2.3  . 4 .5", " 12.  3.  4.5"},
                                         AlignCase{"10.0.0.1", "10.0.0.1"}, AlignCase{"...", "..."},
                                         AlignCase{"", ""}));

TEST(alignIPv4Groups, AddressAsTheFieldHoldsItParsesToTheTypedValue) {
    // Digits typed or set into a group stand at its left, blanks after them.
    IPv4 bytes{};
    // Aligning first turns "10 " into " 10" and "1  " into "  1", a form ParseIPv4 reads; 200 has
    // no blanks to move.
    ASSERT_TRUE(zelk::ParseIPv4(zelk::alignIPv4Groups("10 .0  .1  .200"), false, bytes));
    EXPECT_EQ(bytes, (IPv4{10, 0, 1, 200}));
}

// A case name for printing, the field's text and selection before the dot key, and the expected
// state after it.
struct DotCase {
    const char* what;
    zelk::MaskedIPv4Edit before;
    zelk::MaskedIPv4Edit after;
};
std::ostream& operator<<(std::ostream& os, const DotCase& c) {
    return os << c.what;
}

class TypeIPv4DotTable : public testing::TestWithParam<DotCase> {};

// Text, selection start and selection length are compared separately so that a failure shows which
// one differs.
TEST_P(TypeIPv4DotTable, EndsTheGroupAndSelectsTheNext) {
    const DotCase& c = GetParam();
    const zelk::MaskedIPv4Edit after = zelk::typeIPv4Dot(c.before);
    EXPECT_EQ(after.text, c.after.text);
    EXPECT_EQ(after.selectionStart, c.after.selectionStart);
    EXPECT_EQ(after.selectionLength, c.after.selectionLength);
}

// Typing a dot keeps only what stands before the cursor in the current group, right-aligns it, and
// selects the next group as start plus three. For example, "1 0" with the cursor at 1 becomes "
// 1", with 4,3 selected. In the last group nothing is selected and the cursor goes to 15. Texts
// that are not the 15-character masked shape, or whose cursor or selection reaches past it, come
// back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Fields, TypeIPv4DotTable,
    testing::Values(
        // "1" typed over a group the read filled: the rest of the group is not kept.
        DotCase{"rest of a filled group", {"1 0.  0.  0.  0", 1, 0}, {"  1.  0.  0.  0", 4, 3}},
        DotCase{"two digits", {"192.168.77 .   ", 10, 0}, {"192.168. 77.   ", 12, 3}},
        DotCase{"two digits over old ones", {"192.168.770.  0", 10, 0}, {"192.168. 77.  0", 12, 3}},
        // Three digits moved the cursor into the next group already: it is only selected.
        DotCase{"behind three digits", {"192.  0.  0.  0", 4, 0}, {"192.  0.  0.  0", 4, 3}},
        DotCase{"cursor on the group's end", {"12 .  0.  0.  0", 3, 0}, {" 12.  0.  0.  0", 4, 3}},
        DotCase{"last group", {"  1.  2.  3.4 5", 13, 0}, {"  1.  2.  3.  4", 15, 0}},
        DotCase{"end of the field", {"  1.  2.  3.45 ", 15, 0}, {"  1.  2.  3. 45", 15, 0}},
        // A dot first: an empty first group.
        DotCase{"start of the field", {"123.  0.  0.  0", 0, 0}, {"   .  0.  0.  0", 4, 3}},
        // A selected group is replaced by the dot: two dots in a row give an empty group.
        DotCase{"selected group", {"  1.  2.  3.  4", 4, 3}, {"  1.   .  3.  4", 8, 3}},
        DotCase{"whole field selected", {"  1.  2.  3.  4", 0, 15}, {"   .   .   .   ", 4, 3}},
        // Nothing of another shape is touched.
        DotCase{"not a field", {"1.2.3.4", 1, 0}, {"1.2.3.4", 1, 0}},
        DotCase{"dot inside a group", {"1.3.  0.  0.  0", 2, 0}, {"1.3.  0.  0.  0", 2, 0}},
        DotCase{"cursor outside", {"  1.  2.  3.  4", 16, 0}, {"  1.  2.  3.  4", 16, 0}},
        DotCase{"selection outside", {"  1.  2.  3.  4", 14, 2}, {"  1.  2.  3.  4", 14, 2}}));

// Lengths are counted in UTF-8 bytes: a Cyrillic letter takes two and "№" three. A character can
// be typed while the name holds at most 15 bytes, so 16 bytes refuses one.
TEST(DeviceName, TypingStopsAtSixteenBytesWithCyrillicCountingTwo) {
    EXPECT_TRUE(zelk::deviceNameTakesTypedChar(""));
    EXPECT_TRUE(zelk::deviceNameTakesTypedChar(std::string(15, 'a')));
    EXPECT_FALSE(zelk::deviceNameTakesTypedChar(std::string(16, 'a')));
    EXPECT_TRUE(zelk::deviceNameTakesTypedChar("ДатчикА"));   // 13 bytes
    EXPECT_FALSE(zelk::deviceNameTakesTypedChar("Датчик№1")); // 12 + 3 + 1 = 16 bytes
    EXPECT_FALSE(zelk::deviceNameTakesTypedChar("ЖЖЖЖЖЖЖЖ")); // 8 letters, 16 bytes
}

// A whole name, as set rather than typed, may fill all 17 bytes; 18 bytes do not fit.
TEST(DeviceName, FitsItsSeventeenByteField) {
    EXPECT_TRUE(zelk::deviceNameFits(std::string(17, 'a')));
    EXPECT_FALSE(zelk::deviceNameFits(std::string(18, 'a')));
    EXPECT_TRUE(zelk::deviceNameFits("ЖЖЖЖЖЖЖЖa"));  // 17 bytes
    EXPECT_FALSE(zelk::deviceNameFits("ЖЖЖЖЖЖЖЖЖ")); // 18 bytes
}

} // namespace
