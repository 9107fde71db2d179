// The texts of the network settings: dotted IPv4 addresses, MAC addresses and the device
// name, checked and parsed the way the masked fields of the settings window hold them.
// Plain C++, no Qt: the window, the command-line tool and the fuzzers share these routines.
#pragma once

#include "protocol.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk {

// The value of one hexadecimal digit (either case), or -1 when c is none.
int hexDigitValue(char c);

// An unfilled position of a masked field. The parsers read it as the digit "0".
inline constexpr char kMaskBlank = ' ';

// Is the text a well-formed dotted address: digits and dots only, at most 15 characters,
// no leading or trailing dot, no two dots in a row, no group above 255 or longer than
// three digits, at least three dots. Blanks count as "0".
bool CheckIPv4Text(std::string text);

// Parses a dotted address into four bytes, first group first. A group may be at most 255
// in mask mode and at most 254 in address mode; the text must hold exactly four groups.
// Blanks count as "0". On failure bytes is left as it was.
bool ParseIPv4(std::string text, bool maskMode, proto::IPv4& bytes);

// Why an address text given as an argument is not taken.
enum class DottedIPv4Fault {
    None,
    Malformed,     // not four groups of 1 to 3 digits joined by "."
    GroupAbove255, // a group larger than 255
    LeadingZero,   // a group such as "041" (some programs read it as octal 33)
};

// The one reading of an address typed as an argument (a device, a broadcast address, a
// simulated device): exactly four groups of decimal digits joined by ".", each 0 to 255,
// written without a leading zero. Nothing else is taken: no blanks, signs or spaces, so
// that two texts give the same address only when they are the same text. On failure bytes
// is left as it was.
DottedIPv4Fault parseDottedIPv4(std::string_view text, proto::IPv4& bytes);

// Parses six ":"-separated groups of up to two hexadecimal digits (either case) into six
// bytes, first group first. A blank counts as "0" where it stands, so "A " is 0xA0. Fails
// for any other character, for another number of groups, and when all six bytes are zero.
// On failure bytes is left as it was.
bool ParseMAC(std::string text, proto::Mac& bytes);

// "0A:1B:2C:3D:4E:5F": upper case, two digits per byte.
std::string FormatMAC(const proto::Mac& bytes);
// "192.168.1.37": no leading zeros.
std::string FormatIPv4(const proto::IPv4& bytes);
// "192.168.  1. 37": each group right-aligned to three characters behind blanks, as an
// address field shows it.
std::string formatIPv4Masked(const proto::IPv4& bytes);

// The address fields keep a group's unfilled positions as leading blanks, as
// "192.168.  1.  0", while digits typed into a group stand at its left ("1  "). Moves every
// blank of each "."-separated group in front of its other characters, which keep their
// order; the length and the dots stay where they are.
std::string alignIPv4Groups(std::string_view maskedText);

// An address field as the user sees it: its text, and the selected positions (none when
// selectionLength is 0; the cursor stands at selectionStart + selectionLength).
struct MaskedIPv4Edit {
    std::string text;
    std::size_t selectionStart = 0;
    std::size_t selectionLength = 0;
};

// What a typed "." does in an address field that holds four groups of three positions.
// The field's own mask would keep whatever the rest of the group held ("1" typed over
// "  0" gave "1 0", read as 10), so the "." ends the group instead: a selection is emptied
// first, then the positions from the cursor to the group's end are emptied, the group is
// right-aligned, and the next group is selected so that the digits typed next replace it.
// At a group's start just behind a dot (the group was entered by its previous key, three
// digits or a "."), the "." only selects that group. In the last group the cursor goes to
// the end of the field. A text of another shape is left as it is.
MaskedIPv4Edit typeIPv4Dot(const MaskedIPv4Edit& edit);

// The device name, as UTF-8 bytes. The name field of the device holds 17 bytes; typing
// stops at 16 so that a name typed in full still ends with its zero byte.
inline constexpr std::size_t kDeviceNameTypingLimit = 16;

// Whether a further typed character is taken: the name holds fewer than 16 bytes.
bool deviceNameTakesTypedChar(std::string_view utf8Name);
// Whether the name fits the device's 17-byte name field.
bool deviceNameFits(std::string_view utf8Name);

} // namespace zelk
