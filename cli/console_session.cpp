#include "console_session.h"

#ifdef _WIN32
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace zelk::cli {

#ifdef _WIN32

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

ConsoleSession::ConsoleSession() {
    // Texts are UTF-8 (Russian included); the console shows them only in its UTF-8 page.
    outputCodePage_ = GetConsoleOutputCP();
    if (outputCodePage_ != 0)
        SetConsoleOutputCP(CP_UTF8);
    // The same bytes as on Linux, whether they go to a console, a pipe or a file.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);

    // Only a real console redraws rows: GetConsoleMode fails for pipes, files and NUL,
    // which _isatty takes for a terminal. Consoles older than Windows 10 know no escape
    // sequences; they get plain lines, as a pipe does.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error == INVALID_HANDLE_VALUE || error == nullptr || !GetConsoleMode(error, &mode))
        return;
    errorMode_ = mode;
    if (!(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        if (!SetConsoleMode(error,
                            mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
            return;
        errorModeChanged_ = true;
    }
    progressOnTerminal_ = true;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(error, &info) && info.srWindow.Right > info.srWindow.Left)
        columns_ = info.srWindow.Right - info.srWindow.Left + 1;
}

ConsoleSession::~ConsoleSession() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (errorModeChanged_)
        SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), errorMode_);
    if (outputCodePage_ != 0)
        SetConsoleOutputCP(outputCodePage_);
}

#else

ConsoleSession::ConsoleSession() {
    progressOnTerminal_ = isatty(STDERR_FILENO) == 1;
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        columns_ = size.ws_col;
}

ConsoleSession::~ConsoleSession() = default;

#endif

} // namespace zelk::cli
