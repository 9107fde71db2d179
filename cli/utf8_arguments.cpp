/*
 * Turns the command-line arguments, without the program name, into UTF-8 strings: on Windows by
 * converting the wide ones, elsewhere by copying the bytes as given.
 */
#include "utf8_arguments.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelk::cli {

#ifdef _WIN32

std::string utf8FromWide(std::wstring_view text) {
    if (text.empty())
        return {};
    // A lone surrogate becomes U+FFFD rather than failing the whole argument.
    const int size = static_cast<int>(text.size());
    // The first call, with no buffer, only measures the UTF-8 length; the second fills a string of
    // exactly that size.
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

std::vector<std::string> utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(utf8FromWide(argv[i]));
    return arguments;
}

#else

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

#endif

} // namespace zelk::cli
