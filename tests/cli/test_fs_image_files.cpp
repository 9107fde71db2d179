// fs-pack and fs-list on real folders and files: what is stored how, the listing of a good
// image, and the refusal of every image that is cut short or corrupted.
#include "temp_dir.h"
#include "web_folder.h"
#include "zelk_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace zelk::test;

class FsImageFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        makeWebFolder(dir.file("web"));
        const auto run = runZelkInEnglish({"fs-pack", dir.file("web"), "-o", dir.file("web.img")});
        ASSERT_EQ(0, run.exitCode) << run.describe();
        packOutput = run.out;
        image = readBytes(dir.file("web.img"));
    }

    TempDir dir;
    std::string packOutput;
    std::vector<std::uint8_t> image;
};

TEST_F(FsImageFiles, PackListsEveryFileWithHowItIsStored) {
    const auto lines = linesOf(packOutput);
    ASSERT_EQ(8u, lines.size()) << packOutput;
    EXPECT_EQ("PATH               SIZE  STORED  HOW", lines[0]);
    // Image order: each folder's items in byte order of their names.
    EXPECT_EQ(0u, lines[1].rfind("/.htaccess         15    15      unchanged", 0)) << lines[1];
    EXPECT_EQ(0u, lines[2].rfind("/css/site.css.gz!  ", 0)) << lines[2];
    EXPECT_NE(std::string::npos, lines[2].find("gzip"));
    EXPECT_EQ("/img/logo.png      3000  3000    unchanged", lines[3]);
    EXPECT_EQ(0u, lines[4].rfind("/index.html        ", 0)) << lines[4];
    EXPECT_NE(std::string::npos, lines[4].find("reduced"));
    EXPECT_EQ(0u, lines[5].rfind("/js/app.js.gz!     ", 0)) << lines[5];
    EXPECT_EQ("/js/lib/tiny.js    11    11      unchanged", lines[6]);
    EXPECT_EQ(0u, lines[7].rfind("6 files, ", 0)) << lines[7];
    EXPECT_NE(std::string::npos, lines[7].find("image " + dir.file("web.img") + ": " +
                                               std::to_string(image.size()) + " bytes"));
}

TEST_F(FsImageFiles, ListShowsEntriesWithOriginalSizesOfGzipMembers) {
    const auto run = runZelk({"fs-list", dir.file("web.img")});
    ASSERT_EQ(0, run.exitCode) << run.describe();
    const auto lines = linesOf(run.out);
    ASSERT_EQ(13u, lines.size()) << run.out;
    EXPECT_EQ("PATH               TYPE    STORED  SIZE", lines[0]);
    EXPECT_EQ("/                  folder  0", lines[1]);
    const auto cssSize = std::filesystem::file_size(dir.file("web/css/site.css"));
    EXPECT_NE(std::string::npos, run.out.find("/css/site.css.gz!  file"));
    EXPECT_NE(std::string::npos, run.out.find("  " + std::to_string(cssSize) + "\n"));
    EXPECT_NE(std::string::npos, run.out.find("/empty             folder  0\n"));
}

TEST_F(FsImageFiles, PackAndListAgreeInJson) {
    const auto pack = runZelk({"fs-pack", "--json", dir.file("web"), "-o", dir.file("again.img")});
    ASSERT_EQ(0, pack.exitCode);
    EXPECT_NE(std::string::npos, pack.out.find("\"file_count\": 6"));
    EXPECT_NE(std::string::npos, pack.out.find("\"stored\": \"reduced\""));
    EXPECT_EQ(image, readBytes(dir.file("again.img"))) << "the same folder gives the same image";
    const auto list = runZelk({"fs-list", "--json", dir.file("web.img")});
    ASSERT_EQ(0, list.exitCode);
    EXPECT_NE(std::string::npos, list.out.find("\"path\": \"/js/app.js.gz!\""));
}

TEST(FsImageOfEmptyFolder, Is142Bytes) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("empty"));
    ASSERT_EQ(0, runZelk({"fs-pack", dir.file("empty"), "-o", dir.file("e.img")}).exitCode);
    EXPECT_EQ(142u, readBytes(dir.file("e.img")).size());
    const auto list = runZelk({"fs-list", dir.file("e.img")});
    EXPECT_EQ(0, list.exitCode);
    EXPECT_EQ("PATH  TYPE    STORED  SIZE\n/     folder  0\n", list.out);
}

// A damaged copy of the packed image.
struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
    const char* reason; // part of the message
};

class DamagedImage : public FsImageFiles, public ::testing::WithParamInterface<Damage> {};

// Offset of the first entry header whose name starts with prefix.
std::size_t headerOf(const std::vector<std::uint8_t>& image, const std::string& prefix) {
    const std::string text(image.begin(), image.end());
    return text.find(prefix + std::string(1, '\0'), 2) != std::string::npos
               ? text.find(prefix + std::string(1, '\0'), 2)
               : text.find(prefix, 2);
}

TEST_P(DamagedImage, IsRejectedWithTheReason) {
    std::vector<std::uint8_t> damaged = image;
    GetParam().apply(damaged);
    writeBytes(dir.file("damaged.img"), damaged);
    const auto run = runZelk({"fs-list", dir.file("damaged.img")});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ("", run.out);
    const auto lines = linesOf(run.err);
    ASSERT_EQ(1u, lines.size()) << run.err;
    EXPECT_EQ(0u, lines[0].rfind("zelk: " + dir.file("damaged.img") + ": ", 0)) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find(GetParam().reason)) << lines[0];
}

void cutTo(std::vector<std::uint8_t>& b, std::size_t n) {
    b.resize(std::min(n, b.size()));
}

INSTANTIATE_TEST_SUITE_P(
    CutOrCorrupted, DamagedImage,
    ::testing::Values(
        Damage{"Empty", [](auto& b) { cutTo(b, 0); }, "not a file-system image"},
        Damage{"MagicOnly", [](auto& b) { cutTo(b, 2); }, "without its terminator"},
        Damage{"CutInFirstHeader", [](auto& b) { cutTo(b, 40); }, "without its terminator"},
        Damage{"CutInsideGzipMember",
               [](auto& b) { cutTo(b, headerOf(b, "/css/site.css.gz!") + 70 + 10); }, "cut short"},
        Damage{"LastByteMissing", [](auto& b) { b.pop_back(); }, "cut short"},
        Damage{"TerminatorMissing", [](auto& b) { cutTo(b, b.size() - 70); }, "cut short"},
        Damage{"BytesAfterTerminator", [](auto& b) { b.push_back(0); },
               "1 bytes follow the terminator"},
        Damage{"WrongMagic", [](auto& b) { b[1] = 0x27; }, "not a file-system image"},
        Damage{"UnknownType", [](auto& b) { b[headerOf(b, "/img/logo.png") + 69] = 3; },
               "unknown type 3"},
        Damage{"NameWithoutZero",
               [](auto& b) {
                   const std::size_t h = headerOf(b, "/img/logo.png");
                   std::fill(b.begin() + static_cast<long>(h) + 13,
                             b.begin() + static_cast<long>(h) + 65, 'x');
               },
               "terminating zero"},
        Damage{"FolderWithASize", [](auto& b) { b[headerOf(b, "/css") + 65] = 1; },
               "folder entry \"/css\" has a size"},
        Damage{"EntryOutsideAnyFolder", [](auto& b) { b[headerOf(b, "/img/logo.png") + 1] = 'x'; },
               "not inside a folder"},
        Damage{"GzipDataFlipped",
               [](auto& b) { b[headerOf(b, "/js/app.js.gz!") + 70 + 20] ^= 0x55; },
               "not a sound gzip member"},
        Damage{"GzipCrcChanged",
               [](auto& b) {
                   const std::size_t h = headerOf(b, "/js/app.js.gz!");
                   const std::size_t size = b[h + 65] | (b[h + 66] << 8);
                   b[h + 70 + size - 8] ^= 1;
               },
               "not a sound gzip member"},
        Damage{"SizeBeyondTheEnd", [](auto& b) { b[headerOf(b, "/img/logo.png") + 68] = 0x7F; },
               "cut short"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FsListFailure, MissingFileGivesExitOne) {
    TempDir dir;
    const auto run = runZelk({"fs-list", dir.file("none.img")});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ(1u, linesOf(run.err).size()) << run.err;
}

TEST(FsPackFailure, UnreadableItemLeavesTheOldImageAsItWas) {
    TempDir dir;
    makeWebFolder(dir.file("web"));
    ASSERT_EQ(0, mkfifo(dir.file("web/pipe").c_str(), 0600));
    writeText(dir.file("old.img"), "the old image");
    const auto run = runZelk({"fs-pack", dir.file("web"), "-o", dir.file("old.img")});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ("", run.out);
    ASSERT_EQ(1u, linesOf(run.err).size()) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("pipe")) << run.err;
    const auto old = readBytes(dir.file("old.img"));
    EXPECT_EQ("the old image", std::string(old.begin(), old.end()));
    // Nothing left beside it either.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(2u, files);
}

TEST(FsPackFailure, UnwritableImageGivesExitOne) {
    TempDir dir;
    makeWebFolder(dir.file("web"));
    const auto run =
        runZelk({"fs-pack", dir.file("web"), "-o", dir.file("no such folder/web.img")});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ(1u, linesOf(run.err).size()) << run.err;
}

} // namespace
