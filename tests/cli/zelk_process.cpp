#include "zelk_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace zelk::test {

namespace {

using Clock = std::chrono::steady_clock;

// Both ends closed on every path.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0)
            ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
};

struct Terminal {
    int master = -1;
    int slave = -1;
    explicit Terminal(int columns) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = 40;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0)
            throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    ~Terminal() {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
};

// Reads what is there; false at the end of the stream (or, for a terminal, its hang-up).
bool drain(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// The program under test: the Linux zelk of this build, or, when ZELK_EXE names a zelk.exe
// (scripts/test-windows-gui.sh), that program under Wine (ZELK_WINE, or wine64 on the PATH).
// Wine starts in this test's folder on its Z: drive, so the Linux paths the tests give
// lead to the same files.
std::vector<std::string> programUnderTest() {
    const char* exe = std::getenv("ZELK_EXE");
    if (!exe || !*exe)
        return {ZELK_PATH};
    const char* wine = std::getenv("ZELK_WINE");
    return {wine && *wine ? wine : "wine64", exe};
}

} // namespace

std::string ZelkRun::describe() const {
    return "exit " + std::to_string(exitCode) + "\n--- stdout:\n" + out + "--- stderr:\n" + err;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

ZelkRun runZelk(const ZelkStart& start) {
    std::vector<std::string> argv = start.launcher;
    for (const std::string& part : programUnderTest())
        argv.push_back(part);
    argv.insert(argv.end(), start.args.begin(), start.args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> extra = start.environment;
    extra.push_back("LC_MESSAGES=" + start.messagesLocale);
    // LANG and LC_ALL are taken away below to choose zelk's language. Wine reads the user's
    // name (and so the profile and temporary folders) in the character set of LC_CTYPE, so
    // under Wine that stays UTF-8: a Cyrillic user name would otherwise name no folder.
    if (programUnderTest().size() > 1)
        extra.push_back("LC_CTYPE=C.UTF-8");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string name = nameOf(*e);
        const bool replaced = std::any_of(extra.begin(), extra.end(),
                                          [&](const std::string& x) { return nameOf(x) == name; });
        if (!replaced && name != "LC_ALL" && name != "LANG")
            env.emplace_back(*e);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> cenv;
    for (std::string& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);

    Pipe out;
    Pipe err;
    std::unique_ptr<Terminal> terminal;
    if (start.terminal)
        terminal = std::make_unique<Terminal>(start.columns);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, terminal ? terminal->slave : err.write,
                                     STDERR_FILENO);
    pid_t pid = -1;
    const auto began = Clock::now();
    const int spawned = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error(std::string("cannot start zelk: ") + std::strerror(spawned));
    out.closeWrite();
    err.closeWrite();
    if (terminal) {
        ::close(terminal->slave);
        terminal->slave = -1;
    }

    ZelkRun run;
    const int errFd = terminal ? terminal->master : err.read;
    bool outOpen = true;
    bool errOpen = true;
    bool killed = false;
    const auto deadline = began + start.timeout;
    while (outOpen || errOpen) {
        pollfd fds[2] = {{outOpen ? out.read : -1, POLLIN, 0}, {errOpen ? errFd : -1, POLLIN, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            outOpen = drain(out.read, run.out);
        if (fds[1].revents)
            errOpen = drain(errFd, run.err);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
    run.exitCode = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace zelk::test
