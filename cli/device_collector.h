// The devices a search found, in the order they first answered: one entry per device (MAC
// and address), however many announces it sent, with the count of them. A host that
// answers one probe thousands of times still gives one line.
#pragma once

#include "sinks.h"
#include "u_ZelkInfo.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zelk::cli {

struct FoundDevice {
    std::string macText;
    // The record of its first announce.
    std::unique_ptr<TZelkWebInfo> record;
    std::uint64_t announces = 1;
};

class DeviceCollector : public DeviceListSink {
  public:
    void appendDevice(const std::string& text, std::unique_ptr<TZelkWebInfo> record) override;
    const std::vector<FoundDevice>& devices() const { return devices_; }

  private:
    std::vector<FoundDevice> devices_;
    // (MAC text, address) -> index in devices; many distinct announces stay cheap.
    std::map<std::pair<std::string, std::string>, std::size_t> index_;
};

} // namespace zelk::cli
