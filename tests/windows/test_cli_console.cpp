// zelk's own Windows parts: the arguments arrive as UTF-16 and travel on as UTF-8; the
// console session leaves the bytes zelk writes unchanged when they go to a file or a pipe
// (where progress rows are never drawn).
#include "console_session.h"
#include "utf8_arguments.h"
#include "windows_temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <io.h>
#include <iterator>
#include <share.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using zelk::cli::ConsoleSession;
using zelk::cli::utf8Arguments;
using zelk::cli::utf8FromWide;
using zelk::test::WindowsTempDir;

namespace {

struct WideCase {
    const char* name;
    std::wstring wide;
    std::string utf8;
};

class Utf8FromWide : public ::testing::TestWithParam<WideCase> {};

TEST_P(Utf8FromWide, Converts) {
    EXPECT_EQ(GetParam().utf8, utf8FromWide(GetParam().wide));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8FromWide,
    ::testing::Values(WideCase{"Empty", L"", ""}, WideCase{"Ascii", L"firmware", "firmware"},
                      WideCase{"CyrillicPathWithSpaces", L"C:\\Users\\Пётр Тестов\\плата №1.hex",
                               "C:\\Users\\Пётр Тестов\\плата №1.hex"},
                      // Outside the basic plane: a surrogate pair becomes one four-byte character.
                      WideCase{"SurrogatePair", L"\xD83D\xDCC1 папка", "\xF0\x9F\x93\x81 папка"},
                      // A lone surrogate (a name Windows allows, UTF-8 cannot hold) becomes U+FFFD
                      // instead of cutting the argument short.
                      WideCase{"LoneSurrogate", std::wstring(L"a") + wchar_t(0xD800) + L"b",
                               "a\xEF\xBF\xBD"
                               "b"}),
    [](const ::testing::TestParamInfo<WideCase>& info) { return std::string(info.param.name); });

TEST(Utf8Arguments, LeavesOutTheProgramAndKeepsEveryArgumentWhole) {
    std::vector<std::wstring> texts{L"C:\\zelk.exe", L"firmware", L"127.0.0.2",
                                    L"D:\\Прошивки\\новая плата.hex", L""};
    std::vector<wchar_t*> argv;
    for (std::wstring& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    EXPECT_EQ(
        (std::vector<std::string>{"firmware", "127.0.0.2", "D:\\Прошивки\\новая плата.hex", ""}),
        utf8Arguments(static_cast<int>(texts.size()), argv.data()));
}

// Standard output and error sent to a file for the life of the object, then put back.
class RedirectedOutput {
  public:
    explicit RedirectedOutput(const std::filesystem::path& file) {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = _dup(_fileno(stdout));
        savedErr_ = _dup(_fileno(stderr));
        _wsopen_s(&fd_, file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYNO,
                  _S_IREAD | _S_IWRITE);
        _dup2(fd_, _fileno(stdout));
        _dup2(fd_, _fileno(stderr));
    }
    ~RedirectedOutput() {
        std::fflush(stdout);
        std::fflush(stderr);
        _dup2(savedOut_, _fileno(stdout));
        _dup2(savedErr_, _fileno(stderr));
        _close(savedOut_);
        _close(savedErr_);
        _close(fd_);
        // Back to text mode, as the test program had it.
        _setmode(_fileno(stdout), _O_TEXT);
        _setmode(_fileno(stderr), _O_TEXT);
    }
    RedirectedOutput(const RedirectedOutput&) = delete;
    RedirectedOutput& operator=(const RedirectedOutput&) = delete;
    bool ok() const { return fd_ >= 0 && savedOut_ >= 0 && savedErr_ >= 0; }

  private:
    int fd_ = -1;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

TEST(ConsoleSession, WritesToAFileUnchangedAndDrawsNoProgressThere) {
    WindowsTempDir dir;
    const auto file = dir.path() / "out.txt";
    bool progress = true;
    {
        RedirectedOutput redirected(file);
        ASSERT_TRUE(redirected.ok());
        const ConsoleSession session;
        progress = session.progressOnTerminal();
        // JSON and tables end their lines with "\n" alone, as on Linux; UTF-8 as it is.
        std::fputs("{\n  \"status\": \"Выполнено\"\n}\n", stdout);
        std::fputs("zelk: ошибка\n", stderr);
    }
    EXPECT_FALSE(progress);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ("{\n  \"status\": \"Выполнено\"\n}\nzelk: ошибка\n", bytes);
}

} // namespace
