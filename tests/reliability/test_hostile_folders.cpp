// Folders no one should pack, packed anyway: ten thousand files, forty levels of folders,
// names that are not UTF-8, links out of the folder (to a secret, to "/", to an endless
// device), a socket, more than the upload limit in many files, and items that change kind
// while the walk runs. Each gives a correct image or a status text that names the cause,
// and then nothing is sent.
#include "TFSUploadThread.h"
#include "figures.h"
#include "fs_entry_header.h"
#include "fs_image_builder.h"
#include "fs_image_reader.h"
#include "fs_tree.h"
#include "sim_process.h"
#include "step_progress.h"
#include "temp_dir.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using zelk::test::file;
using zelk::test::folder;
using zelk::test::TreeNode;

class Status : public zelk::StatusLine {
  public:
    void showStatus(const std::string& text) override { texts.push_back(text); }
    std::string last() const { return texts.empty() ? "<none>" : texts.back(); }
    std::vector<std::string> texts;
};

// One builder run: failure holds the refusal text when the build stops, image holds whatever the
// stream holds afterwards (even after a refusal), and steps counts the progress steps taken.
struct Built {
    std::optional<std::string> failure;
    std::vector<std::uint8_t> image;
    int steps = 0;
};

// Builds an image of base in memory with default options; onStep runs inside each progress step,
// so a test can change the tree at a chosen point of the walk.
Built build(const std::string& base, std::function<void(int)> onStep = {}) {
    zelk::test::StepProgress progress;
    progress.onStep = std::move(onStep);
    zelk::MemoryStream image;
    image.write("\x3A\x26", 2);
    zelk::FsImageBuilder builder(base, zelk::assembleOptions({}), progress);
    Built b;
    b.failure = builder.build(image);
    b.image = image.bytes();
    b.steps = progress.steps;
    return b;
}

// Runs the window's file-system worker against the simulator and waits for its end.
Status uploadWithWorker(const std::string& deviceIp, const std::string& base) {
    const zelk::FsUploadOptions options = zelk::assembleOptions({});
    auto image = std::make_unique<zelk::MemoryStream>();
    image->write(zelk::fsimage::kMagic.data(), zelk::fsimage::kMagic.size());
    zelk::test::StepProgress progress;
    Status status;
    // The worker is made with new and is expected to delete itself when it ends; the QPointer
    // turns null on its destruction, which is what the check below relies on.
    auto* worker =
        new TFSUploadThread(deviceIp, std::move(image), &progress, &status, base, options);
    QPointer<TFSUploadThread> alive(worker);
    QEventLoop loop;
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A two-minute cap: a worker that never ends quits the loop anyway, and the test then fails on
    // the check below instead of hanging.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    EXPECT_TRUE(alive.isNull()) << "the worker did not end and free itself";
    return status;
}

// Joins levels copies of name with '/' and no leading slash; nested(3) gives "a/a/a" (5 bytes),
// nested(31) gives 31 + 30 = 61 bytes, and nested(0) gives an empty string.
std::string nested(int levels, const std::string& name = "a") {
    std::string path;
    for (int i = 0; i < levels; ++i)
        path += (i ? "/" : "") + name;
    return path;
}

// A listening Unix socket's file; the socket itself is closed again, the file stays.
void makeSocketFile(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, hence strictly less; the zero-initialised
    // address keeps the copied path terminated.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    // bind creates the socket file on disk; closing the descriptor afterwards leaves the file in
    // place. A failed ASSERT here returns from this helper only.
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    close(fd);
}

// ---- Trees that give a correct image, sent whole -------------------------------------------

struct GoodTree {
    const char* name;
    std::function<void(const std::string& base)> make;
    // Counts the root "/" as well, so ten thousand files in one folder give 10001.
    std::size_t entries; // "/" included
};

// Lets gtest print a case by its name rather than by the bytes of the struct.
void PrintTo(const GoodTree& t, std::ostream* os) {
    *os << t.name;
}

class HostileFolderPacked : public ::testing::TestWithParam<GoodTree> {};

TEST_P(HostileFolderPacked, IntoACorrectImageThatArrivesWhole) {
    const GoodTree& t = GetParam();
    zelk::test::TempDir tmp;
    // The packed folder is a fresh "web" folder inside the temporary directory, so each case
    // starts from an empty folder.
    const std::string base = tmp.file("web");
    fs::create_directory(base);
    t.make(base);
    // Only the local build is timed; the upload below is not part of build_ms.
    const auto started = std::chrono::steady_clock::now();
    const Built built = build(base);
    const auto buildMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    ASSERT_FALSE(built.failure) << *built.failure;
    const zelk::fsimage::ImageReading reading = zelk::fsimage::readImage(built.image);
    ASSERT_TRUE(reading.ok()) << reading.error;
    EXPECT_EQ(t.entries, reading.entries.size());
    // One progress step per entry other than the root: 10001 entries give 10000 steps.
    EXPECT_EQ(static_cast<int>(t.entries) - 1, built.steps);

    zelk::test::SimProcess sim;
    const Status status = uploadWithWorker(sim.address(), base);
    // rfind(prefix, 0) == 0 holds only when the last status text begins with the done text.
    EXPECT_EQ(0u, status.last().rfind("Выполнено за ", 0)) << status.last();
    // The device must hold exactly the bytes the local builder made, so the worker's image and
    // this one agree byte for byte.
    EXPECT_EQ(built.image, sim.storedBytes(0, 4)) << "the device stored another image";
    zelk::test::printFigures("hostile_folders", t.name,
                             {{"entries", static_cast<long>(reading.entries.size())},
                              {"image_bytes", static_cast<long>(built.image.size())},
                              {"build_ms", static_cast<long>(buildMs)},
                              {"sent", 1}});
}

INSTANTIATE_TEST_SUITE_P(
    Trees, HostileFolderPacked,
    ::testing::Values(
        // One folder of ten thousand files; every tenth a script that is compressed.
        GoodTree{"ten_thousand_files",
                 [](const std::string& base) {
                     // Every i divisible by 10 gives a .js file of 600 bytes of sample text, the
                     // rest a .txt holding their own number; i = 0 gives "f00000.js", so there are
                     // 1000 scripts.
                     for (int i = 0; i < 10000; ++i) {
                         char name[32];
                         std::snprintf(name, sizeof name, "f%05d.%s", i, i % 10 ? "txt" : "js");
                         std::ofstream(base + "/" + name)
                             << (i % 10 ? std::to_string(i) : zelk::test::sampleText(600));
                     }
                 },
                 10001},
        // 31 folders and a file: the file's path is exactly 64 bytes.
        GoodTree{"thirty_one_levels_and_a_file_of_64_path_bytes",
                 [](const std::string& base) {
                     // 31 folders plus the file plus the root make 33 entries; "/" + 61 bytes +
                     // "/f" makes the 64-byte path.
                     fs::create_directories(base + "/" + nested(31));
                     std::ofstream(base + "/" + nested(31) + "/f") << "deep";
                 },
                 33},
        // Names as the file system holds them, byte for byte, whatever their encoding.
        GoodTree{"names_that_are_not_utf8",
                 [](const std::string& base) {
                     // Entries: the root, these two files, the folder and its x.js, five in all.
                     std::ofstream(base + "/caf\xE9.html") << "<p>\r\n  latin-1</p>";
                     std::ofstream(base + "/\xFF\xFE.txt") << "not a character";
                     fs::create_directory(base + "/\xC3(");
                     std::ofstream(base + "/\xC3(/x.js") << zelk::test::sampleText(700);
                 },
                 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileFolderNames, AreStoredAsTheirOwnBytes) {
    zelk::test::TempDir tmp;
    const std::string base = tmp.file("web");
    zelk::test::makeTree(base, tmp.file("o"), {file("caf\xE9.txt", "x"), file("\xFF.txt", "y")});
    const Built built = build(base);
    ASSERT_FALSE(built.failure) << *built.failure;
    const auto reading = zelk::fsimage::readImage(built.image);
    ASSERT_TRUE(reading.ok()) << reading.error;
    std::vector<std::string> paths;
    for (const auto& e : reading.entries)
        paths.push_back(e.path);
    // The root comes first, and each name is read back as the same bytes it has on disk.
    EXPECT_EQ((std::vector<std::string>{"/", "/caf\xE9.txt", "/\xFF.txt"}), paths);
}

// ---- Trees that are refused, with nothing sent -----------------------------------------------

struct BadTree {
    const char* name;
    std::function<void(const std::string& base)> make;
    std::vector<std::string> textHolds; // "{base}" stands for the folder
};

void PrintTo(const BadTree& t, std::ostream* os) {
    *os << t.name;
}

class HostileFolderRefused : public ::testing::TestWithParam<BadTree> {};

TEST_P(HostileFolderRefused, WithATextNamingTheCauseAndNothingSent) {
    const BadTree& t = GetParam();
    zelk::test::TempDir tmp;
    const std::string base = tmp.file("web");
    fs::create_directory(base);
    t.make(base);
    const Built built = build(base);
    // The builder alone must refuse before the worker is tried, so the worker's text can be
    // checked against it.
    ASSERT_TRUE(built.failure.has_value()) << "an image was built";

    zelk::test::SimProcess sim;
    const Status status = uploadWithWorker(sim.address(), base);
    // The worker shows exactly the text the builder returned.
    EXPECT_EQ(*built.failure, status.last());
    // Each part is a copy, so the replacement does not change the shared parameter; only the first
    // "{base}" (6 characters) is replaced.
    for (std::string part : t.textHolds) {
        if (const auto at = part.find("{base}"); at != std::string::npos)
            part.replace(at, 6, base);
        EXPECT_NE(std::string::npos, status.last().find(part)) << status.last();
    }
    // The simulator logged no received datagram, so a refusal sends nothing at all.
    EXPECT_EQ(0u, sim.countLog("recv")) << "a datagram went out for a refused image";
    zelk::test::printFigures("hostile_folders", t.name, {{"refused", 1}, {"sent", 0}});
}

INSTANTIATE_TEST_SUITE_P(
    Trees, HostileFolderRefused,
    ::testing::Values(
        // 33 levels make a path of 66 bytes; the walk stops there, whatever lies deeper.
        BadTree{"forty_levels_of_folders",
                [](const std::string& base) {
                    // nested(32) with its leading "/" is 64 bytes and still allowed; nested(33) is
                    // 66 bytes, so the refusal names that level and nothing deeper is reached.
                    fs::create_directories(base + "/" + nested(40));
                    std::ofstream(base + "/" + nested(40) + "/index.html") << "deep";
                },
                {"Слишком длинный путь (более 64 байт): /" + nested(33)}},
        BadTree{"file_name_of_65_path_bytes",
                [](const std::string& base) {
                    // "/" plus 64 bytes is a 65-byte path, one past the limit.
                    std::ofstream(base + "/" + std::string(64, 'n')) << "x";
                },
                {"Слишком длинный путь (более 64 байт): /" + std::string(64, 'n')}},
        // The workstation's own files never reach a board that serves them.
        BadTree{
            "link_to_a_system_secret",
            [](const std::string& base) {
                std::ofstream(base + "/index.html") << "<p>hi</p>";
                // The absolute target lies outside base; the expected text names both the link and
                // its target.
                fs::create_symlink("/etc/shadow", base + "/secret.txt");
            },
            {"Ссылка \"{base}/secret.txt\" ведет за пределы выбранной папки", "\"/etc/shadow\""}},
        BadTree{"folder_link_to_the_root_of_the_disk",
                [](const std::string& base) { fs::create_symlink("/", base + "/all"); },
                {"Ссылка \"{base}/all\" ведет за пределы выбранной папки"}},
        // Opening it would never end: refused as a link out of the folder, unread.
        BadTree{"link_to_an_endless_device",
                [](const std::string& base) { fs::create_symlink("/dev/zero", base + "/zero"); },
                {"Ссылка \"{base}/zero\" ведет за пределы выбранной папки"}},
        // Inside the folder it is refused by its kind, unread.
        BadTree{"link_to_a_fifo_inside",
                [](const std::string& base) {
                    ASSERT_EQ(0, mkfifo((base + "/pipe").c_str(), 0600));
                    // The relative target stays inside the folder, so this link is refused by the
                    // kind of its target, not by its place.
                    fs::create_symlink("pipe", base + "/a-link");
                },
                {"\"{base}/a-link\"", "это не обычный файл"}},
        BadTree{"socket_file",
                [](const std::string& base) { makeSocketFile(base + "/control.sock"); },
                {"\"{base}/control.sock\"", "это не обычный файл"}},
        BadTree{"fifo_deep_in_the_tree",
                [](const std::string& base) {
                    fs::create_directories(base + "/a/b");
                    std::ofstream(base + "/a/b/ok.txt") << "ok";
                    ASSERT_EQ(0, mkfifo((base + "/a/b/pipe").c_str(), 0600));
                },
                {"\"{base}/a/b/pipe\"", "это не обычный файл"}},
        // 33 files of 1 MiB, none too large alone: the one that crosses 32 MiB stops it.
        BadTree{"many_files_past_32_MiB",
                [](const std::string& base) {
                    // i runs from 0 to 32, so the names run from part100 to part132; the expected
                    // text names part131, the file made at i = 31.
                    for (int i = 0; i < 33; ++i) {
                        const std::string path = base + "/part" + std::to_string(100 + i) + ".bin";
                        // The temporary stream creates an empty file; resize_file then gives it 1
                        // MiB without writing the data.
                        std::ofstream{path};
                        fs::resize_file(path, 1024 * 1024);
                    }
                },
                {"Слишком большой объем данных", "\"{base}/part131.bin\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Items that change while the walk runs ---------------------------------------------------

TEST(HostileFolderChanges, FolderReplacedByAFileAfterTheListingStopsTheBuild) {
    zelk::test::TempDir tmp;
    const std::string base = tmp.file("web");
    zelk::test::makeTree(base, tmp.file("o"),
                         {file("a.txt", "a"), folder("sub"), file("sub/b.txt", "b")});
    const Built built = build(base, [&](int step) {
        // Replacing the folder with a file after the listing makes the later read of "sub" as a
        // folder fail, and the refusal names it.
        if (step == 1) { // "a.txt" is being stored; "sub" comes next
            fs::remove_all(base + "/sub");
            std::ofstream(base + "/sub") << "now a file";
        }
    });
    ASSERT_TRUE(built.failure.has_value());
    EXPECT_NE(std::string::npos,
              built.failure->find("Не удается прочитать папку \"" + base + "/sub\""))
        << *built.failure;
}

TEST(HostileFolderChanges, FileReplacedByAFolderAfterTheListingStopsTheBuild) {
    zelk::test::TempDir tmp;
    const std::string base = tmp.file("web");
    zelk::test::makeTree(base, tmp.file("o"), {file("a.txt", "a"), file("b.txt", "b")});
    const Built built = build(base, [&](int step) {
        // At step 2, b.txt becomes a folder after it was listed as a file; the refusal must name
        // its path.
        if (step == 2) {
            fs::remove(base + "/b.txt");
            fs::create_directory(base + "/b.txt");
        }
    });
    ASSERT_TRUE(built.failure.has_value());
    EXPECT_NE(std::string::npos, built.failure->find("\"" + base + "/b.txt\"")) << *built.failure;
}

TEST(HostileFolderChanges, FileReplacedByALinkToAnEndlessDeviceIsNotRead) {
    zelk::test::TempDir tmp;
    const std::string base = tmp.file("web");
    zelk::test::makeTree(base, tmp.file("o"), {file("a.txt", "a"), file("b.txt", "b")});
    const Built built = build(base, [&](int step) {
        if (step == 2) {
            fs::remove(base + "/b.txt");
            // The name now leads to a device; the build must stop on its kind rather than open it
            // and read without end.
            fs::create_symlink("/dev/zero", base + "/b.txt");
        }
    });
    ASSERT_TRUE(built.failure.has_value());
    EXPECT_NE(std::string::npos, built.failure->find("это не обычный файл")) << *built.failure;
}

TEST(HostileFolderChanges, FolderRemovedAfterTheListingStopsTheBuild) {
    zelk::test::TempDir tmp;
    const std::string base = tmp.file("web");
    zelk::test::makeTree(base, tmp.file("o"),
                         {file("a.txt", "a"), folder("sub"), file("sub/b.txt", "b")});
    const Built built = build(base, [&](int step) {
        // The folder is gone when its turn comes; the refusal must still name its path.
        if (step == 1)
            fs::remove_all(base + "/sub");
    });
    ASSERT_TRUE(built.failure.has_value());
    EXPECT_NE(std::string::npos, built.failure->find("\"" + base + "/sub\"")) << *built.failure;
}

} // namespace
