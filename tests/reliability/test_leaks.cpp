// A thousand searches and a thousand uploads in one process, against zelk-sim on
// loopback, through the loops and through the worker threads: afterwards the process holds
// as many descriptors (sockets, files) as before, and its heap has not grown.
#include "TDiscoverThread.h"
#include "TReadThread.h"
#include "discovery.h"
#include "figures.h"
#include "process_usage.h"
#include "recording_sinks.h"
#include "sim_process.h"
#include "temp_dir.h"
#include "upload_run.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using zelk::test::ProcessUsage;

constexpr int kRounds = 1000;
// Runs before the first count: whatever is made once per process (the event dispatcher,
// the first thread's resources, the allocator's arenas) is made by then.
constexpr int kWarmUp = 20;
// The heap may hold this much more afterwards: allocator and Qt slack (a few KiB were
// seen), while anything of 33 bytes or more kept per round (a record, a socket buffer, a
// queued call) would pass it.
constexpr std::size_t kHeapSlack = 32 * 1024;

// The search needs a device listening on the broadcast address of the probed one.
struct Devices {
    Devices() {
        const std::string own = zelk::test::nextLoopbackAddress();
        network = own.substr(0, own.rfind('.') + 1);
        zelk::test::SimConfig config;
        config.devices = {"", ""};
        config.addresses = {network + "255", zelk::test::nextLoopbackAddress()};
        sim = std::make_unique<zelk::test::SimProcess>(config);
    }
    std::string probed() const { return network + "1"; }
    std::string uploadDevice() const { return sim->address(1); }
    std::string network;
    std::unique_ptr<zelk::test::SimProcess> sim;
};

// Runs round() kWarmUp times, takes the figures, runs it kRounds times, takes them again.
struct Measured {
    ProcessUsage before;
    ProcessUsage after;
    std::chrono::milliseconds elapsed{0};
};
Measured measure(const std::function<void(int)>& round) {
    for (int i = 0; i < kWarmUp; ++i)
        round(i);
    Measured m;
    m.before = zelk::test::processUsage();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i)
        round(i);
    m.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    m.after = zelk::test::processUsage();
    return m;
}

void expectNothingKept(const Measured& m, const std::string& what) {
    EXPECT_EQ(m.before.openDescriptors, m.after.openDescriptors)
        << what << ": descriptors left open";
    if (zelk::test::heapFigureIsReal()) {
        EXPECT_LE(m.after.heapInUse, m.before.heapInUse + kHeapSlack)
            << what << ": the heap grew from " << m.before.heapInUse << " to " << m.after.heapInUse
            << " bytes";
    }
    zelk::test::printFigures("leaks", what,
                             {{"rounds", kRounds},
                              {"ms", static_cast<long>(m.elapsed.count())},
                              {"fd_before", static_cast<long>(m.before.openDescriptors)},
                              {"fd_after", static_cast<long>(m.after.openDescriptors)},
                              {"heap_growth_bytes", static_cast<long>(m.after.heapInUse) -
                                                        static_cast<long>(m.before.heapInUse)},
                              {"rss_growth_kib", static_cast<long>(m.after.residentKiB) -
                                                     static_cast<long>(m.before.residentKiB)}});
}

TEST(Leaks, SearchesWithTheirRecordsLeaveNothingBehind) {
    Devices devices;
    long found = 0;
    const Measured m = measure([&](int) {
        zelk::test::RecordingProgress progress;
        zelk::test::RecordingStatus status;
        zelk::test::RecordingDevices list;
        zelk::UdpSocket socket;
        socket.enableBroadcast();
        socket.setTimeout(zelk::kDiscoveryTimeoutMs);
        // Stopped at the turn after the first device: one probe, one record, one read.
        zelk::runDiscovery(socket, {devices.probed()}, progress, status, list,
                           [&] { return !list.entries.empty(); });
        ASSERT_EQ(1u, list.entries.size());
        ASSERT_FALSE(list.entries.front().second->Failed);
        ++found;
    });
    EXPECT_EQ(kRounds + kWarmUp, found);
    expectNothingKept(m, "searches_with_records");
}

TEST(Leaks, UploadsOfFilesAndImagesLeaveNothingBehind) {
    Devices devices;
    zelk::test::TempDir tmp;
    const zelk::test::UploadSubject firmware = zelk::test::firmwareSubject(tmp.path(), 1100);
    const zelk::test::UploadSubject image = zelk::test::imageSubject(tmp.path());
    const Measured m = measure([&](int i) {
        const zelk::test::UploadRun r =
            zelk::test::upload(i % 2 ? image : firmware, devices.uploadDevice());
        ASSERT_EQ(zelk::UploadOutcome::Done, r.outcome) << r.lastStatus();
    });
    EXPECT_EQ(firmware.bytes, devices.sim->storedBytes(1, 2));
    EXPECT_EQ(image.bytes, devices.sim->storedBytes(1, 4));
    expectNothingKept(m, "uploads_file_and_image");
}

// Starts the worker as the progress window does and waits until it has freed itself.
void runWorker(QThread* worker, const std::function<void()>& afterStart = {}) {
    QPointer<QThread> alive(worker);
    QEventLoop loop;
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A timer of this round only: a single-shot timer would outlive the round by seconds
    // and count as held memory.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(10000);
    worker->start();
    if (afterStart)
        afterStart();
    loop.exec();
    ASSERT_TRUE(alive.isNull()) << "the worker did not free itself";
}

TEST(Leaks, UploadWorkersFreeThemselvesTheirSocketsAndStreams) {
    Devices devices;
    zelk::test::TempDir tmp;
    const zelk::test::UploadSubject firmware = zelk::test::firmwareSubject(tmp.path(), 1100);
    const Measured m = measure([&](int) {
        zelk::test::RecordingStatus status;
        zelk::NoProgress progress;
        auto* worker = new TWriteThread(devices.uploadDevice(),
                                        std::make_unique<zelk::FileStream>(firmware.path), 2,
                                        &progress, &status);
        runWorker(worker);
        ASSERT_EQ(0u, status.last().rfind("Выполнено за ", 0)) << status.last();
    });
    expectNothingKept(m, "upload_workers");
}

TEST(Leaks, SearchWorkersFreeThemselvesAndTheirSockets) {
    Devices devices;
    const Measured m = measure([&](int) {
        zelk::test::RecordingProgress progress;
        zelk::test::RecordingStatus status;
        zelk::test::RecordingDevices list;
        auto* worker = new TDiscoverThread(&progress, &list, &status);
        const std::string probed = devices.probed();
        worker->setAddressLister([probed] { return std::vector<std::string>{probed}; });
        // Aborted at once, as the abort button does: the search stops at its next turn.
        runWorker(worker, [worker] { worker->Terminate(); });
        ASSERT_EQ("", status.last());
    });
    expectNothingKept(m, "search_workers");
}

} // namespace
