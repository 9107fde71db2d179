/*
 * Writes each log line with a newline to the owned file, or to stderr when none was opened,
 * flushing after every line; a quiet log drops every line.
 */
#include "sim_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zelk::sim {

SimLog::SimLog(const std::string& path) : file_(std::fopen(path.c_str(), "we")) {
    if (!file_)
        throw std::runtime_error("cannot open the log " + path + ": " + std::strerror(errno));
}

SimLog::~SimLog() {
    if (file_)
        std::fclose(file_);
}

void SimLog::line(const std::string& text) {
    if (quiet_)
        return;
    std::FILE* out = file_ ? file_ : stderr;
    std::fputs(text.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

} // namespace zelk::sim
