// zelk-sim: plays Zelk devices on UDP port 2312 of local addresses for tests and demos.
#include "sim_log.h"
#include "sim_options.h"
#include "simulator.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace {

constexpr int kExitBind = 1;
constexpr int kExitOptions = 2;

} // namespace

int main(int argc, char** argv) {
    zelk::sim::SimOptions options;
    try {
        options = zelk::sim::parseOptions({argv + 1, argv + argc});
    } catch (const zelk::sim::OptionError& e) {
        std::fprintf(stderr, "zelk-sim: %s\nTry 'zelk-sim --help'.\n", e.what());
        return kExitOptions;
    }
    if (options.help) {
        std::fputs(zelk::sim::helpText().c_str(), stdout);
        return 0;
    }

    std::unique_ptr<zelk::sim::SimLog> log;
    try {
        if (options.quiet)
            log = std::make_unique<zelk::sim::SimLog>(zelk::sim::SimLog::Quiet{});
        else if (options.logPath.empty())
            log = std::make_unique<zelk::sim::SimLog>();
        else
            log = std::make_unique<zelk::sim::SimLog>(options.logPath);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "zelk-sim: --log: %s\nTry 'zelk-sim --help'.\n", e.what());
        return kExitOptions;
    }

    // SIGINT and SIGTERM stay blocked in every thread; one thread takes them with sigwait and
    // stops the simulator, which also ends a wait in progress.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<zelk::sim::Simulator> simulator;
    try {
        simulator = std::make_unique<zelk::sim::Simulator>(options, *log);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "zelk-sim: %s\n", e.what());
        return kExitBind;
    }
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        simulator->stop();
    });
    std::puts("ready");
    std::fflush(stdout);
    int status = 0;
    try {
        simulator->run();
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "zelk-sim: %s\n", e.what());
        status = kExitBind;
        // The stopper still waits for a signal: give it one, it is blocked everywhere else.
        pthread_kill(stopper.native_handle(), SIGTERM);
    }
    stopper.join();
    return status;
}
