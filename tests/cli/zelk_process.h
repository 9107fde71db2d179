// Runs the real zelk program as a user runs it and takes what it prints.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace zelk::test {

struct ZelkRun {
    int exitCode = -1; // -1 when it ended by a signal or had to be killed
    std::string out;
    std::string err;
    std::chrono::milliseconds took{0};
    // "exit 1, stderr: ..." for failure messages.
    std::string describe() const;
};

struct ZelkStart {
    explicit ZelkStart(std::vector<std::string> arguments) : args(std::move(arguments)) {}

    std::vector<std::string> args;
    // Put before zelk's path, e.g. {"ip", "netns", "exec", "ws"}; must exec it.
    std::vector<std::string> launcher;
    // Standard error on a pseudo-terminal of this many columns (as a user's terminal).
    bool terminal = false;
    int columns = 100;
    // zelk's language comes from LC_MESSAGES set to this ("C" for English); the locale
    // variables of the test's own environment are not passed on.
    std::string messagesLocale = "ru_RU.UTF-8";
    // Extra environment entries, "NAME=value"; they replace inherited ones of that name.
    std::vector<std::string> environment;
    std::chrono::milliseconds timeout{30000};
};

ZelkRun runZelk(const ZelkStart& start);
inline ZelkRun runZelk(std::vector<std::string> args) {
    return runZelk(ZelkStart{std::move(args)});
}
// A run whose locale asks for no Russian: zelk speaks English.
inline ZelkRun runZelkInEnglish(std::vector<std::string> args) {
    ZelkStart start{std::move(args)};
    start.messagesLocale = "C";
    return runZelk(start);
}

// The lines of a text, without their line breaks.
std::vector<std::string> linesOf(const std::string& text);

} // namespace zelk::test
