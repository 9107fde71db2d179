// The file-system upload worker end to end: a real folder packed on the worker thread and
// sent to zelk-sim on loopback.
#include "TFSUploadThread.h"
#include "fs_entry_header.h"
#include "fs_image_builder.h"
#include "fs_tree.h"
#include "gzip_readers.h"
#include "image_reader.h"
#include "sim_process.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <random>

namespace {

using zelk::test::Bytes;
using zelk::test::file;
using zelk::test::folder;

// Records SetMax and SetMessage calls in order as "max N" and "msg text", so tests can check the
// sequence of phases. SetMax also puts the position back to 0.
class Progress : public zelk::ProgressSink {
  public:
    void SetMax(int m) override {
        events.push_back("max " + std::to_string(m));
        position = 0;
    }
    void StepPosition() override { ++position; }
    int GetPosition() override { return position; }
    void SetPosition(int p) override { position = p; }
    void SetMessage(const std::string& text) override { events.push_back("msg " + text); }
    int position = 0;
    std::vector<std::string> events;
};

class Status : public zelk::StatusLine {
  public:
    void showStatus(const std::string& text) override { texts.push_back(text); }
    std::string last() const { return texts.empty() ? "<none>" : texts.back(); }
    std::vector<std::string> texts;
};

// The same seed always yields the same pseudo-random characters, so file contents repeat from run
// to run.
std::string randomText(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen());
    return s;
}

// Runs the worker as the file-system command does and waits for its end.
void runUpload(const std::string& ip, const std::string& base, const zelk::FsUploadOptions& options,
               Progress& progress, Status& status) {
    // The worker is handed a stream that already holds the magic bytes.
    auto image = std::make_unique<zelk::MemoryStream>();
    image->write(zelk::fsimage::kMagic.data(), zelk::fsimage::kMagic.size());
    auto* worker = new TFSUploadThread(ip, std::move(image), &progress, &status, base, options);
    // The preparation message must already be reported by the constructor, before start() is
    // called.
    EXPECT_EQ("msg Подготовка файлов...", progress.events.back());
    // QPointer becomes null if the worker deletes itself once finished, so the check after the
    // loop never touches a freed object.
    QPointer<TFSUploadThread> alive(worker);
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    // A 60-second timer ends the loop even if finished never arrives; the assertion below then
    // fails.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // Passes if the worker is gone or has finished.
    ASSERT_TRUE(!alive || alive->isFinished()) << "the worker did not end";
}

TEST(FsUpload, ImageOfARealFolderArrivesByteForByte) {
    zelk::test::TempDir tmp;
    const std::string base = tmp.file("web");
    zelk::test::makeTree(base, tmp.file("o"),
                         {file("index.html", "<html>\r\n  <body>  Zelk\r\n</body></html>\r\n"),
                          folder("css"), file("css/site.css", zelk::test::sampleText(6000)),
                          folder("js"), file("js/app.js", zelk::test::sampleText(20000)),
                          file("js/tiny.js", "var a;"), folder("img"),
                          file("img/logo.png", randomText(3000, 3)), folder("empty"),
                          file(".htaccess", "Deny from all\n")});
    // Options from a default window state: ".js;.css;", a 512 threshold and reduction on.
    const zelk::FsUploadOptions options = zelk::assembleOptions({});

    // The image the worker must send, built here the same way.
    Progress localProgress;
    // The reference image is built in this process from the same folder and options. A non-false
    // build result counts as a failure.
    zelk::MemoryStream expected;
    expected.write("\x3A\x26", 2);
    ASSERT_FALSE(zelk::FsImageBuilder(base, options, localProgress).build(expected));
    // More than 512 bytes, so the upload maximum checked below is at least 1.
    ASSERT_GT(expected.size(), 512u);

    zelk::test::SimProcess sim;
    Progress progress;
    Status status;
    runUpload(sim.address(), base, options, progress, status);
    EXPECT_TRUE(status.last().starts_with("Выполнено за ")) << status.last();
    // The bytes the simulator stored must equal the reference image exactly, and its log must show
    // a single "crc=ok end".
    const Bytes sent = sim.storedBytes(0, 4);
    EXPECT_EQ(expected.bytes(), sent);
    EXPECT_EQ(1u, sim.countLog("crc=ok end"));
    // Preparation, then the upload's own maximum.
    const auto transfer =
        std::find(progress.events.begin(), progress.events.end(), "msg Передача данных");
    ASSERT_NE(progress.events.end(), transfer);
    EXPECT_NE(progress.events.end(), std::find(transfer, progress.events.end(),
                                               "max " + std::to_string(expected.size() / 512)));

    // Entries named with a trailing ".gz!" are gzip members. Dropping those four characters gives
    // the source file's path under base, and the member unpacked by the gzip program must equal
    // that file's bytes.
    const auto entries = zelk::test::readImage(sent);
    ASSERT_TRUE(entries.has_value());
    int members = 0;
    for (const auto& entry : *entries) {
        if (!entry.name.ends_with(".gz!"))
            continue;
        ++members;
        SCOPED_TRACE(entry.name);
        const std::string local = base + entry.name.substr(0, entry.name.size() - 4);
        const auto unpacked = zelk::test::gunzipWithProgram(entry.data, tmp.path());
        ASSERT_TRUE(unpacked.has_value()) << "gzip refuses the member";
        EXPECT_EQ(zelk::test::readBytes(local), *unpacked);
    }
    EXPECT_EQ(2, members); // css/site.css and js/app.js; tiny.js is under the threshold
}

// A FIFO among regular files makes the build fail. The status must name the FIFO's full path, and
// the simulator must log no "recv" and store no bytes.
TEST(FsUpload, FailedBuildSendsNothingAndNamesTheFile) {
    zelk::test::TempDir tmp;
    const std::string base = tmp.file("web");
    zelk::test::makeTree(base, tmp.file("o"),
                         {file("a.txt", "a"), zelk::test::fifo("pipe"), file("z.txt", "z")});
    zelk::test::SimProcess sim;
    Progress progress;
    Status status;
    runUpload(sim.address(), base, zelk::assembleOptions({}), progress, status);
    EXPECT_NE(std::string::npos, status.last().find(base + "/pipe")) << status.last();
    EXPECT_EQ(0u, sim.countLog("recv"));
    EXPECT_TRUE(sim.storedBytes(0, 4).empty());
}

} // namespace
