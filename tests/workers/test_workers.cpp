// The worker threads as the windows use them: constructed and started on this (the
// user-interface) thread, reporting through the hand-off, freeing themselves at the end.
#include "TDiscoverThread.h"
#include "TReadThread.h"
#include "protocol.h"
#include "recording_sinks.h"
#include "sim_process.h"
#include "u_ZelkInfo.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace zelk;
using zelk::test::SimConfig;
using zelk::test::SimProcess;

namespace {

// Compares the calling thread with the application object's thread, the one the tests and their
// event loop run on.
bool onUiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Every call of the three sinks in one list, each marked when it did not run on the
// user-interface thread.
class Journal : public test::RecordingProgress,
                public test::RecordingStatus,
                public test::RecordingDevices {
  public:
    // A call from another thread is prefixed, so every expected list fails on it.
    void note(const std::string& event) {
        all.push_back(onUiThread() ? event : "WRONG THREAD " + event);
    }
    void SetMax(int maximum) override {
        RecordingProgress::SetMax(maximum);
        note("max " + std::to_string(maximum));
    }
    void StepPosition() override {
        RecordingProgress::StepPosition();
        note("step");
    }
    void SetPosition(int value) override {
        RecordingProgress::SetPosition(value);
        note("pos " + std::to_string(value));
    }
    void SetMessage(const std::string& text) override { note("msg " + text); }
    void showStatus(const std::string& text) override {
        RecordingStatus::showStatus(text);
        note("status " + text);
        // Lets a test act at a chosen status, such as asking the worker to stop; it runs on the
        // thread that delivered the status.
        if (onStatus)
            onStatus(text);
    }
    void appendDevice(const std::string& text, std::unique_ptr<TZelkWebInfo> record) override {
        // The record's IP is read before the record is moved into the list.
        note("device " + text + " " + record->IP);
        RecordingDevices::appendDevice(text, std::move(record));
    }
    std::function<void(const std::string&)> onStatus;
    std::vector<std::string> all;
};

// A stream that writes down when it is freed.
class WatchedStream : public MemoryStream {
  public:
    // Its destructor writes "stream freed", which shows when the worker lets go of its stream
    // relative to the worker's own end.
    WatchedStream(std::vector<std::uint8_t> bytes, Journal& journal)
        : MemoryStream(std::move(bytes)), journal_(journal) {}
    ~WatchedStream() override { journal_.note("stream freed"); }

  private:
    Journal& journal_;
};

// What the progress window's RunThread does: attach the termination handler, then start.
// Returns once the worker has freed itself (or after the time limit).
bool runWorker(QThread* worker, Journal& journal) {
    QObject handler;
    // The loop ends when the worker is destroyed or when the 20 s timer fires, whichever comes
    // first.
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &handler, [&] { journal.note("finished"); });
    QObject::connect(worker, &QObject::destroyed, &loop, [&] {
        journal.note("worker freed");
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // The QPointer becomes null once the worker is destroyed, so the result is true only if the
    // worker freed itself within the limit.
    QPointer<QThread> watch(worker);
    worker->start();
    loop.exec();
    return watch.isNull();
}

std::vector<std::uint8_t> bytes(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    // Each byte is i*7+3 wrapped to 8 bits, so consecutive blocks differ.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

// Drops the per-block steps and the transfer message, whose count depends on the number of blocks;
// the steps are checked apart through journal.steps().
std::vector<std::string> withoutSteps(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e != "step" && e != "msg Передача данных")
            out.push_back(e);
    return out;
}

TEST(UploadWorker, ConstructorSetsUpTheProgressWindowDirectly) {
    Journal journal;
    auto* worker =
        new TWriteThread("127.0.0.1", std::make_unique<MemoryStream>(), 2, &journal, &journal);
    // The constructor reports to the sinks at once, before any start or event loop.
    EXPECT_EQ((std::vector<std::string>{"max 100", "msg Обмен данными"}), journal.all);
    EXPECT_FALSE(worker->isRunning());
    delete worker; // never started, so never freed by itself
}

TEST(UploadWorker, ReportsOnTheUiThreadInOrderThenFreesStreamAndItself) {
    SimProcess sim;
    Journal journal;
    const auto data = bytes(1500);
    auto* worker = new TWriteThread(sim.address(), std::make_unique<WatchedStream>(data, journal),
                                    proto::kCmdFirmware, &journal, &journal);
    ASSERT_TRUE(runWorker(worker, journal));
    auto events = withoutSteps(journal.all);
    ASSERT_EQ(11u, events.size()) << ::testing::PrintToString(journal.all);
    // The summary holds the elapsed time, so only its fixed start is compared.
    const std::string summary = events[7];
    EXPECT_EQ(0u, summary.rfind("status Выполнено за 00:00 (", 0)) << summary;
    events[7] = "summary";
    // The statuses count bytes sent of the total, 512 at a time, with the last block partial;
    // "stream freed" comes after "finished" and before the worker's own end.
    EXPECT_EQ((std::vector<std::string>{"max 100", "msg Обмен данными", "max 2",
                                        "msg Подсчет контрольной суммы...", "status 512 из 1500",
                                        "status 1024 из 1500", "status 1500 из 1500", "summary",
                                        "finished", "stream freed", "worker freed"}),
              events);
    // Three steps, one for each block of a 1500-byte upload.
    EXPECT_EQ(3, journal.steps());
    EXPECT_EQ(data, sim.storedBytes(0, proto::kCmdFirmware));
}

TEST(UploadWorker, TerminateStopsBeforeTheNextBlock) {
    SimProcess sim({"delay=2:400"});
    Journal journal;
    QThread* worker = nullptr;
    journal.onStatus = [&](const std::string& text) {
        // Runs on the user-interface thread as soon as the first block's status arrives.
        if (text == "512 из 1500")
            static_cast<TWriteThread*>(worker)->Terminate();
    };
    worker = new TWriteThread(sim.address(), std::make_unique<MemoryStream>(bytes(1500)),
                              proto::kCmdFirmware, &journal, &journal);
    ASSERT_TRUE(runWorker(worker, journal));
    // The request meets the worker either before block 1 or, when block 1 is already on its
    // way, before block 2; the status line keeps the last count and no summary comes.
    ASSERT_GE(journal.texts.size(), 1u);
    ASSERT_LE(journal.texts.size(), 2u);
    EXPECT_EQ("512 из 1500", journal.texts[0]);
    if (journal.texts.size() == 2) {
        EXPECT_EQ("1024 из 1500", journal.texts[1]);
    }
    // The simulator's count of "recv" log lines must equal the statuses seen: every block the
    // device took got its status, and none went out after the stop.
    EXPECT_EQ(journal.texts.size(), sim.countLog("recv"));
}

// The file-system upload builds its stream first; whatever it throws ends the worker with
// the error's text.
class FailingBuildThread : public TWriteThread {
  public:
    using TWriteThread::TWriteThread;

  protected:
    // Throws at once, in place of building the stream, to show what the worker does with an
    // exception.
    void Execute() override { throw std::runtime_error("Не удается открыть файл \"a.htm\""); }
};

TEST(UploadWorker, AnErrorInExecuteEndsTheWorkerWithItsText) {
    Journal journal;
    auto* worker = new FailingBuildThread("127.0.0.1", std::make_unique<MemoryStream>(),
                                          proto::kCmdFileSystem, &journal, &journal);
    ASSERT_TRUE(runWorker(worker, journal));
    // No "stream freed" appears, because the plain MemoryStream writes nothing when it is freed.
    EXPECT_EQ((std::vector<std::string>{"max 100", "msg Обмен данными",
                                        "status Не удается открыть файл \"a.htm\"", "finished",
                                        "worker freed"}),
              journal.all);
}

// A network of its own on loopback whose broadcast address gets the simulated device.
std::string freshNetwork() {
    const std::string a = test::nextLoopbackAddress();
    const auto pid = static_cast<unsigned>(QCoreApplication::applicationPid());
    static unsigned counter = 0;
    (void)a;
    // The second byte is 216 plus the pid modulo 40, and the counter makes each call in one
    // process differ; for pid 1000 the first call gives "127.216.19.".
    return "127." + std::to_string(216 + pid % 40) + "." +
           std::to_string((pid / 40 * 7 + 100 + counter++) % 256) + ".";
}

TEST(SearchWorker, ConstructorSetsUpTheProgressWindowDirectly) {
    Journal journal;
    auto* worker = new TDiscoverThread(&journal, &journal, &journal);
    // The search worker sets the message before the maximum, the reverse of the upload worker.
    EXPECT_EQ((std::vector<std::string>{"msg Поиск устройств...", "max 10"}), journal.all);
    delete worker;
}

TEST(SearchWorker, HandsTheFoundDeviceToTheListOnTheUiThread) {
    const std::string net = freshNetwork();
    SimConfig config;
    config.devices = {"mac=0A:1B:2C:3D:4E:5F"};
    config.addresses = {net + "255"};
    SimProcess sim(config);
    Journal journal;
    auto* worker = new TDiscoverThread(&journal, &journal, &journal);
    // Replaces the list of local addresses with the loopback address and one address in the fresh
    // network.
    worker->setAddressLister([net] { return std::vector<std::string>{"127.0.0.1", net + "9"}; });
    ASSERT_TRUE(runWorker(worker, journal));
    // "max 20" is ten steps for each of the two listed addresses: the loopback one is passed over
    // with "pos 10", the other network's broadcast address gets its ten steps, and the device
    // arrives after the first step.
    std::vector<std::string> expected{"msg Поиск устройств...",
                                      "max 10",
                                      "max 20",
                                      "pos 10",
                                      "status Поиск в сети " + net + "255...",
                                      "step",
                                      "device 0A:1B:2C:3D:4E:5F " + net + "255"};
    for (int i = 0; i < 9; ++i)
        expected.push_back("step");
    // A blank status ends the search before the worker finishes.
    expected.insert(expected.end(), {"status ", "finished", "worker freed"});
    EXPECT_EQ(expected, journal.all);
    ASSERT_EQ(1u, journal.entries.size());
    // The handed-over record must not be marked as failed.
    EXPECT_FALSE(journal.entries[0].second->Failed);
}

TEST(SearchWorker, TerminateEndsTheSearchWithABlankStatusLine) {
    const std::string net = freshNetwork(); // no device: every turn waits 500 ms
    Journal journal;
    TDiscoverThread* worker = nullptr;
    journal.onStatus = [&](const std::string& text) {
        // Stops at the first non-empty status, which is the first network's search message; the
        // blank status that ends the search must not call it again.
        if (!text.empty())
            worker->Terminate();
    };
    worker = new TDiscoverThread(&journal, &journal, &journal);
    worker->setAddressLister([net] { return std::vector<std::string>{net + "1", net + "2"}; });
    ASSERT_TRUE(runWorker(worker, journal));
    // Fewer than ten steps shows the search stopped partway through the first network.
    EXPECT_LT(journal.steps(), 10);
    EXPECT_EQ((std::vector<std::string>{"Поиск в сети " + net + "255...", ""}), journal.texts);
    EXPECT_EQ("worker freed", journal.all.back());
}

// The jump past the loopback address reads the window's position on the user-interface
// thread, when it runs, not the worker's idea of it.
TEST(HandOff, AdvanceReadsThePositionWhenItRuns) {
    Journal journal;
    QObject context;
    // Queues each call through the hand-off on context; nothing reaches the journal until the
    // event loop runs.
    QueuedProgress queued(journal, HandOff(&context));
    queued.SetMax(30);
    queued.advancePosition(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(10, journal.position);
    // 10 was applied; the window is now moved to 15 behind the queue's back.
    journal.SetPosition(15); // the window moved meanwhile
    queued.advancePosition(10);
    QCoreApplication::processEvents();
    // The second advance adds 10 to the 15 read when it runs, giving 25, while the queue's own
    // count stays at 10+10.
    EXPECT_EQ(25, journal.position);
    EXPECT_EQ(20, queued.GetPosition());
}

TEST(HandOff, CallsWaitForTheEventLoopAndKeepTheirOrder) {
    Journal journal;
    QObject context;
    QueuedProgress progress(journal, HandOff(&context));
    QueuedStatus status(journal, HandOff(&context));
    progress.SetMax(3);
    status.showStatus("a");
    progress.StepPosition();
    progress.SetMessage("m");
    status.showStatus("b");
    // Nothing arrives before the event loop runs; afterwards the calls of both wrappers, which
    // share one context, come in the order they were made.
    EXPECT_TRUE(journal.all.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ((std::vector<std::string>{"max 3", "status a", "step", "msg m", "status b"}),
              journal.all);
}

} // namespace
