/*
 * Keeps one entry per (MAC text, address) pair in first-answer order; each repeat announce only
 * raises that entry's count.
 */
#include "device_collector.h"

namespace zelk::cli {

void DeviceCollector::appendDevice(const std::string& text, std::unique_ptr<TZelkWebInfo> record) {
    // The key is stored with the index the entry will get, which is the vector's current size; a
    // pair already present leaves the map as it was and reports isNew false.
    const auto [slot, isNew] = index_.try_emplace({text, record->IP}, devices_.size());
    if (!isNew) {
        ++devices_[slot->second].announces;
        return;
    }
    devices_.push_back({text, std::move(record)});
}

} // namespace zelk::cli
