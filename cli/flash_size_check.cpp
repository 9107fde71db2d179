#include "flash_size_check.h"

#include "block_upload.h"
#include "device_collector.h"
#include "interrupt.h"
#include "timed_discovery.h"

#include <algorithm>

namespace zelk::cli {

std::map<std::string, std::uint32_t> announcedFlashSizes(const std::vector<std::string>& ips,
                                                         std::uint64_t waitMs) {
    std::map<std::string, std::uint32_t> sizes;
    DeviceCollector collector;
    const auto takeNew = [&] {
        for (const FoundDevice& device : collector.devices) {
            const std::string& sender = device.record->IP;
            // Only the device that was asked counts, not another one answering for it.
            if (std::find(ips.begin(), ips.end(), sender) != ips.end())
                sizes.emplace(sender, device.record->flashSize());
        }
        collector.devices.clear();
        return sizes.size() == ips.size() || interruptRequested();
    };
    // The probe needs no progress of its own: it is over within the wait.
    NoProgress progress;
    NoStatus status;
    UdpSocket socket;
    socket.setTimeout(kDiscoveryTimeoutMs);
    runTimedDiscovery(socket, ips, waitMs, progress, status, collector, takeNew, steadyMilliseconds,
                      RecordReading::AnnounceOnly);
    takeNew();
    return sizes;
}

std::string imageTooLargeForFlashText(std::uint64_t imageSize, std::uint32_t flashSize,
                                      Language language) {
    return text(TextId::LargerThanFlash, language,
                {std::to_string(imageSize), std::to_string(flashSize)});
}

} // namespace zelk::cli
