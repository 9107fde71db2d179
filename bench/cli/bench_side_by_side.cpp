// Side-by-side uploads: zelk firmware sends 1 MiB to four simulated devices at once, each
// replying 2 ms late to every block, and the time is compared with one such upload alone.
// Prints both times and their ratio; the goal is at most 1.3.
// Usage: bench_side_by_side [rounds]   (the best of each is taken; default 3)
#include "sim_process.h"
#include "temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kImageBytes = 1024 * 1024;
constexpr double kGoal = 1.3;

// Runs zelk firmware --force and returns its wall time in seconds; exits on failure.
double timedUpload(const std::vector<std::string>& devices, const std::string& image) {
    std::vector<std::string> args = {ZELK_PATH, "firmware", "--force"};
    args.insert(args.end(), devices.begin(), devices.end());
    args.push_back(image);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", ZELK_PATH);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "zelk firmware failed (status %d)\n", status);
        std::exit(1);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    zelk::test::TempDir dir;
    const std::string image = dir.file("image.bin");
    {
        std::ofstream out(image, std::ios::binary);
        std::uint32_t x = 12345;
        for (std::size_t i = 0; i < kImageBytes; ++i) {
            x = x * 1664525u + 1013904223u;
            out.put(static_cast<char>(x >> 24));
        }
    }
    zelk::test::SimProcess sim(std::vector<std::string>(4, "delay=2:2"));

    double alone = 1e9;
    double four = 1e9;
    for (int round = 0; round < rounds; ++round) {
        alone = std::min(alone, timedUpload({sim.address(0)}, image));
        four = std::min(four, timedUpload(sim.addresses(), image));
    }
    const double ratio = four / alone;
    std::printf("1 MiB to 1 device, 2 ms reply delay:       %.2f s\n", alone);
    std::printf("1 MiB to 4 devices side by side:           %.2f s\n", four);
    std::printf("ratio four / one: %.2f (goal <= %.1f) %s\n", ratio, kGoal,
                ratio <= kGoal ? "met" : "NOT MET");
    return 0;
}
