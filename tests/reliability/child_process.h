// A program started for a test, without a shell: its standard output and error are read
// through one pipe. Used for the system tools that set up network namespaces and for the
// spoofer.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zelk::test {

struct CommandResult {
    int exitCode = -1; // -1 when it ended by a signal or had to be killed
    std::string output;
};

// Runs the program with its arguments and waits for it, killing it after the time limit.
CommandResult runCommand(const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs it and throws std::runtime_error with the command and its output when it fails.
std::string mustRun(const std::vector<std::string>& args);

class ChildProcess {
  public:
    // Starts the program; throws std::runtime_error when it cannot be started.
    explicit ChildProcess(const std::vector<std::string>& args);
    // Stops it (stop()).
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits until a whole line of its output equals line; false when it ends or the time
    // limit passes first.
    bool waitForLine(const std::string& line, std::chrono::milliseconds timeout);
    // SIGTERM to its pid, then waits for it (SIGKILL after two seconds); its exit code.
    // Later calls return the first result.
    int stop();
    // Everything it wrote so far (after stop(): everything).
    const std::string& output();
    pid_t pid() const { return pid_; }

  private:
    void readAvailable(int waitMs);

    pid_t pid_ = -1;
    int fd_ = -1;
    int exitCode_ = -1;
    std::string output_;
};

} // namespace zelk::test
