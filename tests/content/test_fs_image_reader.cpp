// The checking reader of file-system images (zelk fs-list) on images made entry by entry:
// paths that name no one place, or one place twice, are refused with the entry's number
// and the byte of its header; images that hold none of them are read whole.
#include "fs_entry_header.h"
#include "fs_image_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace zelk::fsimage;

// One entry of a test image: its path, its type (kFolder or kFile) and the bytes stored right
// after its header. The data length is what encodeHeader records and what headerOffset adds up.
struct Entry {
    std::string path;
    EntryType type;
    std::string data;
};
// A folder carries no data, so the next header follows its own header directly.
Entry dir(std::string path) {
    return {std::move(path), kFolder, {}};
}
// Files default to one byte of data, so each file moves the next header kHeaderSize + 1 bytes
// further on.
Entry file(std::string path, std::string data = "x") {
    return {std::move(path), kFile, std::move(data)};
}

// Lays out the image the reader gets: the magic bytes, then for each entry in order its encoded
// header followed by its data.
std::vector<std::uint8_t> imageOf(const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> image(kMagic.begin(), kMagic.end());
    for (const Entry& e : entries) {
        const EntryHeader header = encodeHeader(e.path, e.data.size(), e.type);
        image.insert(image.end(), header.begin(), header.end());
        image.insert(image.end(), e.data.begin(), e.data.end());
    }
    // After the last entry's data comes one header-sized block of zeros, so every image built here
    // ends the same way whatever its entries.
    image.resize(image.size() + kHeaderSize, 0);
    return image;
}

// The byte where the header of entries[index] starts.
std::uint64_t headerOffset(const std::vector<Entry>& entries, std::size_t index) {
    // Follows the layout imageOf writes: start just after the magic, then add each earlier entry's
    // header and data. Example: for {dir("/"), file("/a"), file("/b")} and index 2 the result is
    // kMagic.size() + kHeaderSize + 0 + kHeaderSize + 1.
    std::uint64_t offset = kMagic.size();
    for (std::size_t i = 0; i < index; ++i)
        offset += kHeaderSize + entries[i].data.size();
    return offset;
}

// A case the reader must refuse. faulty counts from zero, while the error message counts entries
// from one.
struct BadCase {
    const char* name;
    std::vector<Entry> entries;
    std::size_t faulty;   // index of the refused entry
    std::string mentions; // part of the error besides the entry's place
};

// Makes gtest print a case by its name alone, not by the bytes of its vectors.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class InconsistentImage : public ::testing::TestWithParam<BadCase> {};

// The error must have three parts: it starts with "entry N \"" where N is faulty + 1, it contains
// mentions, and it ends with " at byte " plus the offset of that entry's header. For
// same_file_twice, faulty is 3, so the error starts with "entry 4 \"" and ends with the offset of
// the fourth header.
TEST_P(InconsistentImage, IsRefusedWithTheEntrysNumberAndByte) {
    const BadCase& c = GetParam();
    const ImageReading reading = readImage(imageOf(c.entries));
    ASSERT_FALSE(reading.ok());
    EXPECT_NE(std::string::npos, reading.error.find(c.mentions)) << reading.error;
    const std::string place = "entry " + std::to_string(c.faulty + 1) + " \"";
    // find must return 0, so the entry's number has to open the message, not just appear somewhere
    // in it.
    EXPECT_EQ(0u, reading.error.find(place)) << reading.error;
    const std::string at = " at byte " + std::to_string(headerOffset(c.entries, c.faulty));
    EXPECT_TRUE(reading.error.ends_with(at)) << reading.error << " / " << at;
}

// In each case the faulty index is the first entry that breaks a rule. A repeat names the earlier
// entry by its one-based number with its type in parentheses: in same_file_twice the fourth entry
// repeats entry 2, "/a". Empty, "." and ".." parts are refused wherever they occur, including a
// trailing slash on a file or a folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, InconsistentImage,
    ::testing::Values(
        BadCase{"same_file_twice",
                {dir("/"), file("/a"), file("/b"), file("/a")},
                3,
                "\"/a\" (file) repeats the path of entry 2 \"/a\" (file)"},
        BadCase{"two_root_entries",
                {dir("/"), file("/a"), dir("/")},
                2,
                "repeats the path of entry 1 \"/\" (folder)"},
        BadCase{"folder_then_file_of_one_path",
                {dir("/"), dir("/d"), file("/d/x"), file("/d")},
                3,
                "\"/d\" (file) repeats the path of entry 2 \"/d\" (folder)"},
        BadCase{"file_then_folder_of_one_path",
                {dir("/"), file("/d"), dir("/d")},
                2,
                "\"/d\" (folder) repeats the path of entry 2 \"/d\" (file)"},
        BadCase{"same_file_in_a_folder_twice",
                {dir("/"), dir("/js"), file("/js/a.js"), file("/js/a.js")},
                3,
                "repeats the path of entry 3"},
        BadCase{"empty_first_part", {dir("/"), file("//a")}, 1, "\"//a\" (file) has an empty"},
        BadCase{"empty_inner_part",
                {dir("/"), dir("/a"), file("/a//b")},
                2,
                "\"/a//b\" (file) has an empty"},
        BadCase{"trailing_slash_on_a_file",
                {dir("/"), dir("/a"), file("/a/")},
                2,
                "\"/a/\" (file) has an empty"},
        BadCase{"trailing_slash_on_a_folder",
                {dir("/"), dir("/a/")},
                1,
                "\"/a/\" (folder) has an empty"},
        BadCase{"dot_part", {dir("/"), dir("/a"), file("/a/./b")}, 2, "\".\""},
        BadCase{"dot_dot_folder", {dir("/"), dir("/..")}, 1, "\"..\""},
        BadCase{"dot_dot_leading_out",
                {dir("/"), dir("/a"), file("/a/../../etc")},
                2,
                "\"/a/../../etc\" (file) has an empty, \".\" or \"..\" name"}),
    [](const auto& info) { return std::string(info.param.name); });

// An image the reader must accept, listing every entry in the order it was written.
struct GoodCase {
    const char* name;
    std::vector<Entry> entries;
};

void PrintTo(const GoodCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsistentImage : public ::testing::TestWithParam<GoodCase> {};

// The reader must give back each path and each header offset in order. This ties the offsets it
// reports for good images to the ones its errors quote.
TEST_P(ConsistentImage, IsReadWhole) {
    const GoodCase& c = GetParam();
    const ImageReading reading = readImage(imageOf(c.entries));
    ASSERT_TRUE(reading.ok()) << reading.error;
    ASSERT_EQ(c.entries.size(), reading.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        EXPECT_EQ(c.entries[i].path, reading.entries[i].path);
        EXPECT_EQ(headerOffset(c.entries, i), reading.entries[i].headerOffset);
    }
}

// Every path here differs from the others byte for byte. "/A" and "/a" both pass, so names differ
// by case, and names such as "..." or "..x" are not "." or "..".
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsistentImage,
    ::testing::Values(
        GoodCase{"root_alone", {dir("/")}},
        // One name in two folders is two paths.
        GoodCase{"one_name_in_two_folders",
                 {dir("/"), file("/a"), dir("/d"), file("/d/a"), dir("/d/d"), file("/d/d/a")}},
        // Names differ by case and by dots, none of them "." or "..".
        GoodCase{"names_that_only_look_alike",
                 {dir("/"), file("/A"), file("/a"), file("/..."), file("/.a"), file("/a."),
                  file("/a.gz"), dir("/.d"), file("/.d/..x")}},
        // A file beside its gzip-stored namesake: two stored paths.
        GoodCase{"plain_name_beside_a_gz_name", {dir("/"), file("/a.txt"), file("/a.txt.gz")}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
