#include "interrupt.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace zelk::cli {

namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in a signal handler");

#ifdef _WIN32
// Windows runs console control handlers on a thread of their own. The first Ctrl+C (or
// Ctrl+Break) only sets the flag; a second one is passed on to the default handler, which
// ends the program. Closing the console or logging off is always passed on.
BOOL WINAPI onControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    return requested.exchange(true) ? FALSE : TRUE;
}
#else
extern "C" void onInterrupt(int) {
    requested.store(true);
}
#endif

} // namespace

void installInterruptHandler() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onControl, TRUE);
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
