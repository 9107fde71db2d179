// Starts the device simulator zelk-sim for a test and stops it again.
//
// The simulator writes one log line per event; the lines tests look for are
//   recv DEV from IP:PORT len=N cmd=C seq=S      every datagram a device receives
//   sent DEV to IP:PORT from IP:PORT len=N cmd=C seq=S
//   stream DEV cmd=C bytes=N crc=ok|bad[ end]    after each accepted upload block
//   refused DEV cmd=C seq=S: REASON              an upload block the device did not take
// where DEV is the device's address (cmd=- seq=- when a datagram is shorter than 4 bytes).
// "crc=ok" says the Block CRC of block 0 matches the bytes received so far; "end" marks a
// block shorter than 512 bytes, the last one of its stream.
#pragma once

#include "temp_dir.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zelk::test {

// The next loopback address of this test program: 127.X.Y.Z with X and Y taken from the
// process id and Z from a counter, so that test programs running at the same time do not
// meet. Never one of 127.0.0.x.
std::string nextLoopbackAddress();

struct SimConfig {
    // One entry per device: the switches written after its address in --device, without the
    // leading comma ("silent=5,delay=5:200"), or "" for a device with default properties.
    std::vector<std::string> devices{""};
    // Fixed device addresses (one per entry of devices), e.g. inside a network namespace.
    // Empty: fresh loopback addresses are chosen, and others are tried when binding fails.
    std::vector<std::string> addresses;
    // Further command-line arguments, as they stand.
    std::vector<std::string> extraArgs;
    // Put before the simulator's path, e.g. {"ip", "netns", "exec", "ws"}; must exec it.
    std::vector<std::string> launcher;
    std::chrono::milliseconds readyTimeout{5000};
    // False: no --store, so the devices check the uploads but keep nothing on disk.
    bool store = true;
};

class SimProcess {
  public:
    // Starts zelk-sim (no shell) with --store and --log in a fresh temporary folder and waits
    // for its "ready" line. Throws std::runtime_error carrying the simulator's error output
    // when it exits or is not ready within the time limit.
    explicit SimProcess(SimConfig config = {});
    // One device per entry of devices, on fresh loopback addresses.
    explicit SimProcess(std::vector<std::string> devices);
    // Stops the simulator (stop()) and removes the temporary folder.
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& address(std::size_t device = 0) const { return addresses_.at(device); }
    const std::vector<std::string>& addresses() const { return addresses_; }
    pid_t pid() const { return pid_; }

    // The folder given as --store.
    std::string storeDir() const { return dir_.file("store"); }
    // Where the simulator stores the stream of a device's upload with this command code.
    std::string storedFile(std::size_t device, std::uint16_t command) const;
    // The stored stream's bytes; empty when there is no file.
    std::vector<std::uint8_t> storedBytes(std::size_t device, std::uint16_t command) const;

    // The whole log so far.
    std::string log() const;
    // How many log lines contain text.
    std::size_t countLog(const std::string& text) const;
    // Waits until at least `occurrences` log lines contain text; false at the time limit.
    bool waitForLog(const std::string& text, std::size_t occurrences = 1,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;

    // Sends SIGTERM to the simulator's pid and waits for it; its exit code, or -1 when it
    // ended by a signal. Later calls return the first result.
    int stop();

  private:
    void start(SimConfig config);

    TempDir dir_;
    std::vector<std::string> addresses_;
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    int exitCode_ = -1;
};

// The whole of a file (UTF-8 path) a simulator or a run wrote; empty when it cannot be read.
std::string readWholeFile(const std::string& path);

// The outcome of a simulator run to its end (for option errors, --help).
struct SimRun {
    int exitCode = -1; // -1 when it ended by a signal or had to be killed
    std::string out;
    std::string err;
};
// Runs zelk-sim with args and waits for it to end, killing it after the time limit.
SimRun runSim(const std::vector<std::string>& args,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

} // namespace zelk::test
