// A device list that keeps the devices a search found, in the order they answered.
#pragma once

#include "sinks.h"
#include "u_ZelkInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace zelk::cli {

struct FoundDevice {
    std::string macText;
    std::unique_ptr<TZelkWebInfo> record;
};

class DeviceCollector : public DeviceListSink {
  public:
    void AppendDevice(const std::string& text, std::unique_ptr<TZelkWebInfo> record) override {
        devices.push_back({text, std::move(record)});
    }
    std::vector<FoundDevice> devices;
};

} // namespace zelk::cli
