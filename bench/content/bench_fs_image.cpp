// Builds the file-system image of a generated web folder (about 2,000 files, 30 MB of
// .html, .js, .css and .png in nested folders) with the options window's defaults, and
// prints:
//  - the build's wall time as a ratio to deflating the same compressed files at level 9
//    with bare zlib (the files already in memory), goal at most 1.2;
//  - the build's peak memory as a ratio to the image size, goal at most 3. The build runs
//    in a child process of its own, so its peak is its own.
// Usage: bench_fs_image [files] [megabytes]
#include "fs_image_builder.h"
#include "fs_storage_rule.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using zelk::NoProgress;

const char* const kWords[] = {"device", "zelk",   "gpio",   "value", "network", "status",
                              "config", "button", "submit", "table", "row",     "input",
                              "output", "level",  "high",   "low",   "address", "mask"};

// Text that compresses about as well as hand-written web content.
std::string webText(std::mt19937& gen, std::size_t n, const std::string& kind) {
    std::string text;
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> number(0, 9999);
    auto add = [&text](std::initializer_list<std::string_view> pieces) {
        for (const std::string_view piece : pieces)
            text += piece;
    };
    // Whole lines are appended until the text reaches n, so the last line usually overshoots; the
    // resize cuts it back, e.g. with n = 100 and 130 bytes built, the first 100 are kept.
    while (text.size() < n) {
        const std::string a = kWords[word(gen)];
        const std::string b = kWords[word(gen)];
        const std::string x = std::to_string(number(gen));
        // y stays from 0 to 39, and is used both as a pixel margin and as an array index.
        const std::string y = std::to_string(number(gen) % 40);
        // Any kind other than .html and .css, in practice .js, gets function lines; .png never
        // reaches this function.
        if (kind == ".html")
            add({"<div class=\"", a, "\">\r\n    <span>", b, " ", x, "</span>  \r\n"});
        else if (kind == ".css")
            add({".", a, "-", x, " { margin: ", y, "px; color: #", x, "; }\n"});
        else
            add({"function ", a, x, "(a, b) { return a.", b, " + b[", y, "]; }\n"});
    }
    text.resize(n);
    return text;
}

struct Generated {
    std::size_t files = 0;
    std::uint64_t bytes = 0;
};

Generated generate(const fs::path& root, std::size_t fileCount, std::uint64_t totalBytes) {
    // The fixed seed makes each run write the same folder with the same contents.
    std::mt19937 gen(2312);
    const char* kinds[] = {".html", ".js", ".css", ".png"};
    // Sizes are uniform from 64 to 2 × mean − 64, centred on the mean: 30 MB over 2,000 files
    // gives a mean of 15,000 and a range of 64 to 29,936. fileCount must be above zero and the
    // mean at least 64 for this range to hold.
    const std::uint64_t mean = totalBytes / fileCount;
    std::uniform_int_distribution<std::uint64_t> size(64, 2 * mean - 64);
    Generated g;
    for (std::size_t i = 0; i < fileCount; ++i) {
        // Nested folders: a/b/c, up to three levels.
        fs::path folder = root;
        // k starts at i and is divided by 4 at each level; nesting stops when k is a multiple of 4
        // or after three levels, and each folder is named d plus k mod 7. For i = 6 this gives d6,
        // then k = 1 gives d1, then k = 0 stops: root/d6/d1. Any i divisible by 4 stays in root.
        for (std::size_t level = 0, k = i; level < 3 && k % 4 != 0; ++level, k /= 4)
            folder /= std::string(1, 'd').append(std::to_string(k % 7));
        fs::create_directories(folder);
        // Kinds cycle with i, so each kind takes a quarter of the files.
        const std::string kind = kinds[i % 4];
        const std::size_t n = static_cast<std::size_t>(size(gen));
        std::string content;
        if (kind == ".png") {
            // Picture files get random bytes from the generator, which deflate cannot shrink.
            content.resize(n);
            for (auto& c : content)
                c = static_cast<char>(gen());
        } else {
            content = webText(gen, n, kind);
        }
        const std::string name = std::string(1, 'f').append(std::to_string(i)).append(kind);
        std::ofstream(folder / name, std::ios::binary) << content;
        ++g.files;
        g.bytes += n;
    }
    return g;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The files the defaults compress, read into memory.
std::vector<std::string> compressedFiles(const fs::path& root,
                                         const zelk::FsUploadOptions& options) {
    std::vector<std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        // This is the same storage choice the builder makes with the defaults, from name and size,
        // so zlib is timed on exactly the files the image compresses.
        if (zelk::fsimage::chooseStorage(name, entry.file_size(), options) !=
            zelk::fsimage::Storage::Compressed)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Whole contents are read here so that the timed deflate never touches the disk.
        contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return contents;
}

// Level 9 raw deflate of each input in one call, as bare as zlib allows.
std::uint64_t bareDeflate(const std::vector<std::string>& inputs) {
    std::uint64_t out = 0;
    std::vector<unsigned char> buffer;
    for (const std::string& input : inputs) {
        // With a null stream, deflateBound gives zlib's conservative bound; the 64 spare bytes let
        // one Z_FINISH call finish each input.
        buffer.resize(deflateBound(nullptr, input.size()) + 64);
        z_stream zs{};
        // Negative window bits select raw deflate, with no zlib header or trailer in the count.
        deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        zs.avail_in = static_cast<uInt>(input.size());
        zs.next_out = buffer.data();
        zs.avail_out = static_cast<uInt>(buffer.size());
        deflate(&zs, Z_FINISH);
        out += zs.total_out;
        deflateEnd(&zs);
    }
    return out;
}

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // rfind from position 0 is a prefix test; atol then skips the spaces after the key and
        // stops at the kB unit.
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::string(key).size());
    }
    return -1;
}

// Sent to the parent as raw bytes through a pipe, so its fields must stay plain values.
struct BuildFigures {
    double seconds = 0;
    std::uint64_t imageBytes = 0;
    long rssBeforeKb = 0;
    long peakKb = 0;
    bool ok = false;
};

BuildFigures buildOnce(const fs::path& root, const zelk::FsUploadOptions& options) {
    BuildFigures f;
    f.rssBeforeKb = statusKb("VmRSS:");
    NoProgress progress;
    zelk::MemoryStream image;
    // Two bytes are written before the builder's output and count in imageBytes.
    image.write("\x3A\x26", 2);
    const auto start = Clock::now();
    const auto failure = zelk::FsImageBuilder(root.string(), options, progress).build(image);
    f.seconds = seconds(Clock::now() - start);
    // VmHWM is the process's peak resident size, read right after the build.
    f.peakKb = statusKb("VmHWM:");
    f.imageBytes = image.size();
    f.ok = !failure;
    if (failure)
        std::fprintf(stderr, "build failed: %s\n", failure->c_str());
    return f;
}

// One build in a child process, so that its peak memory is measured alone.
BuildFigures buildInChild(const fs::path& root, const zelk::FsUploadOptions& options) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFd[0]);
        const BuildFigures f = buildOnce(root, options);
        [[maybe_unused]] const auto written = write(pipeFd[1], &f, sizeof f);
        // _exit leaves without running destructors or exit handlers copied from the parent.
        _exit(0);
    }
    // Closing the write end lets read return 0 if the child dies before writing; f then keeps ok
    // false.
    close(pipeFd[1]);
    BuildFigures f;
    [[maybe_unused]] const auto got = read(pipeFd[0], &f, sizeof f);
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
    // Megabytes are decimal: 30 gives 30,000,000 bytes.
    const std::uint64_t megabytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 30;
    char pattern[] = "/tmp/zelk-bench-XXXXXX";
    // mkdtemp fills in the Xs in place, so pattern then names the folder that remove_all deletes.
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = fs::path(pattern) / "web";
    const Generated g = generate(root, files, megabytes * 1000 * 1000);
    // Options assembled from no choices, which are the options window's defaults.
    const zelk::FsUploadOptions options = zelk::assembleOptions({});

    // Warm the page cache, then take the best of a few runs of each.
    constexpr int kRuns = 3;
    BuildFigures best;
    double bestBuild = 1e9;
    // The first run also warms the page cache; the memory figures come from the fastest run, not
    // from separate bests.
    for (int i = 0; i < kRuns; ++i) {
        const BuildFigures f = buildInChild(root, options);
        if (!f.ok) {
            fs::remove_all(pattern);
            return 1;
        }
        if (f.seconds < bestBuild) {
            bestBuild = f.seconds;
            best = f;
        }
    }
    const std::vector<std::string> inputs = compressedFiles(root, options);
    std::uint64_t inputBytes = 0;
    for (const auto& s : inputs)
        inputBytes += s.size();
    double bestZlib = 1e9;
    std::uint64_t deflated = 0;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        deflated = bareDeflate(inputs);
        bestZlib = std::min(bestZlib, seconds(Clock::now() - start));
    }
    // The folder is removed before printing, as every figure is already in memory.
    fs::remove_all(pattern);

    const double peakBytes = static_cast<double>(best.peakKb) * 1024.0;
    // Peak minus the resident size before the build gives the growth due to the build alone, in
    // bytes.
    const double buildBytes = static_cast<double>(best.peakKb - best.rssBeforeKb) * 1024.0;
    std::printf("folder: %zu files, %llu bytes; compressed by the defaults: %zu files, %llu "
                "bytes -> %llu\n",
                g.files, static_cast<unsigned long long>(g.bytes), inputs.size(),
                static_cast<unsigned long long>(inputBytes),
                static_cast<unsigned long long>(deflated));
    std::printf("image: %llu bytes\n", static_cast<unsigned long long>(best.imageBytes));
    std::printf("build: %.3f s; bare zlib level 9: %.3f s; ratio %.3f (goal <= 1.2)\n", bestBuild,
                bestZlib, bestBuild / bestZlib);
    std::printf("peak memory: %.1f MB in all, %.1f MB above the start; ratio to the image "
                "%.2f in all, %.2f above the start (goal <= 3)\n",
                peakBytes / 1e6, buildBytes / 1e6, peakBytes / best.imageBytes,
                buildBytes / best.imageBytes);
    return 0;
}
