// Text on its way to a terminal. Device names, image paths and file names come from
// outside: a control character in one could recolour the terminal, move its cursor or
// forge an extra line. Every line zelk prints as text goes through printable().
#pragma once

#include <string>
#include <string_view>

namespace zelk::cli {

// The text with every control character made visible: newline, carriage return and tab
// as \n, \r and \t, the other C0 controls (ESC included) and DEL as \xHH, the C1 controls
// U+0080 to U+009F as \uHHHH, and each byte that is not part of valid UTF-8 as \xHH.
// Everything else, Cyrillic included, stays as it is.
std::string printable(std::string_view text);

} // namespace zelk::cli
