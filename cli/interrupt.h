// Ctrl+C during a long command: the first one asks the running uploads and searches to stop
// before their next block or turn (as the window's abort button does); a second one ends
// the program at once.
#pragma once

#include <atomic>

namespace zelk::cli {

void installInterruptHandler();
bool interruptRequested();

} // namespace zelk::cli
