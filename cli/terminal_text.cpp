/*
 * Escapes text for a terminal: ASCII controls become fixed escapes, and every other position is
 * checked as UTF-8, so valid characters pass whole while C1 controls and broken bytes are escaped.
 */
#include "terminal_text.h"

#include "utf8_sequence.h"

#include <cstdio>

namespace zelk::cli {

namespace {

void appendHex(std::string& out, const char* format, unsigned value) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, value);
    out += escaped;
}

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
            ++i;
        } else if (c == '\r') {
            out += "\\r";
            ++i;
        } else if (c == '\t') {
            out += "\\t";
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            appendHex(out, "\\x%02x", c);
            ++i;
        } else if (const std::size_t length = utf8SequenceLength(text, i); length == 0) {
            appendHex(out, "\\x%02x", c);
            ++i;
        } else if (isC1Control(text, i, length)) {
            appendHex(out, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
            i += length;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

} // namespace zelk::cli
