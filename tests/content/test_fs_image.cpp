/*
 * Builds file-system images from temporary folder trees and checks the results with googletest
 * parameterized suites. Each test creates a tree with makeTree and runs FsImageBuilder on it,
 * either through the build helper or directly. It then reads the image back and compares its
 * entries, in stored order, with a Want list, or it checks that the returned failure text holds
 * given fragments. The cases cover compression and minifying options, the 64-byte path limit,
 * byte-wise entry order, link handling, files changed between progress steps, permissions, the
 * upload size limit and independence from creation order.
 */
#include "fs_image_builder.h"
#include "fs_image_reader.h"
#include "fs_tree.h"
#include "gzip_readers.h"
#include "image_reader.h"
#include "step_progress.h"
#include "temp_dir.h"

#include "block_upload.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using zelk::FsOptionsWindowState;
using zelk::test::Bytes;
using zelk::test::file;
using zelk::test::folder;
using zelk::test::link;
using zelk::test::TreeNode;
namespace fs = std::filesystem;

// Result of one build: the failure text when the builder refused, the bytes the stream held
// afterwards (kept even on failure), and the number of progress steps counted.
struct Built {
    std::optional<std::string> failure;
    Bytes image;
    int steps = 0;
};

// Runs the builder on root with options assembled from the window state. When onStep is given, it
// runs at each progress step, so a test can change the tree in the middle of a build. The stream
// is seeded with two bytes before building, and a successful build must leave its position at 0.
Built build(const std::string& root, const FsOptionsWindowState& window,
            std::function<void(int)> onStep = {}) {
    zelk::test::StepProgress progress;
    progress.onStep = std::move(onStep);
    zelk::MemoryStream image;
    image.write("\x3A\x26", 2);
    zelk::FsImageBuilder builder(root, zelk::assembleOptions(window), progress);
    Built built;
    // build returns an empty optional on success and the failure text otherwise.
    built.failure = builder.build(image);
    if (!built.failure) {
        EXPECT_EQ(0u, image.position());
    }
    built.image = image.bytes();
    built.steps = progress.steps;
    return built;
}

// Makes a default window state and applies the given lambda to it, so a case states only the
// options it changes.
FsOptionsWindowState with(auto change) {
    FsOptionsWindowState s;
    change(s);
    return s;
}

// An entry as expected: its name and type, and its data, stored as given or as the gzip
// member of the given bytes.
struct Want {
    std::string name;
    // Entry type: 1 for a file and 2 for a folder, as raw and dir set it.
    int type = 1;
    std::string data;
    // When true, the expected data is compared with the gunzipped entry, and the entry name must
    // end in .gz!.
    bool gz = false;
    std::size_t dataSize = std::string::npos; // checked when set
};
// Folder entries carry no data.
Want dir(std::string name) {
    return {std::move(name), 2, {}, false};
}
Want raw(std::string name, std::string data) {
    return {std::move(name), 1, std::move(data)};
}
Want gz(std::string name, std::string data) {
    return {std::move(name), 1, std::move(data), true};
}

// One successful build: the tree to create, the options, and the entries expected in image order.
struct ImageCase {
    const char* name;
    std::vector<TreeNode> tree;
    FsOptionsWindowState window;
    std::vector<Want> entries;
    std::size_t imageSize = 0; // checked when not 0
    int steps = -1;            // -1: one per entry but "/"
};

// googletest calls this to print a parameter, so a failing case is shown by its name rather than
// by a dump of its fields.
void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

// name(63) gives 63 'n' characters, so "/" + name(63) is a path of exactly 64 bytes.
std::string name(std::size_t n, char c = 'n') {
    return std::string(n, c);
}

class FsImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(FsImage, HoldsTheFolderTree) {
    const ImageCase& c = GetParam();
    zelk::test::TempDir tmp;
    const std::string root = tmp.file("web");
    // The tree goes under web, with outside as a sibling folder beside it.
    zelk::test::makeTree(root, tmp.file("outside"), c.tree);

    const Built built = build(root, c.window);
    // The failure text is streamed into the message, so a refused build shows its cause.
    ASSERT_FALSE(built.failure.has_value()) << *built.failure;
    if (c.imageSize) {
        EXPECT_EQ(c.imageSize, built.image.size());
    }
    // The test's own reader decodes the layout into entries in stored order; an empty optional
    // means the bytes do not parse.
    const auto entries = zelk::test::readImage(built.image);
    ASSERT_TRUE(entries.has_value()) << "the image layout is broken";
    ASSERT_EQ(c.entries.size(), entries->size());
    // What the builder makes, its own checking reader (zelk fs-list) takes.
    const zelk::fsimage::ImageReading reading = zelk::fsimage::readImage(built.image);
    EXPECT_TRUE(reading.ok()) << reading.error;
    // Both readers must agree on the entry count.
    EXPECT_EQ(c.entries.size(), reading.entries.size());
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const Want& want = c.entries[i];
        const zelk::test::ImageEntry& got = (*entries)[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(want.name, got.name);
        EXPECT_EQ(want.type, got.type);
        // dataSize is checked only when a case sets it, for example the 20-byte member expected
        // for an empty file.
        if (want.dataSize != std::string::npos) {
            EXPECT_EQ(want.dataSize, got.data.size());
        }
        if (want.gz) {
            // The stored member must decompress completely to exactly the expected text.
            const auto unpacked = zelk::test::gunzipWithZlib(got.data);
            ASSERT_TRUE(unpacked.has_value()) << "not a whole gzip member";
            EXPECT_EQ(want.data, std::string(unpacked->begin(), unpacked->end()));
        } else {
            EXPECT_EQ(want.data, std::string(got.data.begin(), got.data.end()));
        }
        // Every gz! entry is a member, and only those are.
        EXPECT_EQ(want.gz, got.name.ends_with(".gz!"));
    }
    // By default a build counts one step per entry except the root folder, so two entries give one
    // step. Cases where links are skipped set the count explicitly, because each skipped link also
    // adds a step: link_to_parent_not_followed has three entries and three steps.
    EXPECT_EQ(c.steps >= 0 ? c.steps : static_cast<int>(c.entries.size()) - 1, built.steps);
}

// kDefaults is the untouched window state; kNothingChanged turns off gzip and minifying, so every
// file is stored exactly as given.
const FsOptionsWindowState kDefaults{};
const FsOptionsWindowState kNothingChanged = with([](auto& s) {
    s.gzip = false;
    s.minify = false;
});

// Worked numbers from these cases. Under the defaults, a 512-byte .js file is compressed and a
// 511-byte one is not. "/" + 63 bytes fits, and so does "/d/" + 54 + ".js.gz!", which is 64 bytes.
// Names sort by raw bytes, so "B" and "Z.txt" come before "_x", which comes before lowercase
// names. A folder's contents follow it directly, so /a and /a/z come before /a.txt. Minifying
// turns "<p>\r\n  a</p>\n" into "<p> a</p>".
INSTANTIATE_TEST_SUITE_P(
    Cases, FsImage,
    ::testing::Values(
        ImageCase{"empty_folder", {}, kDefaults, {dir("/")}, 142},
        ImageCase{"single_index_html",
                  {file("index.html", name(100, 'h'))},
                  kNothingChanged,
                  {dir("/"), raw("/index.html", name(100, 'h'))},
                  312},
        ImageCase{"defaults_css_in_subfolder",
                  {folder("css"), file("css/site.css", zelk::test::sampleText(600))},
                  kDefaults,
                  {dir("/"), dir("/css"), gz("/css/site.css.gz!", zelk::test::sampleText(600))}},
        ImageCase{"threshold_is_at_least",
                  {file("a.js", name(512, 'a')), file("b.js", name(511, 'b'))},
                  kDefaults,
                  {dir("/"), gz("/a.js.gz!", name(512, 'a')), raw("/b.js", name(511, 'b'))}},
        ImageCase{"use_size_off_empty_js_is_a_20_byte_member",
                  {file("e.js", "")},
                  with([](auto& s) { s.useSize = false; }),
                  {dir("/"), {"/e.js.gz!", 1, "", true, 20}}},
        ImageCase{"a_c_compressed_a_json_not",
                  {file("a.c", name(600, 'c')), file("a.json", name(600, 'j'))},
                  kDefaults,
                  {dir("/"), gz("/a.c.gz!", name(600, 'c')), raw("/a.json", name(600, 'j'))}},
        ImageCase{"json_typed_boxes_off",
                  {file("x.js", name(600, 'x')), file("y.json", name(600, 'y')),
                   file("z.css", name(600, 'z'))},
                  with([](auto& s) {
                      // With the js and css boxes off, z.css is stored raw and y.json is
                      // compressed through otherExts; x.js is still expected to be compressed.
                      s.js = s.css = false;
                      s.otherExts = ".json";
                  }),
                  {dir("/"), gz("/x.js.gz!", name(600, 'x')), gz("/y.json.gz!", name(600, 'y')),
                   raw("/z.css", name(600, 'z'))}},
        ImageCase{"upper_case_htm_reduced_under_its_name",
                  {file("INDEX.HTM", "<p>\r\n  a</p>\n")},
                  kDefaults,
                  {dir("/"), raw("/INDEX.HTM", "<p> a</p>")}},
        ImageCase{"html_reduced_never_compressed",
                  {file("p.html", "<b>\r\nx  y</b>")},
                  with([](auto& s) {
                      // Listing .html in otherExts with the size rule off still leaves the
                      // minified HTML uncompressed.
                      s.otherExts = ".html";
                      s.useSize = false;
                  }),
                  {dir("/"), raw("/p.html", "<b>x y</b>")}},
        ImageCase{"html_compressed_when_reduction_off",
                  {file("p.html", "<b>\r\nx  y</b>")},
                  with([](auto& s) {
                      // With minifying off, the same HTML is compressed instead, with its text
                      // unchanged.
                      s.otherExts = ".html";
                      s.useSize = false;
                      s.minify = false;
                  }),
                  {dir("/"), gz("/p.html.gz!", "<b>\r\nx  y</b>")}},
        ImageCase{"gzip_off_compresses_nothing",
                  {file("a.js", name(600, 'a')), file("b.txt", "")},
                  with([](auto& s) {
                      // With gzip off, neither the 600-byte .js file nor the listed .txt file is
                      // compressed.
                      s.gzip = false;
                      s.otherExts = ".txt";
                      s.useSize = false;
                  }),
                  {dir("/"), raw("/a.js", name(600, 'a')), raw("/b.txt", "")}},
        ImageCase{
            "hidden_items_and_htaccess",
            {file(".htaccess", "Deny from all"), folder(".hidden"), file(".hidden/x.js", "var x;")},
            with([](auto& s) {
                // Dot-names are packed like any other name, and .hidden sorts before .htaccess
                // byte-wise.
                s.otherExts = ".htaccess";
                s.useSize = false;
            }),
            {dir("/"), dir("/.hidden"), gz("/.hidden/x.js.gz!", "var x;"),
             raw("/.htaccess", "Deny from all")}},
        ImageCase{"byte_wise_name_order_files_and_folders_mixed",
                  {file("b", "6"), file("\xC3\xA4.txt", "7"), file("a.txt", "2"), file("B", "3"),
                   folder("a"), file("a/z", "1"), file("_x", "5"), file("Z.txt", "4")},
                  kNothingChanged,
                  {dir("/"), raw("/B", "3"), raw("/Z.txt", "4"), raw("/_x", "5"), dir("/a"),
                   raw("/a/z", "1"), raw("/a.txt", "2"), raw("/b", "6"),
                   raw("/\xC3\xA4.txt", "7")}},
        ImageCase{"name_of_64_bytes_fits",
                  {file(name(63), "x")},
                  kNothingChanged,
                  {dir("/"), raw("/" + name(63), "x")}},
        ImageCase{"nested_path_of_64_bytes_fits",
                  {folder("d"), file("d/" + name(54) + ".js", "x")},
                  with([](auto& s) { s.useSize = false; }),
                  {dir("/"), dir("/d"), gz("/d/" + name(54) + ".js.gz!", "x")}},
        ImageCase{"link_to_parent_not_followed",
                  {folder("sub"), link("sub/up", ".."), file("sub/f", "x")},
                  kDefaults,
                  {dir("/"), dir("/sub"), raw("/sub/f", "x")},
                  0,
                  3},
        ImageCase{"link_to_the_base_itself_not_followed",
                  {link("self", "{root}"), file("a", "1")},
                  kDefaults,
                  {dir("/"), raw("/a", "1")},
                  0,
                  2},
        ImageCase{"link_into_the_tree_not_followed",
                  {folder("css"), file("css/s.txt", "s"), link("alias", "css")},
                  kDefaults,
                  {dir("/"), dir("/css"), raw("/css/s.txt", "s")},
                  0,
                  3},
        ImageCase{"file_link_stored_as_its_file",
                  {file("real.txt", "abc"), link("f", "real.txt")},
                  kDefaults,
                  {dir("/"), raw("/f", "abc"), raw("/real.txt", "abc")}}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused build: the tree, the options, and fragments that must each appear somewhere in the
// failure text.
struct FailCase {
    const char* name;
    std::vector<TreeNode> tree;
    FsOptionsWindowState window;
    std::vector<std::string> textHolds; // "{root}" stands for the base folder
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class FsImageRefused : public ::testing::TestWithParam<FailCase> {};

TEST_P(FsImageRefused, StopsWithATextNamingTheCause) {
    const FailCase& c = GetParam();
    zelk::test::TempDir tmp;
    const std::string root = tmp.file("web");
    zelk::test::makeTree(root, tmp.file("outside"), c.tree);
    const Built built = build(root, c.window);
    ASSERT_TRUE(built.failure.has_value());
    // part is a copy, so replacing text in it leaves the case unchanged. Only the first {root} in
    // a fragment is replaced, unlike expand in the link test.
    for (std::string part : c.textHolds) {
        if (const auto at = part.find("{root}"); at != std::string::npos)
            part.replace(at, 6, root);
        EXPECT_NE(std::string::npos, built.failure->find(part)) << *built.failure;
    }
}

// Path-limit arithmetic for these cases: "/" + 64 bytes is 65. "/" + 58 + ".js" is 62 bytes, and
// the added ".gz!" makes 66. The folder path "/" + 40 + "/" + 30 is 72. The two gz_name cases
// expect the clash between a compressed entry's name and an existing item to be reported with both
// the image path and the file path.
INSTANTIATE_TEST_SUITE_P(
    Cases, FsImageRefused,
    ::testing::Values(FailCase{"path_of_65_bytes",
                               {file("a", "1"), file(name(64), "x")},
                               kNothingChanged,
                               {"Слишком длинный путь (более 64 байт): /" + name(64)}},
                      FailCase{"gz_suffix_makes_it_too_long",
                               {file(name(58) + ".js", "x")},
                               with([](auto& s) { s.useSize = false; }),
                               {"/" + name(58) + ".js.gz!"}},
                      FailCase{"folder_path_too_long",
                               {folder(name(40)), folder(name(40) + "/" + name(30))},
                               kDefaults,
                               {"/" + name(40) + "/" + name(30)}},
                      FailCase{"link_leading_nowhere",
                               {file("a", "1"), link("gone", "nowhere")},
                               kDefaults,
                               {"Не удается открыть файл \"{root}/gone\""}},
                      FailCase{"fifo_never_opened",
                               {zelk::test::fifo("pipe")},
                               kDefaults,
                               {"\"{root}/pipe\"", "это не обычный файл"}},
                      // A compressed file's entry name is taken by another item's name.
                      FailCase{"gz_name_taken_by_a_file",
                               {file("a.js", "x"), file("a.js.gz!", "y")},
                               with([](auto& s) { s.useSize = false; }),
                               {"Путь /a.js.gz! уже есть в образе", "\"{root}/a.js.gz!\""}},
                      FailCase{"gz_name_taken_by_a_folder",
                               {folder("d"), file("d/x.css", "x"), folder("d/x.css.gz!")},
                               with([](auto& s) { s.useSize = false; }),
                               {"Путь /d/x.css.gz! уже есть в образе", "\"{root}/d/x.css.gz!\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// Links in the chosen folder: one whose real target lies inside is packed as its file, or
// left out when it leads to a folder (that folder is packed under its own path, or holds
// the link); one whose real target lies outside stops the build, naming the link.
struct Skipped {
    // Image path of the link that was left out.
    std::string path;
    // Image path of the folder the link leads to.
    std::string target;
    // True when that folder is the link's own folder or one enclosing it. In the cases, "." and
    // ".." give true, while a link to a folder elsewhere in the tree gives false.
    bool loop;
    // The defaulted comparison lets the whole observed list be checked with one EXPECT_EQ.
    bool operator==(const Skipped&) const = default;
};
void PrintTo(const Skipped& s, std::ostream* os) {
    *os << s.path << " -> " << s.target << (s.loop ? " (loop)" : "");
}

// One link case: entries and skipped describe a built image, while a non-empty failureHolds means
// the build must be refused.
struct LinkCase {
    const char* name;
    std::vector<TreeNode> tree;
    std::vector<Want> entries = {};             // when the image is built
    std::vector<Skipped> skipped = {};          // when the image is built
    std::vector<std::string> failureHolds = {}; // when refused; "{root}", "{outside}" expand
    std::string chosen = "{root}";              // the folder given to the builder
};
void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class FsImageLinks : public ::testing::TestWithParam<LinkCase> {};

// Drives the builder directly rather than through build, because the test needs the skipped-link
// observer and a chosen folder other than root.
TEST_P(FsImageLinks, InsideArePackedOrLeftOutOutsideStopTheBuild) {
    const LinkCase& c = GetParam();
    zelk::test::TempDir tmp;
    const std::string root = tmp.file("web");
    const std::string outside = tmp.file("outside");
    // Replaces every occurrence of each placeholder, so a fragment may name root or outside more
    // than once.
    const auto expand = [&](std::string text) {
        for (const auto& [key, value] :
             {std::pair{std::string("{root}"), root}, std::pair{std::string("{outside}"), outside}})
            for (std::size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        return text;
    };
    // Tree nodes may name {outside} paths, which makeTree creates beside root.
    zelk::test::makeTree(root, outside, c.tree);

    zelk::test::StepProgress progress;
    zelk::MemoryStream image;
    image.write("\x3A\x26", 2);
    // kNothingChanged keeps data as given, so the entries compare as plain bytes.
    zelk::FsImageBuilder builder(expand(c.chosen), zelk::assembleOptions(kNothingChanged),
                                 progress);
    std::vector<Skipped> skipped;
    // The observer is called once for each link left out, and the list keeps the call order. The
    // cases expect byte-wise path order, such as /a/b/here, /a/b/top, /a/b/up.
    builder.setSkippedLinkObserver([&](const zelk::SkippedLink& link) {
        skipped.push_back({link.imagePath, link.targetPath, link.loop});
    });
    const std::optional<std::string> failure = builder.build(image);

    // In a refusal case, entries and skipped are not checked.
    if (!c.failureHolds.empty()) {
        ASSERT_TRUE(failure.has_value()) << "an image was built";
        for (const std::string& part : c.failureHolds)
            EXPECT_NE(std::string::npos, failure->find(expand(part))) << *failure;
        return;
    }
    ASSERT_FALSE(failure.has_value()) << *failure;
    // Skipped links must match exactly, including their order and the loop flag.
    EXPECT_EQ(c.skipped, skipped);
    const auto entries = zelk::test::readImage(image.bytes());
    ASSERT_TRUE(entries.has_value()) << "the image layout is broken";
    ASSERT_EQ(c.entries.size(), entries->size());
    // Data is compared as plain bytes, since no link case expects a compressed entry.
    for (std::size_t i = 0; i < entries->size(); ++i) {
        SCOPED_TRACE(c.entries[i].name);
        EXPECT_EQ(c.entries[i].name, (*entries)[i].name);
        EXPECT_EQ(c.entries[i].type, (*entries)[i].type);
        EXPECT_EQ(c.entries[i].data,
                  std::string((*entries)[i].data.begin(), (*entries)[i].data.end()));
    }
}

// Prefix and suffix of the refusal text for a link whose real target lies outside; the link's path
// below root goes between them.
const std::string kOutsideText = "Ссылка \"{root}/";
const std::string kLeadsOut = "\" ведет за пределы выбранной папки";

// Only the final real target counts. "../../web/real.txt" steps out through the parent and comes
// back in, so it is packed, and a hop through {outside} to a file inside is packed too. Targets
// are judged against the chosen folder's real location, so "{outside}/via/real.txt" is inside when
// via is chosen. "{outside}/../web/sub" names root/sub, so its link is packed as /l. The /dev/zero
// link is refused by where it leads, without being opened.
INSTANTIATE_TEST_SUITE_P(
    Cases, FsImageLinks,
    ::testing::Values(
        // ---- real target inside: packed, or left out ----
        LinkCase{"file_link_relative",
                 {file("real.txt", "abc"), link("f", "real.txt")},
                 {dir("/"), raw("/f", "abc"), raw("/real.txt", "abc")}},
        LinkCase{"file_link_absolute",
                 {file("real.txt", "abc"), link("f", "{root}/real.txt")},
                 {dir("/"), raw("/f", "abc"), raw("/real.txt", "abc")}},
        LinkCase{
            "file_link_up_and_back_in_with_dot_dot",
            {folder("sub"), file("real.txt", "r"), link("sub/l", "../real.txt"),
             link("sub/m", "../../web/real.txt")},
            {dir("/"), raw("/real.txt", "r"), dir("/sub"), raw("/sub/l", "r"), raw("/sub/m", "r")}},
        LinkCase{"link_to_a_link_inside",
                 {file("real.txt", "abc"), link("a", "b"), link("b", "real.txt")},
                 {dir("/"), raw("/a", "abc"), raw("/b", "abc"), raw("/real.txt", "abc")}},
        LinkCase{"link_out_and_back_in_again",
                 {file("real.txt", "r"), link("{outside}/hop", "{root}/real.txt"),
                  link("f", "{outside}/hop")},
                 {dir("/"), raw("/f", "r"), raw("/real.txt", "r")}},
        LinkCase{"link_to_the_folder_itself",
                 {link("self", "."), link("whole", "{root}"), file("a", "1")},
                 {dir("/"), raw("/a", "1")},
                 {{"/self", "/", true}, {"/whole", "/", true}}},
        LinkCase{
            "links_to_own_and_enclosing_folders",
            {folder("a/b"), link("a/b/here", "."), link("a/b/up", ".."), link("a/b/top", "../..")},
            {dir("/"), dir("/a"), dir("/a/b")},
            {{"/a/b/here", "/a/b", true}, {"/a/b/top", "/", true}, {"/a/b/up", "/a", true}}},
        LinkCase{"link_to_a_folder_packed_elsewhere",
                 {folder("css"), file("css/s.txt", "s"), link("alias", "css"),
                  link("css/up", "../js"), folder("js")},
                 {dir("/"), dir("/css"), raw("/css/s.txt", "s"), dir("/js")},
                 {{"/alias", "/css", false}, {"/css/up", "/js", false}}},
        LinkCase{"chosen_folder_reached_through_a_link",
                 {link("{outside}/via", "{root}"), file("real.txt", "r"),
                  link("abs", "{outside}/via/real.txt"), link("self", "{outside}/via")},
                 {dir("/"), raw("/abs", "r"), raw("/real.txt", "r")},
                 {{"/self", "/", true}},
                 {},
                 "{outside}/via"},
        LinkCase{"chosen_folder_named_with_dot_dot",
                 {folder("sub"), file("sub/a", "1"), link("sub/l", "{root}/sub/a")},
                 {dir("/"), raw("/a", "1"), raw("/l", "1")},
                 {},
                 {},
                 "{outside}/../web/sub"},
        // ---- real target outside: refused, naming the link ----
        LinkCase{"file_link_to_a_system_file",
                 {file("a", "1"), link("secret.txt", "/etc/passwd")},
                 {},
                 {},
                 {kOutsideText + "secret.txt" + kLeadsOut, "\"/etc/passwd\""}},
        LinkCase{"file_link_to_a_file_beside_the_folder",
                 {file("{outside}/s.txt", "s"), link("s.txt", "../outside/s.txt")},
                 {},
                 {},
                 {kOutsideText + "s.txt" + kLeadsOut, "\"{outside}/s.txt\""}},
        LinkCase{"folder_link_out_of_the_tree",
                 {folder("{outside}/lib"), file("{outside}/lib/o.txt", "o"),
                  link("ext", "{outside}/lib")},
                 {},
                 {},
                 {kOutsideText + "ext" + kLeadsOut}},
        LinkCase{"link_to_the_folder_above_the_chosen_one",
                 {link("up", "..")},
                 {},
                 {},
                 {kOutsideText + "up" + kLeadsOut}},
        LinkCase{"link_to_a_link_that_leads_out",
                 {link("a", "b"), link("b", "{outside}/s.txt"), file("{outside}/s.txt", "s")},
                 {},
                 {},
                 {kOutsideText + "a" + kLeadsOut}},
        LinkCase{
            "deep_link_out_through_dot_dot",
            {folder("a/b"), file("{outside}/s.txt", "s"), link("a/b/x", "../../../outside/s.txt")},
            {},
            {},
            {kOutsideText + "a/b/x" + kLeadsOut}},
        LinkCase{"link_to_a_device_outside_is_refused_unopened",
                 {link("zero", "/dev/zero")},
                 {},
                 {},
                 {kOutsideText + "zero" + kLeadsOut}},
        LinkCase{"chosen_folder_through_a_link_with_a_link_out",
                 {link("{outside}/via", "{root}"), file("{outside}/s.txt", "s"),
                  link("s", "{outside}/s.txt")},
                 {},
                 {},
                 {"Ссылка \"{outside}/via/s" + kLeadsOut},
                 "{outside}/via"},
        // A link that leads to itself has no real target: the build stops as for one that
        // leads nowhere.
        LinkCase{"links_in_a_circle",
                 {link("a", "b"), link("b", "a")},
                 {},
                 {},
                 {"Не удается открыть файл \"{root}/a\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// At step 1 the callback removes b.txt after the tree has been listed, so the build must fail when
// it tries to open b.txt and name that file.
TEST(FsImageChanges, FileRemovedAfterTheListingStopsTheBuild) {
    zelk::test::TempDir tmp;
    const std::string root = tmp.file("web");
    zelk::test::makeTree(root, tmp.file("o"), {file("a.txt", "a"), file("b.txt", "b")});
    const Built built = build(root, kDefaults, [&](int step) {
        if (step == 1)
            fs::remove(root + "/b.txt");
    });
    ASSERT_TRUE(built.failure.has_value());
    EXPECT_NE(std::string::npos,
              built.failure->find("Не удается открыть файл \"" + root + "/b.txt\": "))
        << *built.failure;
}

// At step 2, b.txt is replaced by a FIFO. Opening a FIFO for reading blocks until a writer
// appears, so the builder must see that it is not a regular file rather than open it, or the test
// would hang. A failing ASSERT inside the lambda returns only from the lambda.
TEST(FsImageChanges, FileReplacedByAFifoIsRefusedWithoutWaiting) {
    zelk::test::TempDir tmp;
    const std::string root = tmp.file("web");
    zelk::test::makeTree(root, tmp.file("o"), {file("a.txt", "a"), file("b.txt", "b")});
    const Built built = build(root, kDefaults, [&](int step) {
        if (step == 2) {
            fs::remove(root + "/b.txt");
            ASSERT_EQ(0, ::mkfifo((root + "/b.txt").c_str(), 0600));
        }
    });
    ASSERT_TRUE(built.failure.has_value());
    EXPECT_NE(std::string::npos, built.failure->find("это не обычный файл")) << *built.failure;
}

// Running as root bypasses permission bits, so the read could not fail and the test is skipped.
TEST(FsImageChanges, UnreadableFileStopsTheBuild) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    zelk::test::TempDir tmp;
    const std::string root = tmp.file("web");
    zelk::test::makeTree(root, tmp.file("o"), {file("secret.js", "x")});
    // fs::perms::none clears every permission bit, so opening the file for reading fails.
    fs::permissions(root + "/secret.js", fs::perms::none);
    const Built built = build(root, kDefaults);
    ASSERT_TRUE(built.failure.has_value());
    EXPECT_NE(std::string::npos, built.failure->find("\"" + root + "/secret.js\""));
}

TEST(FsImageChanges, FolderThatCannotBeListedStopsTheBuild) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root lists every folder";
    zelk::test::TempDir tmp;
    const std::string root = tmp.file("web");
    zelk::test::makeTree(root, tmp.file("o"), {folder("locked"), file("locked/a.txt", "a")});
    fs::permissions(root + "/locked", fs::perms::none);
    const Built built = build(root, kDefaults);
    // Permissions are restored before the assertions, because a failing ASSERT returns at once and
    // would leave the folder unlistable.
    fs::permissions(root + "/locked", fs::perms::owner_all);
    ASSERT_TRUE(built.failure.has_value());
    EXPECT_NE(std::string::npos,
              built.failure->find("Не удается прочитать папку \"" + root + "/locked\""))
        << *built.failure;
}

// The file is exactly kMaxUploadSize bytes, and even an empty folder's image is 142 bytes, so the
// image would exceed the limit. The refusal must therefore come from the file's size alone. An
// image under 1024 bytes shows that the contents were never copied in.
TEST(FsImageLimits, ImageOverTheUploadLimitIsRefusedBeforeTheFileIsRead) {
    zelk::test::TempDir tmp;
    const std::string root = tmp.file("web");
    zelk::test::makeTree(root, tmp.file("o"), {file("big.bin", "")});
    // Sparse: no disk space is used, and the builder must not read it.
    fs::resize_file(root + "/big.bin", zelk::kMaxUploadSize);
    const Built built = build(root, kDefaults);
    ASSERT_TRUE(built.failure.has_value());
    EXPECT_NE(std::string::npos, built.failure->find("Слишком большой объем данных"));
    EXPECT_LT(built.image.size(), 1024u);
}

TEST(FsImageLimits, MissingBaseFolderIsNamed) {
    zelk::test::TempDir tmp;
    const Built built = build(tmp.file("nothing"), kDefaults);
    ASSERT_TRUE(built.failure.has_value());
    // The failure text must hold the path of the folder that does not exist.
    EXPECT_NE(std::string::npos, built.failure->find(tmp.file("nothing")));
}

// i * 7919 % 101 gives 40 distinct names, because 101 is prime and 7919 is not a multiple of it.
// Creating the same files in reverse order in a second folder must give a byte-identical image, so
// the builder cannot depend on the order in which the directory is listed.
TEST(FsImageOrder, SameTreeGivesTheSameImageWhateverTheCreationOrder) {
    zelk::test::TempDir tmp;
    std::vector<TreeNode> nodes;
    for (int i = 0; i < 40; ++i)
        nodes.push_back(file("f" + std::to_string(i * 7919 % 101), std::to_string(i)));
    zelk::test::makeTree(tmp.file("one"), tmp.file("o"), nodes);
    std::reverse(nodes.begin(), nodes.end());
    zelk::test::makeTree(tmp.file("two"), tmp.file("o"), nodes);
    EXPECT_EQ(build(tmp.file("one"), kDefaults).image, build(tmp.file("two"), kDefaults).image);
}

} // namespace
