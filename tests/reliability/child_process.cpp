/*
 * Starts programs without a shell through posix_spawnp, with stdin from /dev/null and stdout and
 * stderr sharing one pipe, and collects their output with poll and read. runCommand reads until
 * the pipe closes or the deadline passes, then waits for the exit with that same deadline.
 * ChildProcess keeps the pid and the reading end, buffering all output so waitForLine can rescan
 * it. stop ends the program once and caches the exit code.
 */
#include "child_process.h"

#include "child_exit.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zelk::test {

namespace {

using Clock = std::chrono::steady_clock;

std::string commandText(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

// Starts args with stdin from /dev/null and stdout and stderr into a new pipe, whose
// reading end is returned in readFd.
pid_t spawnWithPipe(const std::vector<std::string>& args, int& readFd) {
    int fds[2];
    // Both ends are close-on-exec. dup2 in the child gives fds 1 and 2 without that flag, so the
    // child keeps only those copies of the pipe.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its writing end so that read sees end of file once the child and its
    // descendants have closed theirs.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        // posix_spawnp returns the error number itself instead of setting errno.
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }
    readFd = fds[0];
    return pid;
}

// Appends what the pipe holds within waitMs; false once the pipe is closed.
bool drain(int fd, std::string& out, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    // A timeout or a failed poll counts as nothing yet, not as the end.
    if (poll(&p, 1, waitMs) <= 0)
        return true;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // Zero means end of file and stops the draining; a read interrupted by a signal is retried in
    // the caller's next round.
    if (n <= 0)
        return n < 0 && errno == EINTR;
    out.append(buffer, static_cast<std::size_t>(n));
    return true;
}

} // namespace

CommandResult runCommand(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    CommandResult result;
    int fd = -1;
    const pid_t pid = spawnWithPipe(args, fd);
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline && drain(fd, result.output, 50)) {
    }
    close(fd);
    result.exitCode = waitForExit(pid, deadline);
    return result;
}

std::string mustRun(const std::vector<std::string>& args) {
    const CommandResult r = runCommand(args);
    if (r.exitCode != 0)
        throw std::runtime_error(commandText(args) + " failed (" + std::to_string(r.exitCode) +
                                 "): " + r.output);
    return r.output;
}

ChildProcess::ChildProcess(const std::vector<std::string>& args) {
    pid_ = spawnWithPipe(args, fd_);
}

ChildProcess::~ChildProcess() {
    stop();
}

void ChildProcess::readAvailable(int waitMs) {
    if (fd_ >= 0 && !drain(fd_, output_, waitMs)) {
        close(fd_);
        fd_ = -1;
    }
}

bool ChildProcess::waitForLine(const std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::istringstream lines(output_);
        std::string l;
        while (std::getline(lines, l))
            if (l == line)
                return true;
        // After readAvailable closes the pipe, the loop scans once more, so lines from the last
        // read are still matched before it gives up.
        if (fd_ < 0 || Clock::now() >= deadline)
            return false;
        readAvailable(20);
    }
}

int ChildProcess::stop() {
    if (pid_ < 0)
        return exitCode_;
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    // Reading while the child exits keeps its last output and keeps its writes from blocking on a
    // full pipe.
    while (fd_ >= 0 && Clock::now() < deadline)
        readAvailable(20);
    exitCode_ = waitForExit(pid_, deadline);
    pid_ = -1;
    if (fd_ >= 0) {
        readAvailable(0);
        close(fd_);
        fd_ = -1;
    }
    return exitCode_;
}

const std::string& ChildProcess::output() {
    readAvailable(0);
    return output_;
}

} // namespace zelk::test
