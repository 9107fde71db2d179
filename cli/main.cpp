// zelk: the command-line companion of Zelk Tool.
#include "console.h"
#include "interrupt.h"
#include "message_language.h"
#include "zelk_main.h"

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

bool standardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

int terminalColumns() {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return 80;
}

// The user's decimal separator for the rate of an upload, as the window takes it from the
// regional settings. The C library's numbers stay in the "C" form.
std::string userDecimalSeparator() {
    std::string separator = ".";
    if (std::setlocale(LC_NUMERIC, "")) {
        if (const std::lconv* conventions = std::localeconv();
            conventions && conventions->decimal_point && *conventions->decimal_point)
            separator = conventions->decimal_point;
    }
    std::setlocale(LC_NUMERIC, "C");
    return separator;
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
    zelk::cli::installInterruptHandler();
    zelk::cli::Console console{std::cout, std::cerr};
    console.progressOnTerminal = standardErrorIsTerminal();
    console.terminalColumns = terminalColumns();
    console.decimalSeparator = userDecimalSeparator();
    console.language = zelk::cli::messageLanguageOfEnvironment();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const int code = zelk::cli::runZelk(arguments, console);
    std::cout.flush();
    return code;
}
