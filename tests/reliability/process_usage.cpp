/*
 * Takes a snapshot of this process: it counts the entries under /proc/self/fd, adds malloc's
 * in-use and mmapped heap bytes from mallinfo2, and reads VmRSS from /proc/self/status;
 * heapFigureIsReal says whether that heap number can be trusted.
 */
#include "process_usage.h"

#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>

namespace zelk::test {

ProcessUsage processUsage() {
    ProcessUsage u;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++u.openDescriptors;
    // The listing's own descriptor was open while it counted.
    if (u.openDescriptors > 0)
        --u.openDescriptors;
    const struct mallinfo2 info = mallinfo2();
    // uordblks covers chunks in the arenas and hblkhd blocks served by mmap, so large allocations
    // count too.
    u.heapInUse = info.uordblks + info.hblkhd;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            u.residentKiB = std::stoul(line.substr(6));
    return u;
}

bool heapFigureIsReal() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

} // namespace zelk::test
