// The gzip member writer: every member inflates with zlib's own gzip reader to the input,
// carries the fixed header and a true trailer, fits the room given to deflate, and leaves
// the bytes before it alone.
#include "fs_image_reader.h"
#include "gzip_member.h"

#include <vector>
#include <zlib.h>

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// zlib's gzip decoding (window bits 16 + 15): the member's bytes inflated, or nothing when
// zlib finds the member bad or not alone.
bool inflateGzip(const std::vector<std::uint8_t>& member, std::vector<std::uint8_t>& out) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        return false;
    zs.next_in = const_cast<Bytef*>(member.data());
    zs.avail_in = static_cast<uInt>(member.size());
    int result = Z_OK;
    std::uint8_t window[4096];
    while (result == Z_OK) {
        zs.next_out = window;
        zs.avail_out = sizeof window;
        result = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), window, window + (sizeof window - zs.avail_out));
    }
    const bool ok = result == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const int levelIndex = data[0] % 4;
    const std::size_t prefixSize = data[1] % 8;
    data += 2;
    size -= 2;
    const std::vector<std::uint8_t> input(data, data + size);

    // A member appended behind bytes already in the stream, as the image builder does.
    zelk::MemoryStream stream;
    const std::vector<std::uint8_t> prefix(prefixSize, 0xA5);
    stream.write(prefix.data(), prefix.size());
    check(zelk::gzip::appendMember(input, stream, levelIndex));
    const std::vector<std::uint8_t>& all = stream.bytes();
    check(stream.position() == all.size());
    check(std::equal(prefix.begin(), prefix.end(), all.begin()));
    const std::vector<std::uint8_t> member(all.begin() + static_cast<long>(prefixSize), all.end());

    const std::uint8_t header[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0x0B};
    check(member.size() >= 20 && std::equal(header, header + 10, member.begin()));
    check(member.size() <= 18 + zelk::gzip::deflateCapacity(size));
    const std::uint8_t* trailer = member.data() + member.size() - 8;
    check(le32(trailer) == crc32(0, input.data(), static_cast<uInt>(input.size())));
    check(le32(trailer + 4) == static_cast<std::uint32_t>(size));
    // The image's level: an empty file is the 20-byte member (one empty fixed-code block).
    if (size == 0 && levelIndex == zelk::gzip::kBestLevelIndex)
        check(member.size() == 20 && member[10] == 0x03 && member[11] == 0x00);

    std::vector<std::uint8_t> inflated;
    check(inflateGzip(member, inflated) && inflated == input);
    // The image reader's own check of a member agrees.
    const auto contentSize = zelk::fsimage::gzipMemberContentSize(member);
    check(contentSize && *contentSize == size);

    // The writer over a stream gives the same member at the destination's start.
    zelk::MemoryStream source(input);
    zelk::MemoryStream destination;
    destination.write("old", 3);
    check(zelk::gzip::writeMember(source, destination, levelIndex));
    check(destination.position() == 0 && destination.bytes() == member);
    return 0;
}
