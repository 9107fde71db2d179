// Reading UTF-8 one character at a time, for output that must never pass on a broken
// sequence.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelk::cli {

// The length of the valid UTF-8 sequence at text[i], or 0 when it is not one (a stray
// continuation byte, a cut or overlong sequence, a surrogate, a code point over U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// Whether the valid sequence of length bytes at text[i] is a C1 control (U+0080 to
// U+009F), which a terminal may take as the start of a command.
bool isC1Control(std::string_view text, std::size_t i, std::size_t length);

} // namespace zelk::cli
