// One simulated device: what it answers to each datagram, with the faults of its
// configuration that change the content of its answers. When and from where the answers go
// is the simulator's part.
#pragma once

#include "device_config.h"
#include "sim_log.h"
#include "upload_receiver.h"

#include <string>
#include <vector>

namespace zelk::sim {

class Device {
  public:
    Device(DeviceConfig config, const std::string& storeDir, SimLog& log);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const DeviceConfig& config() const { return config_; }
    // The device's address text, its name in the log and the stream files.
    const std::string& name() const { return name_; }

    // The answers to one received datagram, in the order they go out; none when the device
    // stays silent.
    std::vector<Datagram> answer(const std::uint8_t* data, std::size_t length);

  private:
    std::vector<Datagram> properAnswer(const std::uint8_t* data, std::size_t length);

    DeviceConfig config_;
    std::string name_;
    SimLog& log_;
    UploadReceiver uploads_;
};

} // namespace zelk::sim
