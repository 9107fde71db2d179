/*
 * Decodes gzip members in two independent ways, in process with zlib and through the system gzip
 * program, so tests can check a member against both. It also holds small byte-file helpers and
 * runProgram, which finds a program on the PATH, runs it with the test's environment and waits for
 * it.
 */
#include "gzip_readers.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <zlib.h>

extern char** environ;

namespace zelk::test {

std::optional<Bytes> gunzipWithZlib(const Bytes& member) {
    z_stream zs{};
    // Adding 16 to 15 asks zlib for gzip decoding only, with the largest window, so a raw zlib or
    // deflate stream is refused.
    if (inflateInit2(&zs, 16 + 15) != Z_OK)
        return std::nullopt;
    Bytes out;
    std::uint8_t buffer[65536];
    zs.next_in = const_cast<Bytef*>(member.data());
    zs.avail_in = static_cast<uInt>(member.size());
    int rc = Z_OK;
    // Each pass empties the buffer into out. Z_BUF_ERROR with no input left means the member ended
    // early, and the loop stops instead of spinning.
    while (rc == Z_OK) {
        zs.next_out = buffer;
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - zs.avail_out));
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            break;
    }
    // Only a stream end that used every input byte counts, so bytes after the member give nothing.
    const bool whole = rc == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    if (!whole)
        return std::nullopt;
    return out;
}

int runProgram(const std::vector<std::string>& argv, const std::string& outPath) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened only in the child and truncates outPath, so the test's own standard
    // output is untouched.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::optional<Bytes> gunzipWithProgram(const Bytes& member, const std::string& folder) {
    const std::string gz = folder + "/member.gz";
    const std::string out = folder + "/member.out";
    writeBytes(gz, member);
    // The check runs first, so a damaged member fails before any output is written. On either
    // failure the written files stay in folder.
    if (runProgram({"gzip", "-t", gz}) != 0)
        return std::nullopt;
    if (runProgram({"gzip", "-dc", gz}, out) != 0)
        return std::nullopt;
    Bytes result = readBytes(out);
    std::remove(gz.c_str());
    std::remove(out.c_str());
    return result;
}

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

} // namespace zelk::test
