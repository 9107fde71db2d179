// The Windows form of SimProcess, for the test programs built for Windows and run under Wine.
// Such a program cannot start the Linux zelk-sim itself, so it asks sim_broker, a native
// helper that the test script starts and names in ZELK_SIM_BROKER ("127.0.0.1:PORT"), to
// start and stop it. The folders stay the test's own: their Windows paths are handed to the
// simulator in the Linux form that Wine gives them.
#include "sim_process.h"

#include "utf8_path.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

namespace zelk::test {

namespace {

using Clock = std::chrono::steady_clock;

// As on Linux: the exit code, here taken from the broker's exit reply, that means an address could
// not be bound, and the cap on attempts.
constexpr int kBindFailed = 1;
constexpr int kAddressAttempts = 8;

// The first call, without a buffer, returns the number of wide characters; the second fills a
// string of exactly that size. An empty input gives an empty result.
std::wstring wideOf(const std::string& utf8) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// The Linux path of a Windows path, as Wine maps it (kernel32's wine_get_unix_file_name).
std::string unixPathOf(const std::string& windowsPath) {
    using Convert = char*(CDECL*)(const wchar_t*);
    // The export is looked up at run time because it exists only under Wine; elsewhere
    // GetProcAddress gives null and the error below says that Wine is needed.
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        throw std::runtime_error("zelk-sim runs on the Linux side: these tests need Wine");
    const std::wstring wide = wideOf(windowsPath);
    char* unixPath = convert(wide.c_str());
    if (!unixPath)
        throw std::runtime_error("Wine gives no Linux path for " + windowsPath);
    std::string result(unixPath);
    // The returned text is copied into result before HeapFree releases it.
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

// One request to the broker and its answer, matched by a token of its own.
std::string askBroker(const std::string& request, std::chrono::milliseconds timeout) {
    // The initialiser of a function-local static starts Winsock once per process; a failure is
    // remembered and makes every call throw.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    const char* where = std::getenv("ZELK_SIM_BROKER");
    if (!started || !where || !*where)
        throw std::runtime_error("ZELK_SIM_BROKER is not set: run the Windows tests through "
                                 "scripts/test-windows-gui.sh, which starts sim_broker");
    const std::string text(where);
    const auto colon = text.rfind(':');
    sockaddr_in broker{};
    broker.sin_family = AF_INET;
    broker.sin_port = htons(static_cast<u_short>(std::atoi(text.substr(colon + 1).c_str())));
    // inet_pton accepts only a numeric IPv4 address, so a host name fails here.
    if (colon == std::string::npos ||
        inet_pton(AF_INET, text.substr(0, colon).c_str(), &broker.sin_addr) != 1)
        throw std::runtime_error("ZELK_SIM_BROKER is not ADDRESS:PORT: " + text);

    // UDP: one datagram carries the request and one the reply, with no connection.
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        throw std::runtime_error("no socket for the broker");
    // Closer closes the socket on every return and on every throw.
    struct Closer {
        SOCKET s;
        ~Closer() { closesocket(s); }
    } closer{s};
    // Tokens read PID-COUNTER; for example, process 4242's third request carries 4242-3.
    static std::atomic<unsigned> tokens{1};
    const std::string token =
        std::to_string(GetCurrentProcessId()) + "-" + std::to_string(tokens++);
    const std::string datagram = token + " " + request;
    if (sendto(s, datagram.data(), static_cast<int>(datagram.size()), 0,
               reinterpret_cast<const sockaddr*>(&broker), sizeof broker) == SOCKET_ERROR)
        throw std::runtime_error("cannot reach the broker at " + text);
    const auto deadline = Clock::now() + timeout;
    // 64 KiB holds the largest UDP payload, so a long error text in a reply is not cut short.
    std::string buffer(65536, '\0');
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("the broker at " + text + " did not answer: " + request);
        const DWORD wait = static_cast<DWORD>(left.count());
        // Winsock takes SO_RCVTIMEO as a DWORD of milliseconds. It is set again on each pass to
        // the time left, so recv never waits past the deadline.
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
        const int n = recv(s, buffer.data(), static_cast<int>(buffer.size()), 0);
        // A timeout or error from recv just loops; the deadline check above then throws.
        if (n <= 0)
            continue;
        const std::string reply(buffer.data(), static_cast<std::size_t>(n));
        // A prefix test at position 0: reply "4242-3 ready 77" yields "ready 77"; replies with
        // another token are dropped.
        if (reply.rfind(token + " ", 0) == 0)
            return reply.substr(token.size() + 1);
    }
}

} // namespace

// Same formula as the Linux form with the Windows process id; for example, id 400 and the first
// call give 127.16.2.1.
std::string nextLoopbackAddress() {
    static std::atomic<unsigned> counter{0};
    const unsigned n = counter++;
    const auto pid = static_cast<unsigned>(GetCurrentProcessId());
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

// stop throws when the broker does not answer, and a destructor must not let that escape.
SimProcess::~SimProcess() {
    try {
        stop();
    } catch (...) {
        // The broker stops what is left when the script ends it.
    }
}

void SimProcess::start(SimConfig config) {
    // The broker starts zelk-sim itself, so nothing can be put in front of it.
    if (!config.launcher.empty())
        throw std::invalid_argument("SimConfig: no launcher for the Windows tests");
    // pathFromUtf8 makes sure a folder with non-ASCII characters is created under its real name.
    std::filesystem::create_directory(pathFromUtf8(storeDir()));
    const bool chooseAddresses = config.addresses.empty();
    if (!chooseAddresses && config.addresses.size() != config.devices.size())
        throw std::invalid_argument("SimConfig: one address per device needed");

    for (int attempt = 1;; ++attempt) {
        addresses_ = config.addresses;
        if (chooseAddresses)
            for (std::size_t i = 0; i < config.devices.size(); ++i)
                addresses_.push_back(nextLoopbackAddress());

        std::string request = "start " + std::to_string(config.readyTimeout.count());
        const auto add = [&request](const std::string& arg) { request += "\n" + arg; };
        for (std::size_t i = 0; i < addresses_.size(); ++i) {
            add("--device");
            add(addresses_[i] + (config.devices[i].empty() ? "" : "," + config.devices[i]));
        }
        if (config.store) {
            add("--store");
            // The simulator runs on the Linux side, so it gets the Linux form of each path.
            add(unixPathOf(storeDir()));
        }
        add("--log");
        add(unixPathOf(dir_.file("sim.log")));
        for (const std::string& arg : config.extraArgs)
            add(arg);

        // The simulator gets its readyTimeout, and the broker 5 seconds more to start it and
        // answer.
        const std::string reply =
            askBroker(request, config.readyTimeout + std::chrono::milliseconds(5000));
        if (reply.rfind("ready ", 0) == 0) {
            // "ready PID" carries the simulator's process id after 6 characters; stop hands it
            // back to the broker.
            pid_ = static_cast<pid_t>(std::atoi(reply.c_str() + 6));
            return;
        }
        int code = -1;
        std::string err = reply;
        // An exit reply holds "exit CODE" on its first line and the error output after it. Any
        // other reply is kept whole as the error, with code -1, which never retries.
        if (reply.rfind("exit ", 0) == 0) {
            code = std::atoi(reply.c_str() + 5);
            const auto lineEnd = reply.find('\n');
            err = lineEnd == std::string::npos ? std::string() : reply.substr(lineEnd + 1);
        }
        // As on Linux: attempts 1 to 7 retry after a bind failure on chosen addresses.
        if (chooseAddresses && code == kBindFailed && attempt < kAddressAttempts)
            continue; // another test program holds one of the addresses
        throw std::runtime_error("zelk-sim did not get ready (exit code " + std::to_string(code) +
                                 "): " + err);
    }
}

int SimProcess::stop() {
    // Only the first call after a successful start asks the broker; a throw from askBroker leaves
    // pid_ set, so a later call asks again.
    if (pid_ > 0) {
        const std::string reply =
            askBroker("stop " + std::to_string(pid_), std::chrono::milliseconds(10000));
        pid_ = -1;
        // "stopped CODE" gives the exit code; any other reply gives -1.
        exitCode_ = reply.rfind("stopped ", 0) == 0 ? std::atoi(reply.c_str() + 8) : -1;
    }
    return exitCode_;
}

} // namespace zelk::test
