// The simulator's command line.
#pragma once

#include "device_config.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace zelk::sim {

struct SimOptions {
    std::vector<DeviceConfig> devices;
    std::string storeDir; // empty: streams are checked and logged but not stored
    std::string logPath;  // empty: the log goes to stderr
    bool quiet = false;   // no log at all (throughput measurements)
    bool help = false;
};

// A command line the simulator cannot run with; what() says why.
class OptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Throws OptionError.
SimOptions parseOptions(const std::vector<std::string>& args);

std::string helpText();

} // namespace zelk::sim
