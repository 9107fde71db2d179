/*
 * Holds the out-of-line body of Console::failure, which writes to the console's err stream.
 */
#include "console.h"

#include "terminal_text.h"

namespace zelk::cli {

void Console::failure(const std::string& text) const {
    err << "zelk: " << printable(text) << '\n';
}

} // namespace zelk::cli
