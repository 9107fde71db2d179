// The simulator's log: one line per event, flushed at once so that readers see it.
#pragma once

#include <cstdio>
#include <string>

namespace zelk::sim {

class SimLog {
  public:
    // To stderr.
    SimLog() = default;
    // To a file, made new. Throws std::runtime_error when it cannot be opened.
    explicit SimLog(const std::string& path);
    // Writes nothing.
    struct Quiet {};
    explicit SimLog(Quiet) : quiet_(true) {}
    ~SimLog();
    SimLog(const SimLog&) = delete;
    SimLog& operator=(const SimLog&) = delete;

    void line(const std::string& text);
    // False when lines go nowhere: callers may skip building them.
    bool enabled() const { return !quiet_; }

  private:
    std::FILE* file_ = nullptr; // owned; nullptr: stderr
    bool quiet_ = false;
};

} // namespace zelk::sim
