/*
 * Builds the two kinds of upload subject for the reliability tests, runs one upload through
 * uploadBlocks, and checks what came of it. firmwareSubject writes a patterned file and keeps its
 * bytes. imageSubject makes a small folder tree and keeps the bytes of its image, which upload
 * rebuilds from the same folder with the same helper, so the two copies must agree. upload times
 * the loop and collects every status text through StatusTexts. expectSoundOutcome then compares
 * that run with the subject's bytes and with what the device stored.
 */
#include "upload_run.h"

#include "fs_image_builder.h"
#include "fs_options.h"
#include "fs_tree.h"
#include "sinks.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace zelk::test {

namespace {

// Keeps every status text in the order it was shown, so the check can read the last one and also
// search all earlier ones.
class StatusTexts : public StatusLine {
  public:
    void showStatus(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// Builds the image in memory as two fixed leading bytes followed by the builder's output, using
// options assembled from a default window state. A failure throws, so no test goes on with a
// partial image.
std::unique_ptr<MemoryStream> buildImage(const std::string& folder) {
    NoProgress progress;
    auto image = std::make_unique<MemoryStream>();
    // imageSubject and upload both build through this function, so the expected bytes and the sent
    // stream carry these two leading bytes alike.
    image->write("\x3A\x26", 2);
    FsImageBuilder builder(folder, assembleOptions(FsOptionsWindowState{}), progress);
    if (const auto failure = builder.build(*image))
        throw std::runtime_error("image of " + folder + ": " + *failure);
    return image;
}

} // namespace

// Rounds up to whole 512-byte blocks: 0 gives 0, 512 gives 1 and 513 gives 2.
std::size_t blockCount(std::size_t size) {
    return (size + 511) / 512;
}

// Without the i/512 term, byte 0 and byte 512 would be equal, since 512*131 is a multiple of 256.
// The term shifts each block's pattern, so a block stored at the wrong offset or stored twice
// shows up as different bytes.
UploadSubject firmwareSubject(const std::string& folder, std::size_t size) {
    UploadSubject s;
    s.command = 2;
    s.path = folder + "/firmware.bin";
    for (std::size_t i = 0; i < size; ++i)
        s.bytes.push_back(static_cast<std::uint8_t>((i * 131 + i / 512) ^ 0x5A));
    // Binary mode writes exactly the bytes kept in s.bytes, so the file that upload opens holds
    // the expected stream.
    std::ofstream(s.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.bytes.data()),
               static_cast<std::streamsize>(s.bytes.size()));
    return s;
}

UploadSubject imageSubject(const std::string& dir) {
    UploadSubject s;
    s.command = 4;
    s.path = dir + "/web";
    makeTree(s.path, dir + "/outside",
             {file("index.html", "<html>\r\n  <body>  hello  </body>\r\n</html>\r\n"),
              folder("css"), file("css/site.css", sampleText(900)), folder("img"),
              file("img/logo.bin", std::string(700, '\x7F'))});
    // The expected bytes come from this first build; upload builds the image again from the same
    // tree.
    s.bytes = buildImage(s.path)->bytes();
    return s;
}

UploadRun upload(const UploadSubject& subject, const std::string& deviceIp) {
    std::unique_ptr<UploadStream> stream;
    // Command 2 reads the file from disk; every other command rebuilds the folder's image in
    // memory.
    if (subject.command == 2)
        stream = std::make_unique<FileStream>(subject.path);
    else
        stream = buildImage(subject.path);
    NoProgress progress;
    StatusTexts status;
    UdpSocket socket;
    socket.setTimeout(500); // as the worker's constructor leaves it
    UploadRun run;
    // The clock starts once the stream and socket are ready, so elapsed measures only
    // uploadBlocks.
    const auto start = std::chrono::steady_clock::now();
    const UploadResult result =
        uploadBlocks(socket, *stream, subject.command, deviceIp, progress, status);
    run.outcome = result.outcome;
    // The next sequence to send equals the number of blocks already acknowledged.
    run.blocksAcknowledged = result.nextSequence;
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    run.statusTexts = status.texts;
    return run;
}

void expectSoundOutcome(const UploadRun& run, const UploadSubject& subject,
                        const std::vector<std::uint8_t>& stored) {
    // Each block may use kAckAttempts waits of kUploadTimeoutMs, plus 2000 ms of slack. For
    // instance, 3 blocks with 4 attempts of 500 ms allow 3*4*500+2000 = 8000 ms.
    const auto limit = std::chrono::milliseconds(
        static_cast<long>(blockCount(subject.bytes.size())) * kAckAttempts * kUploadTimeoutMs +
        2000);
    EXPECT_LE(run.elapsed, limit) << "an upload must end within four waits per block";
    // Every status text is checked, not only the last, so a "Выполнено" shown mid-run also demands
    // Done.
    for (const std::string& text : run.statusTexts) {
        if (text.rfind("Выполнено", 0) == 0) {
            EXPECT_EQ(UploadOutcome::Done, run.outcome) << "a summary without a finished upload";
        }
    }
    switch (run.outcome) {
    case UploadOutcome::Done:
        EXPECT_EQ(0u, run.lastStatus().rfind("Выполнено за ", 0)) << run.lastStatus();
        EXPECT_EQ(subject.bytes, stored) << "the device stored another stream than the file";
        EXPECT_EQ(blockCount(subject.bytes.size()), run.blocksAcknowledged);
        break;
    case UploadOutcome::ConnectionLost:
        EXPECT_EQ("Соединение потеряно", run.lastStatus());
        EXPECT_LT(run.blocksAcknowledged, blockCount(subject.bytes.size()));
        // ASSERT stops the check here when stored is longer, before std::equal would read past the
        // end of subject.bytes.
        ASSERT_LE(stored.size(), subject.bytes.size());
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), subject.bytes.begin()))
            << "the device stored bytes that are not the start of the file";
        break;
    // Any other outcome fails, including Stopped, which is the default outcome of an UploadRun.
    default:
        ADD_FAILURE() << "unexpected outcome " << static_cast<int>(run.outcome) << ", status "
                      << run.lastStatus();
    }
}

} // namespace zelk::test
