#include "console.h"

namespace zelk::cli {

void Console::failure(const std::string& text) const {
    err << "zelk: " << text << '\n';
}

} // namespace zelk::cli
