// sim_broker: starts and stops zelk-sim for the Windows test programs running under Wine.
// A Windows program under Wine cannot start a Linux program and keep its output and exit
// code, so the tests ask this native helper instead, over UDP on 127.0.0.1:
//
//   "TOKEN start TIMEOUT_MS\nARG\nARG..."  starts zelk-sim ARG... and waits for its "ready"
//                                          line; answers "TOKEN ready ID" or
//                                          "TOKEN exit CODE\nSTANDARD ERROR"
//   "TOKEN stop ID"                        SIGTERM, waits (SIGKILL after 5 s); answers
//                                          "TOKEN stopped CODE" (-1: ended by a signal)
//
// Usage: sim_broker ZELK_SIM_PATH. Prints "ready PORT" once it listens; SIGTERM ends it and
// every simulator it started.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn so each simulator inherits the broker's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The signal handler only sets this flag; the main loop checks it between receives.
volatile std::sig_atomic_t stopRequested = 0;
extern "C" void onTerminate(int) {
    stopRequested = 1;
}

// stdoutFd is the read end of the simulator's standard-output pipe. Keeping it open for the
// child's life keeps the child's later writes to standard output from failing with a broken pipe.
struct Child {
    pid_t pid = -1;
    int stdoutFd = -1;
};

// Gives -1 for a child ended by a signal, the value the stop reply documents.
int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls with WNOHANG every 2 ms until the deadline. After the deadline it sends SIGKILL and reaps
// the child with a blocking wait. It returns -1 on timeout or on any waitpid error other than
// EINTR.
int waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return exitCodeOf(status);
        if (r < 0 && errno != EINTR)
            return -1;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Reads until end of file. A read error ends the loop with whatever was read so far.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

class Broker {
  public:
    explicit Broker(std::string simPath) : simPath_(std::move(simPath)) {}
    // Any child still in the map is stopped here. Because main's broker is destroyed when main
    // returns, SIGTERM to the broker also ends every simulator it started.
    ~Broker() {
        for (auto& [id, child] : children_)
            stopChild(child);
    }
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    // For example, "t1 start 3000\n--flag\nvalue" runs simPath with "--flag" and "value" and, on
    // success, answers "t1 ready 1" for the first child.
    std::string handle(const std::string& request) {
        std::istringstream in(request);
        std::string token, verb;
        in >> token >> verb;
        if (verb == "start") {
            long timeoutMs = 5000;
            in >> timeoutMs;
            // Skips the line break after the timeout, so the first getline reads the first
            // argument rather than the empty rest of that line.
            in.ignore(1); // the line break
            std::vector<std::string> args{simPath_};
            for (std::string line; std::getline(in, line);)
                args.push_back(line);
            return token + " " + start(args, std::chrono::milliseconds(timeoutMs));
        }
        // An unknown or already stopped id still gets an answer, "stopped -1". The same -1 also
        // reports a child ended by a signal.
        if (verb == "stop") {
            int id = -1;
            in >> id;
            const auto it = children_.find(id);
            int code = -1;
            if (it != children_.end()) {
                code = stopChild(it->second);
                children_.erase(it);
            }
            return token + " stopped " + std::to_string(code);
        }
        return token + " error unknown request";
    }

  private:
    std::string start(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
        // The error output goes to an unlinked temporary file: the descriptor stays usable while
        // the name is gone, and the file vanishes once the last descriptor closes.
        char errTemplate[] = "/tmp/zelk-sim-broker-err-XXXXXX";
        const int errFd = mkstemp(errTemplate);
        if (errFd < 0)
            return "exit -1\ncannot make a file for the error output: " +
                   std::string(std::strerror(errno));
        unlink(errTemplate);
        int fds[2];
        // Both pipe ends are close-on-exec, so they do not leak into the child. dup2 to descriptor
        // 1 gives the child a copy without that flag.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            close(errFd);
            return "exit -1\npipe: " + std::string(std::strerror(errno));
        }
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard input is /dev/null, standard output is the pipe's write end, and
        // standard error is the temporary file.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
        pid_t pid = -1;
        // posix_spawn uses argv[0] as a path and does no PATH search, so simPath must point at the
        // program.
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The broker's copy of the write end must be closed so that reads return 0 once the child
        // exits. Otherwise a child that dies before "ready" would only be noticed at the deadline.
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            close(errFd);
            return "exit -1\ncannot start " + args[0] + ": " + std::strerror(rc);
        }

        std::string out;
        const auto deadline = Clock::now() + timeout;
        // Reads until "ready\n" has arrived. A deadline, a poll or read error, or end of file ends
        // the wait early, while EINTR only retries.
        while (out.find("ready\n") == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{fds[0], POLLIN, 0};
            const int r = poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            char buffer[256];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        if (out.find("ready\n") != std::string::npos) {
            // The child keeps its own standard error. The broker closes its copy, and the read end
            // of the pipe is kept in the map.
            close(errFd);
            const int id = nextId_++;
            children_[id] = Child{pid, fds[0]};
            return "ready " + std::to_string(id);
        }
        close(fds[0]);
        kill(pid, SIGKILL); // harmless when it has ended: it is not reaped yet
        int status = 0;
        waitpid(pid, &status, 0);
        // The child wrote through the same open file, so the offset sits at the end and must go
        // back to 0 before reading.
        lseek(errFd, 0, SEEK_SET);
        std::string err = readAll(errFd);
        close(errFd);
        // Caps the standard error text at 8000 bytes so the reply stays a bounded datagram.
        if (err.size() > 8000)
            err.resize(8000);
        return "exit " + std::to_string(exitCodeOf(status)) + "\n" + err;
    }

    // Setting pid to -1 makes a second call on the same child return -1 without sending another
    // signal.
    static int stopChild(Child& child) {
        if (child.pid <= 0)
            return -1;
        kill(child.pid, SIGTERM);
        const int code = waitForExit(child.pid, std::chrono::milliseconds(5000));
        close(child.stdoutFd);
        child.pid = -1;
        return code;
    }

    std::string simPath_;
    std::map<int, Child> children_;
    // Ids start at 1 and only grow, so an id is never reused after its child is stopped.
    int nextId_ = 1;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sim_broker ZELK_SIM_PATH\n");
        return 2;
    }
    // No SA_RESTART is set, so a signal interrupts recvfrom with EINTR and the loop sees the flag
    // without waiting for the timeout.
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is still 0, so bind picks a free port and getsockname reads it back for the "ready
    // PORT" line.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "sim_broker: no socket on 127.0.0.1: %s\n", std::strerror(errno));
        return 1;
    }
    // A receive wakes up now and then to see whether the broker is asked to end.
    timeval wake{0, 200 * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake);

    Broker broker(argv[1]);
    // The flush makes the line reach a reader even when standard output is a pipe.
    std::printf("ready %u\n", ntohs(address.sin_port));
    std::fflush(stdout);
    std::vector<char> buffer(65536);
    while (!stopRequested) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        // A receive timeout or EINTR gives -1, and an empty datagram gives 0. Neither gets a
        // reply, and the loop goes back to checking the stop flag.
        if (n <= 0)
            continue;
        const std::string reply =
            broker.handle(std::string(buffer.data(), static_cast<std::size_t>(n)));
        // The reply goes back to whatever address and port sent the request.
        sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
    close(fd);
    return 0;
}
