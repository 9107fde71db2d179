// What SimProcess does alike on Linux and under Wine: the simulator's stored streams and
// its log are plain files in the test's own folder.
#include "sim_process.h"

#include "utf8_path.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace zelk::test {

// The path is UTF-8 text; on Windows a narrow path would be read in the ANSI code page, and a
// Cyrillic profile folder would not be found.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

std::size_t countLines(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.find(needle) != std::string::npos)
            ++count;
    return count;
}

} // namespace

std::string SimProcess::storedFile(std::size_t device, std::uint16_t command) const {
    return storeDir() + "/" + address(device) + "-cmd" + std::to_string(command) + ".bin";
}

std::vector<std::uint8_t> SimProcess::storedBytes(std::size_t device, std::uint16_t command) const {
    const std::string text = readWholeFile(storedFile(device, command));
    return {text.begin(), text.end()};
}

std::string SimProcess::log() const {
    return readWholeFile(dir_.file("sim.log"));
}

std::size_t SimProcess::countLog(const std::string& text) const {
    return countLines(log(), text);
}

bool SimProcess::waitForLog(const std::string& text, std::size_t occurrences,
                            std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (countLog(text) >= occurrences)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace zelk::test
