// zelk: the command-line companion of Zelk Tool.
#include "console.h"
#include "console_session.h"
#include "interrupt.h"
#include "message_language.h"
#include "utf8_arguments.h"
#include "zelk_main.h"

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

namespace {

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

template <typename Char> int run(int argc, Char** argv) {
    const zelk::cli::ConsoleSession session;
    zelk::cli::installInterruptHandler();
    zelk::cli::Console console{std::cout, std::cerr};
    console.progressOnTerminal = session.progressOnTerminal();
    console.terminalColumns = session.columns();
    console.decimalSeparator = userDecimalSeparator();
    console.language = zelk::cli::messageLanguageOfEnvironment();
    const int code = zelk::cli::runZelk(zelk::cli::utf8Arguments(argc, argv), console);
    std::cout.flush();
    return code;
}

} // namespace

#ifdef _WIN32
// The wide entry point (linked with -municode): the arguments as the user typed them.
int wmain(int argc, wchar_t** argv) {
    return run(argc, argv);
}
#else
int main(int argc, char** argv) {
    return run(argc, argv);
}
#endif
