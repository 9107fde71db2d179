// The program's arguments as UTF-8 text, the form paths travel in through the program.
// Windows hands a narrow main() its arguments in the ANSI code page, which loses every
// letter outside it (Cyrillic on a Western system), so there they come from the wide ones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelk::cli {

#ifdef _WIN32
std::string utf8FromWide(std::wstring_view text);
std::vector<std::string> utf8Arguments(int argc, wchar_t** argv);
#else
std::vector<std::string> utf8Arguments(int argc, char** argv);
#endif

} // namespace zelk::cli
