// fs-pack and fs-list on real folders and files: what is stored how, the listing of a good
// image, and the refusal of every image that is cut short or corrupted.
#include "temp_dir.h"
#include "web_folder.h"
#include "zelk_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace zelk::test;
namespace fs = std::filesystem;

// Each test gets a fresh temporary folder, with the web tree packed into web.img. The pack's table
// and the image bytes are kept for the tests, and an ASSERT failing in SetUp stops the test before
// its body runs.
class FsImageFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        makeWebFolder(dir.file("web"));
        // The English run is used because the table headers and words are compared as English
        // text.
        const auto run = runZelkInEnglish({"fs-pack", dir.file("web"), "-o", dir.file("web.img")});
        ASSERT_EQ(0, run.exitCode) << run.describe();
        packOutput = run.out;
        image = readBytes(dir.file("web.img"));
    }

    TempDir dir;
    std::string packOutput;
    std::vector<std::uint8_t> image;
};

// Eight lines: the header, one row per file and a summary. Folders get no rows here, unlike in
// fs-list. "/.htaccess" comes first since '.' sorts before letters by byte. Gzipped files appear
// with ".gz!" added to their name, and the summary names the output path and the image size in
// bytes.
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

// fs-list shows folders too, the root and /empty included, for 13 lines. For a gzip member the
// SIZE column gives the size before compression, here the size of site.css on disk.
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

// Packing the same folder again must give a byte-identical image.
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

// 142 bytes is the two-byte magic, the root folder's 70-byte header and the 70-byte terminator, so
// the listing holds only the root.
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
    // Changes the copy in place; the copy it gets is the fixture's packed image.
    std::function<void(std::vector<std::uint8_t>&)> apply;
    const char* reason; // part of the message
};

// Deriving from the fixture gives each case its own freshly packed folder and image.
class DamagedImage : public FsImageFiles, public ::testing::WithParamInterface<Damage> {};

// Offset of the first entry header whose name starts with prefix.
std::size_t headerOf(const std::vector<std::uint8_t>& image, const std::string& prefix) {
    // The search starts at offset 2 to skip the magic. The name followed by a zero is tried first,
    // so "/css" finds the folder entry and not the start of "/css/site.css.gz!"; only when no
    // exact name exists does the bare prefix match. The name opens the header, so the result is
    // the header's offset.
    const std::string text(image.begin(), image.end());
    return text.find(prefix + std::string(1, '\0'), 2) != std::string::npos
               ? text.find(prefix + std::string(1, '\0'), 2)
               : text.find(prefix, 2);
}

// Every damage must give exit 1, nothing on standard output and a single error line that starts
// with the image path and contains the case's reason.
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

// Clamps to the current size, so a cut longer than the image leaves it as it is instead of padding
// it with zeros.
void cutTo(std::vector<std::uint8_t>& b, std::size_t n) {
    b.resize(std::min(n, b.size()));
}

// The lambdas rely on this layout: the name field starts the header and ends before byte 65, bytes
// 65 and 66 hold the size low byte first, byte 69 is the type, and the data starts 70 bytes after
// the header. MagicOnly keeps only the two bytes before the first header, and TerminatorMissing
// drops the last 70 bytes. Byte 1 of a name is its first letter, so 'x' there gives "/xmg", a
// folder that does not exist.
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
                   // "/img/logo.png" is 13 bytes, so 'x' from byte 13 to just before 65 overwrites
                   // its zero and every byte after it, leaving the field without a terminator.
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
                   // The size of the stored data, read from bytes 65 and 66, low byte first.
                   const std::size_t size = b[h + 65] | (b[h + 66] << 8);
                   // A gzip member ends with eight bytes, the CRC-32 and then the length, so size
                   // - 8 is the first CRC byte. Flipping one bit there keeps the image whole but
                   // fails the check.
                   b[h + 70 + size - 8] ^= 1;
               },
               "not a sound gzip member"},
        // Names rewritten in place: the image stays whole but its paths do not add up.
        Damage{"OnePathTwice",
               [](auto& b) {
                   const std::size_t h = headerOf(b, "/img/logo.png");
                   const std::string name = "/img";
                   // Zeroing the whole name field and writing "/img" gives the file entry the same
                   // path as the folder before it.
                   std::fill(b.begin() + static_cast<long>(h),
                             b.begin() + static_cast<long>(h) + 65, 0);
                   std::copy(name.begin(), name.end(), b.begin() + static_cast<long>(h));
               },
               "\"/img\" (file) repeats the path of entry"},
        Damage{"EmptyPartInAPath", [](auto& b) { b[headerOf(b, "/img/logo.png") + 1] = '/'; },
               "\"//mg/logo.png\" (file) has an empty"},
        Damage{"SizeBeyondTheEnd", [](auto& b) { b[headerOf(b, "/img/logo.png") + 68] = 0x7F; },
               "cut short"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing image gives exit 1 and a single line on standard error.
TEST(FsListFailure, MissingFileGivesExitOne) {
    TempDir dir;
    const auto run = runZelk({"fs-list", dir.file("none.img")});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ(1u, linesOf(run.err).size()) << run.err;
}

// A FIFO inside the folder cannot be packed, so the pack fails naming it. old.img keeps its text,
// and only web and old.img remain in the folder, so no partly written image is left beside the
// target.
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

// What stands at the -o path before fs-pack runs, and what must be there afterwards. Every
// row works in the folder "t"; "out" is the path given to -o.
struct TargetCase {
    const char* name;
    // Builds the situation under t before the run.
    std::function<void(const std::string& t)> make;
    // Where the image must be afterwards (relative to "t"); empty when it is refused.
    std::string writtenTo;
    // What "out" itself is afterwards (not following a link).
    fs::file_type outType;
    const char* mentions; // part of the refusal
};

// Lets gtest print a failing parameter by its name instead of as raw bytes.
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class PackTarget : public ::testing::TestWithParam<TargetCase> {};

// Every name under t with its type, links not followed.
std::map<std::string, fs::file_type> namesUnder(const std::string& t) {
    std::map<std::string, fs::file_type> names;
    // symlink_status records links as links, and the iterator does not descend through links to
    // folders by default, so a link to "other" or a loop does not lead the walk elsewhere. Keys
    // are paths relative to t.
    for (const auto& entry : fs::recursive_directory_iterator(t))
        names[entry.path().lexically_relative(t).string()] = entry.symlink_status().type();
    return names;
}

// Each case starts with t/other plus whatever make adds, and the tree is taken before the run. A
// refused case must leave the same names and types. A written case must put the same bytes as a
// plain pack at the file the link leads to.
TEST_P(PackTarget, IsWrittenThroughOrRefusedAndLeftAsItWas) {
    const TargetCase& c = GetParam();
    TempDir dir;
    makeWebFolder(dir.file("web"));
    const std::string t = dir.file("t");
    fs::create_directories(t + "/other");
    c.make(t);
    const auto before = namesUnder(t);

    const auto run = runZelkInEnglish({"fs-pack", dir.file("web"), "-o", t + "/out"});

    // Checked for both outcomes: out keeps its kind, so a link stays a link even when the image
    // goes through it.
    EXPECT_EQ(fs::symlink_status(t + "/out").type(), c.outType);
    auto after = namesUnder(t);
    if (c.writtenTo.empty()) {
        EXPECT_EQ(1, run.exitCode) << run.describe();
        EXPECT_EQ("", run.out);
        const auto lines = linesOf(run.err);
        ASSERT_EQ(1u, lines.size()) << run.err;
        EXPECT_NE(std::string::npos, lines[0].find(t + "/out")) << lines[0];
        EXPECT_NE(std::string::npos, lines[0].find(c.mentions)) << lines[0];
        EXPECT_EQ(before, after) << "nothing made, nothing left beside it";
        return;
    }
    ASSERT_EQ(0, run.exitCode) << run.describe();
    EXPECT_EQ(fs::file_type::regular, fs::symlink_status(t + "/" + c.writtenTo).type());
    const auto written = readBytes(t + "/" + c.writtenTo);
    ASSERT_EQ(0, runZelk({"fs-pack", dir.file("web"), "-o", dir.file("plain.img")}).exitCode);
    EXPECT_EQ(readBytes(dir.file("plain.img")), written);
    // The only name that may be new is the file the image went to: no part file is left.
    after.erase(c.writtenTo);
    auto expected = before;
    expected.erase(c.writtenTo);
    EXPECT_EQ(expected, after);
}

void makeFile(const std::string& path) {
    writeText(path, "the old image");
}
void makeLink(const std::string& target, const std::string& path) {
    fs::create_symlink(target, path);
}
void makeFifo(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
}
void makeSocket(const std::string& path) {
    // A bound Unix socket leaves a socket file at its path even after the descriptor is closed.
    // snprintf keeps the copy within sun_path, and a failed socket or bind throws, which fails the
    // test.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    if (!bound)
        throw std::runtime_error("cannot make a socket at " + path);
}

// A relative link target counts from the link's own folder, so "other/second" is t/other/second,
// and a chain of links ends at the regular file. A dangling link gets its target made when the
// folder exists; otherwise the system's error text is part of the refusal. A target with a
// trailing slash counts as a folder.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PackTarget,
    ::testing::Values(TargetCase{"absent", [](auto&) {}, "out", fs::file_type::regular, ""},
                      TargetCase{"regular_file", [](auto& t) { makeFile(t + "/out"); }, "out",
                                 fs::file_type::regular, ""},
                      TargetCase{"link_to_a_file_in_another_folder",
                                 [](auto& t) {
                                     makeFile(t + "/other/real.img");
                                     makeLink("other/real.img", t + "/out");
                                 },
                                 "other/real.img", fs::file_type::symlink, ""},
                      TargetCase{"chain_of_links",
                                 [](auto& t) {
                                     makeFile(t + "/other/real.img");
                                     makeLink(t + "/other/real.img", t + "/other/second");
                                     makeLink("other/second", t + "/out");
                                 },
                                 "other/real.img", fs::file_type::symlink, ""},
                      TargetCase{"dangling_link_creates_its_target",
                                 [](auto& t) { makeLink("other/new.img", t + "/out"); },
                                 "other/new.img", fs::file_type::symlink, ""},
                      TargetCase{"dangling_link_into_a_missing_folder",
                                 [](auto& t) { makeLink("missing/new.img", t + "/out"); }, "",
                                 fs::file_type::symlink,
                                 "/missing/new.img\": No such file or directory"},
                      TargetCase{"fifo", [](auto& t) { makeFifo(t + "/out"); }, "",
                                 fs::file_type::fifo, "it is a FIFO, not a regular file"},
                      TargetCase{"folder",
                                 [](auto& t) {
                                     fs::create_directory(t + "/out");
                                     makeFile(t + "/out/inside");
                                 },
                                 "", fs::file_type::directory,
                                 "it is a folder, not a regular file"},
                      TargetCase{"socket", [](auto& t) { makeSocket(t + "/out"); }, "",
                                 fs::file_type::socket, "it is a socket, not a regular file"},
                      TargetCase{"link_to_a_fifo",
                                 [](auto& t) {
                                     makeFifo(t + "/other/pipe");
                                     makeLink("other/pipe", t + "/out");
                                 },
                                 "", fs::file_type::symlink, "it is a FIFO"},
                      TargetCase{"link_to_a_folder", [](auto& t) { makeLink("other", t + "/out"); },
                                 "", fs::file_type::symlink, "it is a folder"},
                      TargetCase{"link_to_a_folder_that_is_not_there",
                                 [](auto& t) { makeLink("other/gone/", t + "/out"); }, "",
                                 fs::file_type::symlink, "it is a folder"},
                      TargetCase{"link_loop",
                                 [](auto& t) {
                                     // t/other/back points at ../out, which is t/out, and out
                                     // points back at other/back, so resolving never ends.
                                     makeLink("../out", t + "/other/back");
                                     makeLink("other/back", t + "/out");
                                 },
                                 "", fs::file_type::symlink, "too many levels of symbolic links"}),
    [](const auto& info) { return std::string(info.param.name); });

// A Russian run says the same in Russian.
TEST(PackTargetInRussian, NamesWhatTheTargetIs) {
    TempDir dir;
    makeWebFolder(dir.file("web"));
    makeFifo(dir.file("pipe"));
    const auto run = runZelk({"fs-pack", dir.file("web"), "-o", dir.file("pipe")});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_NE(std::string::npos,
              run.err.find("не удается записать \"" + dir.file("pipe") +
                           "\": это FIFO, а не обычный файл; он оставлен как был"))
        << run.err;
}

// A device node made in the test's own folder (never a real one of /dev): needs root, as
// CI has.
TEST(PackTargetDevice, IsRefusedAndStaysADevice) {
    TempDir dir;
    makeWebFolder(dir.file("web"));
    const std::string out = dir.file("null");
    // Without root, mknod fails and the test is skipped rather than failed.
    if (mknod(out.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod needs root: " << std::strerror(errno);
    const auto run = runZelkInEnglish({"fs-pack", dir.file("web"), "-o", out});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_NE(std::string::npos, run.err.find("it is a device, not a regular file")) << run.err;
    // The node must still be a character device afterwards, and the folder must hold nothing new.
    EXPECT_EQ(fs::file_type::character, fs::symlink_status(out).type());
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
        ++names;
    EXPECT_EQ(2u, names) << "web and the device, nothing beside them";
}

// With "-o -" the image bytes go to standard output unchanged and the table moves to standard
// error, its summary naming standard output instead of a path. No file called "-" appears in the
// working folder.
TEST(PackToStandardOutput, GivesTheImageAloneThereAndTheListOnStandardError) {
    TempDir dir;
    makeWebFolder(dir.file("web"));
    ASSERT_EQ(0, runZelk({"fs-pack", dir.file("web"), "-o", dir.file("web.img")}).exitCode);
    const auto image = readBytes(dir.file("web.img"));

    const auto run = runZelkInEnglish({"fs-pack", dir.file("web"), "-o", "-"});
    ASSERT_EQ(0, run.exitCode) << run.describe();
    EXPECT_EQ(std::string(image.begin(), image.end()), run.out);
    const auto lines = linesOf(run.err);
    ASSERT_EQ(8u, lines.size()) << run.err;
    EXPECT_EQ("PATH               SIZE  STORED  HOW", lines[0]);
    EXPECT_NE(std::string::npos,
              lines[7].find("image (standard output): " + std::to_string(image.size()) + " bytes"))
        << lines[7];
    EXPECT_FALSE(fs::exists("-")) << "no file named \"-\"";

    const auto json = runZelk({"fs-pack", "--json", dir.file("web"), "-o", "-"});
    // --json together with "-o -" is refused with exit code 2, and nothing is written to standard
    // output.
    EXPECT_EQ(2, json.exitCode) << json.describe();
    EXPECT_EQ("", json.out);
}

// The folder in the output path does not exist, so the image cannot be written.
TEST(FsPackFailure, UnwritableImageGivesExitOne) {
    TempDir dir;
    makeWebFolder(dir.file("web"));
    const auto run =
        runZelk({"fs-pack", dir.file("web"), "-o", dir.file("no such folder/web.img")});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ(1u, linesOf(run.err).size()) << run.err;
}

// --no-gzip and --no-minify keep each size as on disk: "p{}" is 3 bytes and "<p>x</p>" 8. A link
// to a folder is listed as skipped with its target, and a link back to an ancestor is a skipped
// loop. A link to a file inside the tree is packed as a file of its own, so three files count.
TEST(FsPackLinks, LinksLeftOutAreRowsOfTheTableWhereTheWalkMetThem) {
    TempDir dir;
    const std::string web = dir.file("web");
    std::filesystem::create_directories(web + "/css");
    writeText(web + "/css/site.css", "p{}");
    writeText(web + "/index.html", "<p>x</p>");
    std::filesystem::create_symlink("css", web + "/alias");
    std::filesystem::create_symlink("..", web + "/css/up");
    std::filesystem::create_symlink("index.html", web + "/start.html");
    const auto run =
        runZelkInEnglish({"fs-pack", "--no-gzip", "--no-minify", web, "-o", dir.file("w.img")});
    ASSERT_EQ(0, run.exitCode) << run.describe();
    const auto lines = linesOf(run.out);
    // The header, five rows in path order and the summary.
    ASSERT_EQ(7u, lines.size()) << run.out;
    EXPECT_EQ("/alias         -     -       skipped (link to /css)", lines[1]);
    EXPECT_EQ("/css/site.css  3     3       unchanged", lines[2]);
    EXPECT_EQ("/css/up        -     -       skipped (loop)", lines[3]);
    EXPECT_EQ("/index.html    8     8       unchanged", lines[4]);
    EXPECT_EQ("/start.html    8     8       unchanged", lines[5]);
    EXPECT_EQ(0u, lines[6].rfind("3 files, ", 0)) << lines[6];

    const auto json = runZelk({"fs-pack", "--json", "--no-gzip", web, "-o", dir.file("j.img")});
    ASSERT_EQ(0, json.exitCode) << json.describe();
    EXPECT_NE(std::string::npos, json.out.find("\"skipped_links\": [")) << json.out;
    // In JSON the loop link keeps its path, its target relative to the packed folder ("/" for
    // ".."), and a loop flag.
    EXPECT_NE(std::string::npos, json.out.find("\"path\": \"/css/up\",\n      \"target\": "
                                               "\"/\",\n      \"loop\": true"))
        << json.out;
}

// A link leading outside the packed folder fails the whole pack with the link's path quoted in the
// message, and no image is made.
TEST(FsPackLinks, LinkOutOfTheFolderStopsThePackNamingIt) {
    TempDir dir;
    makeWebFolder(dir.file("web"));
    std::filesystem::create_symlink("/etc/shadow", dir.file("web/secret.txt"));
    const auto run = runZelk({"fs-pack", dir.file("web"), "-o", dir.file("web.img")});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ("", run.out);
    ASSERT_EQ(1u, linesOf(run.err).size()) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("\"" + dir.file("web/secret.txt") + "\"")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("web.img")));
}

} // namespace
