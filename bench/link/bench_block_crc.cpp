// Block CRC over 32 MiB against zlib's crc32 over the same buffer, in the same run.
// Prints both times and their ratio; the goal is a ratio of at most 3.
#include "block_crc.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t kSize = 32u * 1024 * 1024;
constexpr int kRounds = 7;

template <typename F> double bestSeconds(F&& run) {
    double best = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace

int main() {
    std::vector<std::uint8_t> data(kSize);
    std::uint32_t x = 2463534242u;
    for (auto& b : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    // The results are printed so that neither loop can be left out.
    zelk::MemoryStream stream(data);
    std::uint16_t block = 0;
    const double blockSeconds = bestSeconds([&] { block = zelk::blockCrc(stream); });
    uLong zlibCrc = 0;
    const double zlibSeconds = bestSeconds([&] {
        zlibCrc = crc32(0L, Z_NULL, 0);
        zlibCrc = crc32_z(zlibCrc, data.data(), data.size());
    });
    const double mib = static_cast<double>(kSize) / (1024.0 * 1024.0);
    std::printf("Block CRC over %.0f MiB (stream): %8.2f ms  %8.1f MiB/s  crc=0x%04X\n", mib,
                blockSeconds * 1e3, mib / blockSeconds, block);
    std::printf("zlib crc32 over %.0f MiB:         %8.2f ms  %8.1f MiB/s  crc=0x%08lX\n", mib,
                zlibSeconds * 1e3, mib / zlibSeconds, zlibCrc);
    const double ratio = blockSeconds / zlibSeconds;
    std::printf("ratio Block CRC / zlib crc32: %.2f (goal <= 3): %s\n", ratio,
                ratio <= 3.0 ? "met" : "NOT met");
    return 0;
}
