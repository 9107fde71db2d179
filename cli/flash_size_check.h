// The flash size each device announces, asked before a firmware upload so that an image
// that cannot fit is refused before its first block.
#pragma once

#include "user_texts.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zelk::cli {

// How long the devices have to answer.
inline constexpr std::uint64_t kFlashSizeWaitMs = 2000;

// Sends the search probe to each device's own address and takes the Announce replies that
// come from those addresses, until every device has answered or the wait is over. A device
// that did not answer is missing from the result.
std::map<std::string, std::uint32_t> announcedFlashSizes(const std::vector<std::string>& ips,
                                                         std::uint64_t waitMs);

// The refusal of an image larger than the flash.
std::string imageTooLargeForFlashText(std::uint64_t imageSize, std::uint32_t flashSize,
                                      Language language);

} // namespace zelk::cli
