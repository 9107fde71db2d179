/*
 * Implements the namespace fixture. SetUp runs ZELK_NEED_NAMESPACES and builds a new lab for each
 * test. startDevice launches one simulated device in the device namespace, then moves the test
 * thread into the workstation one. The stored helpers find the device's saved upload by its file
 * name and need startDevice to have run.
 */
#include "lab_test.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace zelk::test {

void LabTest::SetUp() {
    ZELK_NEED_NAMESPACES();
    lab_ = std::make_unique<NetnsLab>();
}

SimProcess& LabTest::startDevice(const std::string& switches) {
    SimConfig config;
    config.devices = {switches};
    config.addresses = {"0.0.0.0"};
    config.launcher = lab_->launcher(NetnsLab::Host::Device);
    sim_ = std::make_unique<SimProcess>(config);
    lab_->enterWorkstation();
    return *sim_;
}

std::string LabTest::storedPath(std::uint16_t command) const {
    const std::string suffix = "-cmd" + std::to_string(command) + ".bin";
    std::error_code ec;
    // A missing store directory sets ec instead of throwing, so the result is empty. The first
    // name ending in -cmdN.bin wins, for example one ending in -cmd7.bin for command 7.
    for (const auto& entry : std::filesystem::directory_iterator(sim_->storeDir(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return entry.path().string();
    }
    return {};
}

std::vector<std::uint8_t> LabTest::stored(std::uint16_t command) const {
    const std::string path = storedPath(command);
    if (path.empty())
        return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void LabTest::forgetStored(std::uint16_t command) const {
    const std::string path = storedPath(command);
    if (!path.empty())
        std::filesystem::remove(path);
}

} // namespace zelk::test
