// zelk-sim: plays Zelk devices on UDP port 2312 of local addresses for tests and demos.
#include "sim_log.h"
#include "sim_options.h"
#include "simulator.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int) {
    stopRequested = 1;
}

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

    // The stop signals stay blocked except while the loop waits, so none is missed.
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        zelk::sim::Simulator simulator(options, *log);
        std::puts("ready");
        std::fflush(stdout);
        simulator.run(stopRequested, waitMask);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "zelk-sim: %s\n", e.what());
        return kExitBind;
    }
    return 0;
}
