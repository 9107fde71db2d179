/*
 * Starts zelk-sim as a child process for a test, waits until it says it is ready, and stops it
 * again. start builds the command line from SimConfig and spawns the simulator with its stdout on
 * a pipe and its stderr in the temporary folder. It then reads the pipe until a "ready" line, the
 * end of file or the deadline. A simulator that is not ready is killed and reaped; a bind failure
 * on addresses chosen here brings a new attempt with fresh addresses, anything else an exception.
 * stop sends SIGTERM and keeps the exit code, so the destructor and later calls see the first
 * result.
 */
#include "sim_process.h"

#include "child_exit.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawnp gets this process's environment, so the simulator inherits it.
extern char** environ;

namespace zelk::test {

namespace {

using Clock = std::chrono::steady_clock;

// The simulator's exit code when it could not bind an address.
constexpr int kBindFailed = 1;
// start makes at most this many attempts with freshly chosen addresses before it throws.
constexpr int kAddressAttempts = 8;

// The child's exit code, or -1 when it did not exit normally, as after the SIGKILL in start.
int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// posix_spawn with stdin from /dev/null, stdout to outFd (or a file), stderr to a file.
pid_t spawn(const std::vector<std::string>& args, int outFd, const std::string& outPath,
            const std::string& errPath) {
    // argv points into the strings of args, so args must outlive posix_spawnp; the array ends in
    // nullptr as exec requires.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The file actions run in the child before exec: stdin comes from /dev/null, stdout is either
    // duplicated from outFd (the ready pipe of start) or opened at outPath (runSim), and stderr is
    // always a truncated file at errPath.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0], which matters when a launcher such as ip comes
    // first; it returns an error number instead of setting errno, hence strerror(rc).
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    return pid;
}

} // namespace

// Example: pid 12345 gives x = 16 + 145 = 161, and the first call (n = 0) gives y = 61 and z = 1,
// so 127.161.61.1. The call with n = 254 wraps z back to 1 and raises y to 62. x stays within
// 16..215, so it is never 0.
std::string nextLoopbackAddress() {
    // Atomic, so calls from several threads still get distinct values of n.
    static std::atomic<unsigned> counter{0};
    const unsigned n = counter++;
    const auto pid = static_cast<unsigned>(getpid());
    const unsigned x = 16 + pid % 200;
    const unsigned y = (pid / 200 + n / 254) % 256;
    const unsigned z = 1 + n % 254;
    return "127." + std::to_string(x) + "." + std::to_string(y) + "." + std::to_string(z);
}

SimProcess::SimProcess(SimConfig config) {
    start(std::move(config));
}

SimProcess::SimProcess(std::vector<std::string> devices) {
    SimConfig config;
    config.devices = std::move(devices);
    start(std::move(config));
}

SimProcess::~SimProcess() {
    stop();
    if (stdoutFd_ >= 0)
        close(stdoutFd_);
}

void SimProcess::start(SimConfig config) {
    std::filesystem::create_directory(storeDir());
    const bool chooseAddresses = config.addresses.empty();
    if (!chooseAddresses && config.addresses.size() != config.devices.size())
        throw std::invalid_argument("SimConfig: one address per device needed");

    for (int attempt = 1;; ++attempt) {
        // Reset from config on each pass, so a retry replaces the chosen addresses instead of
        // appending to them.
        addresses_ = config.addresses;
        if (chooseAddresses)
            for (std::size_t i = 0; i < config.devices.size(); ++i)
                addresses_.push_back(nextLoopbackAddress());

        std::vector<std::string> args = config.launcher;
        args.push_back(ZELK_SIM_PATH);
        for (std::size_t i = 0; i < addresses_.size(); ++i) {
            args.push_back("--device");
            args.push_back(addresses_[i] +
                           (config.devices[i].empty() ? "" : "," + config.devices[i]));
        }
        if (config.store)
            args.insert(args.end(), {"--store", storeDir()});
        args.insert(args.end(), {"--log", dir_.file("sim.log")});
        args.insert(args.end(), config.extraArgs.begin(), config.extraArgs.end());

        int fds[2];
        // O_CLOEXEC keeps both ends out of the simulator after exec; the dup2 file action still
        // hands it the write end as stdout.
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        const std::string errPath = dir_.file("stderr.txt");
        try {
            pid_ = spawn(args, fds[1], {}, errPath);
        } catch (...) {
            close(fds[0]);
            close(fds[1]);
            throw;
        }
        // With this copy closed, the simulator holds the only write end, so read returns 0 once it
        // has ended.
        close(fds[1]);
        stdoutFd_ = fds[0];

        // Wait for "ready" on stdout; end of file means the simulator has ended.
        std::string out;
        bool ready = false;
        // One deadline covers the whole wait, and each poll gets only the time left.
        const auto deadline = Clock::now() + config.readyTimeout;
        while (!ready) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{stdoutFd_, POLLIN, 0};
            const int r = poll(&p, 1, static_cast<int>(left.count()));
            // A signal ends neither the wait nor the attempt; the time left is computed again.
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            char buffer[256];
            const ssize_t n = read(stdoutFd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, static_cast<std::size_t>(n));
            // The whole output is searched because "ready\n" may arrive split over two reads.
            ready = out.find("ready\n") != std::string::npos;
        }
        if (ready)
            return;

        close(stdoutFd_);
        stdoutFd_ = -1;
        // Killing a simulator that has already ended is harmless: it is not reaped yet.
        kill(pid_, SIGKILL);
        int status = 0;
        // Reaping gives the status for the exit code and leaves no zombie.
        waitpid(pid_, &status, 0);
        const int code = exitCodeOf(status);
        pid_ = -1;
        const std::string err = readWholeFile(errPath);
        // Attempts 1 to 7 retry on a bind failure; the 8th throws. Fixed addresses never retry,
        // because no others could be chosen.
        if (chooseAddresses && code == kBindFailed && attempt < kAddressAttempts)
            continue; // another test program holds one of the addresses
        throw std::runtime_error("zelk-sim did not get ready (exit code " + std::to_string(code) +
                                 "): " + err);
    }
}

int SimProcess::stop() {
    // pid_ is -1 after a failed start or an earlier stop, so SIGTERM and the wait happen at most
    // once.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // After 5 seconds waitForExit sends SIGKILL, and the code is then -1.
        exitCode_ = waitForExit(pid_, Clock::now() + std::chrono::milliseconds(5000));
        pid_ = -1;
    }
    return exitCode_;
}

SimRun runSim(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    // Both files are read back before dir goes out of scope.
    TempDir dir;
    std::vector<std::string> argv{ZELK_SIM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // outFd -1 sends stdout to out.txt, so no reader has to drain a pipe while the run lasts.
    const pid_t pid = spawn(argv, -1, dir.file("out.txt"), dir.file("err.txt"));
    SimRun run;
    run.exitCode = waitForExit(pid, Clock::now() + timeout);
    run.out = readWholeFile(dir.file("out.txt"));
    run.err = readWholeFile(dir.file("err.txt"));
    return run;
}

} // namespace zelk::test
