#include "interrupt.h"

#include <csignal>

namespace zelk::cli {

namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in a signal handler");

extern "C" void onInterrupt(int) {
    requested.store(true);
}

} // namespace

void installInterruptHandler() {
#ifdef _WIN32
    std::signal(SIGINT, onInterrupt);
#else
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // The handler is removed after the first signal: a second Ctrl+C ends the program.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
#endif
}

bool interruptRequested() {
    return requested.load();
}

} // namespace zelk::cli
