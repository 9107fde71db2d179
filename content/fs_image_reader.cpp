/*
 * Checks a file-system image byte by byte and returns its entries in order, or the first reason it
 * is malformed. readImage walks the headers that follow the magic. For each one, readEntry checks
 * name, type, size and path against PathOwners, the map of every path read so far; this is how
 * repeated paths and parents not yet listed are caught. Files whose path ends in the gzip suffix
 * are then inflated in full by gzipMemberContentSize. The walk stops at the first all-zero header,
 * and any bytes after that terminator are also an error.
 */
#include "fs_image_reader.h"

#include "gzip_member.h"
#include "protocol.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <zlib.h>

namespace zelk::fsimage {

namespace {

constexpr std::uint8_t kGzipId1 = 0x1F;
constexpr std::uint8_t kGzipId2 = 0x8B;
constexpr std::uint8_t kGzipDeflate = 8;

std::string at(std::uint64_t offset) {
    return " at byte " + std::to_string(offset);
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Precondition: path starts with "/" and is not "/" itself. "/a" has its slash at 0 and gives "/",
// and "/a/b" gives "/a".
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool allZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// The name field: the path bytes before the first zero, and only zeros after it.
std::optional<std::string> nameOf(std::span<const std::uint8_t> header) {
    const auto field = header.first(kNameField);
    const auto zero = std::find(field.begin(), field.end(), std::uint8_t{0});
    // A field with no zero at all is refused, so a stored path is always shorter than the field.
    if (zero == field.end() || !allZero({zero, field.end()}))
        return std::nullopt;
    return std::string(field.begin(), zero);
}

// An entry already read: its number (the first entry is 1) and type.
struct PathOwner {
    std::size_t number;
    EntryType type;
};
using PathOwners = std::map<std::string, PathOwner>;

std::string typeName(EntryType type) {
    return type == kFolder ? "folder" : "file";
}

std::string entryText(std::size_t number, const std::string& path, EntryType type) {
    std::string text = "entry ";
    text += std::to_string(number);
    text += " \"";
    text += path;
    text += "\" (";
    text += typeName(type);
    text += ")";
    return text;
}

// A path with an empty part ("//a", "/a/") or a "." or ".." part names no one place: the
// builder never writes one, and a device may take it for another entry's path.
bool hasEmptyOrDotPart(const std::string& path) {
    // Parts are read from byte 1, after the leading slash, and the loop runs while start <= size,
    // so a trailing slash yields a final empty part. "/a/" gives "a" and then "", and is refused,
    // while "/a" stops after "a". "/" alone gives one empty part, which is why the caller skips
    // this test for the root.
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view part = std::string_view(path).substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// Reads entry number (the first is 1) from its header at offset; empty text when it is a
// good entry.
std::string readEntry(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::size_t number,
                      const PathOwners& owners, ImageEntry& entry) {
    const auto header = bytes.subspan(static_cast<std::size_t>(offset), kHeaderSize);
    const std::optional<std::string> name = nameOf(header);
    if (!name)
        return "entry name without its terminating zero, or with bytes after it," + at(offset);
    entry.path = *name;
    entry.headerOffset = offset;
    entry.storedSize = proto::getLE32(header.data() + kSizeOffset);
    const std::uint8_t type = header[kTypeOffset];
    if (type != kFile && type != kFolder)
        return "entry \"" + entry.path + "\" has the unknown type " + std::to_string(type) +
               at(offset);
    entry.type = static_cast<EntryType>(type);
    if (entry.path.empty() || entry.path.front() != '/')
        return "entry \"" + entry.path + "\" has no absolute path" + at(offset);
    if (entry.type == kFolder && entry.storedSize != 0)
        return "folder entry \"" + entry.path + "\" has a size" + at(offset);
    if (entry.path != "/" && hasEmptyOrDotPart(entry.path))
        return entryText(number, entry.path, entry.type) +
               " has an empty, \".\" or \"..\" name in its path" + at(offset);
    // Only earlier entries are looked up, so the root can appear once and a folder and a file
    // cannot share a path. The message names both entry numbers.
    if (const auto owner = owners.find(entry.path); owner != owners.end())
        return entryText(number, entry.path, entry.type) + " repeats the path of " +
               entryText(owner->second.number, entry.path, owner->second.type) + at(offset);
    if (entry.path != "/") {
        // The parent must already be in owners and be a folder, so an entry under a file, or one
        // listed before its folder, fails here.
        const auto parent = owners.find(parentOf(entry.path));
        if (parent == owners.end() || parent->second.type != kFolder)
            return "entry \"" + entry.path + "\" is not inside a folder listed before it" +
                   at(offset);
    }
    // The data and the terminator must still follow.
    const std::uint64_t room = bytes.size() - offset - kHeaderSize;
    // The caller has checked that a whole header fits, so room cannot wrap. storedSize > room is
    // tested first so room - storedSize cannot wrap either. With 100 bytes after the header and
    // storedSize 40, 60 remain, and those must hold at least one header for the terminator.
    if (entry.storedSize > room || room - entry.storedSize < kHeaderSize)
        return "entry \"" + entry.path + "\" declares " + std::to_string(entry.storedSize) +
               " bytes of data, but the image ends before them and its terminator (image cut "
               "short?)" +
               at(offset);
    return {};
}

} // namespace

// Only a member with the deflate method and no flag bits is accepted. No optional fields then
// follow, so the deflate data starts right after the fixed header and ends right before the
// trailer of CRC-32 and size.
std::optional<std::uint32_t> gzipMemberContentSize(std::span<const std::uint8_t> member) {
    constexpr std::size_t kMinimum = gzip::kHeaderSize + gzip::kTrailerSize;
    if (member.size() < kMinimum || member[0] != kGzipId1 || member[1] != kGzipId2 ||
        member[2] != kGzipDeflate || member[3] != 0)
        return std::nullopt;
    const std::uint32_t storedCrc = proto::getLE32(member.data() + member.size() - 8);
    const std::uint32_t storedSize = proto::getLE32(member.data() + member.size() - 4);

    z_stream stream{};
    // Negative window bits make zlib inflate raw deflate data, since the header and trailer are
    // handled here by hand.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    const auto deflated = member.subspan(gzip::kHeaderSize, member.size() - kMinimum);
    stream.next_in = const_cast<Bytef*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    std::uint8_t window[16384];
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t produced = 0;
    int result = Z_OK;
    // Inflates into a 16 KiB window and folds each block into the CRC and the count. The loop ends
    // on stream end or on any other result, such as data that stops short.
    while (result == Z_OK) {
        stream.next_out = window;
        stream.avail_out = sizeof window;
        result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t n = sizeof window - stream.avail_out;
        crc = crc32(crc, window, static_cast<uInt>(n));
        produced += n;
    }
    // Z_STREAM_END alone is not enough: unused input left over means bytes sit between the deflate
    // stream and the trailer.
    const bool complete = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    // The size field holds the length modulo 2^32, so only the low 32 bits of the count are
    // compared.
    if (!complete || crc != storedCrc || (produced & 0xFFFFFFFFu) != storedSize)
        return std::nullopt;
    return storedSize;
}

ImageReading readImage(std::span<const std::uint8_t> bytes) {
    ImageReading reading;
    if (bytes.size() < kMagic.size() || bytes[0] != kMagic[0] || bytes[1] != kMagic[1]) {
        reading.error = "not a file-system image: it does not start with the bytes 3A 26 (\":&\")";
        return reading;
    }
    PathOwners owners;
    std::uint64_t offset = kMagic.size();
    for (;;) {
        // Offset never passes the end, because readEntry made sure each entry's data and a
        // terminator fit, so this subtraction cannot wrap.
        if (bytes.size() - offset < kHeaderSize) {
            reading.error = "the image ends without its terminator (image cut short?)" + at(offset);
            return reading;
        }
        const auto header = bytes.subspan(static_cast<std::size_t>(offset), kHeaderSize);
        // The all-zero test comes before readEntry, so the terminator is never read as an entry
        // with an empty name.
        if (allZero(header))
            break;
        ImageEntry entry;
        const std::size_t number = reading.entries.size() + 1;
        if (std::string error = readEntry(bytes, offset, number, owners, entry); !error.empty()) {
            reading.error = std::move(error);
            return reading;
        }
        if (reading.entries.empty() && (entry.path != "/" || entry.type != kFolder)) {
            reading.error = "the first entry is \"" + entry.path + "\", not the folder \"/\"";
            return reading;
        }
        const std::uint64_t data = offset + kHeaderSize;
        owners.emplace(entry.path, PathOwner{number, entry.type});
        if (entry.type == kFile && endsWith(entry.path, kGzipSuffix)) {
            entry.originalSize = gzipMemberContentSize(
                bytes.subspan(static_cast<std::size_t>(data), entry.storedSize));
            if (!entry.originalSize) {
                reading.error = "entry \"" + entry.path +
                                "\" is not a sound gzip member (corrupted data?)" + at(data);
                return reading;
            }
        }
        reading.entries.push_back(std::move(entry));
        offset = data + reading.entries.back().storedSize;
    }
    if (reading.entries.empty()) {
        reading.error = "the image holds no entry, not even the folder \"/\"";
        return reading;
    }
    const std::uint64_t end = offset + kHeaderSize;
    // The terminator must be the image's last bytes. When bytes trail it, the entries read so far
    // are still returned along with the error.
    if (end != bytes.size())
        reading.error =
            std::to_string(bytes.size() - end) + " bytes follow the terminator" + at(end);
    return reading;
}

} // namespace zelk::fsimage
