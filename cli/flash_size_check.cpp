#include "flash_size_check.h"

#include "block_upload.h"
#include "interrupt.h"
#include "timed_discovery.h"
#include "u_ZelkInfo.h"

#include <algorithm>
#include <memory>

namespace zelk::cli {

namespace {

// Keeps the flash size of the first announce from each asked device. Only the device that
// was asked counts, not another one answering for it.
class FlashSizes : public DeviceListSink {
  public:
    explicit FlashSizes(const std::vector<std::string>& ips) : ips_(ips) {}
    void appendDevice(const std::string&, std::unique_ptr<TZelkWebInfo> record) override {
        if (std::find(ips_.begin(), ips_.end(), record->IP) != ips_.end())
            sizes.emplace(record->IP, record->flashSize());
    }
    std::map<std::string, std::uint32_t> sizes;

  private:
    const std::vector<std::string>& ips_;
};

} // namespace

std::map<std::string, std::uint32_t> announcedFlashSizes(const std::vector<std::string>& ips,
                                                         std::uint64_t waitMs) {
    FlashSizes found(ips);
    const auto allAnswered = [&] {
        return found.sizes.size() == ips.size() || interruptRequested();
    };
    // The probe needs no progress of its own: it is over within the wait.
    NoProgress progress;
    NoStatus status;
    UdpSocket socket;
    socket.setTimeout(kDiscoveryTimeoutMs);
    runTimedDiscovery(socket, ips, waitMs, progress, status, found, allAnswered, steadyMilliseconds,
                      RecordReading::AnnounceOnly);
    return std::move(found.sizes);
}

std::string imageTooLargeForFlashText(std::uint64_t imageSize, std::uint32_t flashSize,
                                      Language language) {
    return text(TextId::LargerThanFlash, language,
                {std::to_string(imageSize), std::to_string(flashSize)});
}

} // namespace zelk::cli
