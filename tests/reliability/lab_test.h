// The fixture of the tests on the namespace network: a lab, one simulated device in the
// device namespace (on 0.0.0.0, so that it hears the search's broadcasts), and the test
// thread inside the workstation namespace.
#pragma once

#include "netns_lab.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelk::test {

class LabTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Starts the device with the simulator's switches ("" for none), then enters the
    // workstation namespace.
    SimProcess& startDevice(const std::string& switches = "");
    NetnsLab& lab() { return *lab_; }
    SimProcess& sim() { return *sim_; }

    // The stream the device stored for an upload with this command; empty when none.
    std::vector<std::uint8_t> stored(std::uint16_t command) const;
    // Forgets the stored stream, so that the next upload's is seen alone.
    void forgetStored(std::uint16_t command) const;
    // The simulator's log lines that contain text.
    std::size_t logLines(const std::string& text) const { return sim_->countLog(text); }

  private:
    std::string storedPath(std::uint16_t command) const;

    // Declared first: removed last, after the simulator inside it has stopped.
    std::unique_ptr<NetnsLab> lab_;
    std::unique_ptr<SimProcess> sim_;
};

} // namespace zelk::test
