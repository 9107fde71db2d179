// The search of the main window against zelk-sim on loopback networks of the test's own:
// the discovery worker probes the broadcast address 127.X.Y.255 of each listed address, and
// a simulated device listens there.
#include "driven_main_window.h"
#include "modal_driver.h"
#include "sim_process.h"
#include "temp_dir.h"

#include <QAction>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <memory>
#include <unistd.h>

using zelk::test::DrivenMainWindow;
using zelk::test::ModalDriver;
using zelk::test::SimConfig;
using zelk::test::SimProcess;

namespace {

// A loopback network "127.X.Y." of this process. Only its broadcast address gets a device.
std::string freshNetwork() {
    // Traces the arithmetic without giving the constants any meaning: x always lands in 216..255.
    // For pid 1000, x = 216 + 0 = 216 and the first call gives y = (25 * 7 + 131 + 0) % 256 = 50,
    // so "127.216.50.". The counter makes each later call in the same process move y on by one,
    // giving "127.216.51." next.
    static std::atomic<unsigned> counter{0};
    const auto pid = static_cast<unsigned>(getpid());
    const unsigned x = 216 + pid % 40;
    const unsigned y = (pid / 40 * 7 + 131 + counter++) % 256;
    return "127." + std::to_string(x) + "." + std::to_string(y) + ".";
}

// What the window showed at the moment the progress window opened.
struct AtProgress {
    // The defaults differ from what the tests expect: entries 0, actions disabled, no selected
    // device. A snapshot that was never taken therefore cannot pass those checks.
    bool seen = false;
    int entries = -1;
    QStringList values;
    bool anyActionEnabled = true;
    bool deviceSelected = true;
};

} // namespace

// Qt Test calls initTestCase once, then wraps each private test slot in init and cleanup, so every
// test gets a new window and driver.
class TestSearch : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findsDevicesInOrder();
    void searchWithASelectedDeviceThatFindsNone();
    void newSearchReplacesAFailedRecord();

  private:
    QList<QAction*> deviceActions() const;
    QStringList values() const;
    QStringList entries() const;
    bool anyActionEnabled() const;
    // Clicks the search button and returns when the search has ended.
    void search(const std::vector<std::string>& addresses);
    void select(int row);

    std::unique_ptr<zelk::test::TempDir> home_;
    std::unique_ptr<DrivenMainWindow> window_;
    std::unique_ptr<ModalDriver> driver_;
    AtProgress atProgress_;
};

void TestSearch::initTestCase() {
    home_ = std::make_unique<zelk::test::TempDir>();
    // Points HOME at the temporary folder for the whole run, before init makes the first window.
    qputenv("HOME", QByteArray::fromStdString(home_->path()));
}

void TestSearch::init() {
    window_ = std::make_unique<DrivenMainWindow>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    atProgress_ = {};
    driver_ = std::make_unique<ModalDriver>();
    // Records the window's state only for the first TfrmProgress modal of a test. The seen flag
    // makes later progress windows and other modals leave the snapshot as it was.
    driver_->onShown([this](QWidget* modal) {
        if (QByteArray(modal->metaObject()->className()) != "TfrmProgress" || atProgress_.seen)
            return;
        atProgress_.seen = true;
        atProgress_.entries = int(entries().size());
        atProgress_.values = values();
        atProgress_.anyActionEnabled = anyActionEnabled();
        // selectedDevice gives nullptr when no device is selected.
        atProgress_.deviceSelected = window_->selectedDevice() != nullptr;
    });
}

void TestSearch::cleanup() {
    // The driver goes first because its callback reads window_; the order keeps the callback from
    // running against a destroyed window.
    driver_.reset();
    window_.reset();
}

QList<QAction*> TestSearch::deviceActions() const {
    QList<QAction*> result;
    // These five actions are the ones the tests expect to be enabled only while a non-failed
    // device is selected.
    for (const char* name : {"acReboot", "acFirmware", "acFs", "acStartup", "acNetworkSettings"})
        result.append(window_->findChild<QAction*>(name));
    return result;
}

QStringList TestSearch::values() const {
    auto* grid = window_->findChild<QTableWidget*>("vl_props");
    QStringList result;
    for (int row = 0; row < grid->rowCount(); ++row)
        result.append(grid->item(row, 1)->text());
    return result;
}

QStringList TestSearch::entries() const {
    auto* list = window_->findChild<QListWidget*>("lv_devices");
    QStringList result;
    for (int row = 0; row < list->count(); ++row)
        result.append(list->item(row)->text());
    return result;
}

bool TestSearch::anyActionEnabled() const {
    for (QAction* action : deviceActions())
        if (action->isEnabled())
            return true;
    return false;
}

void TestSearch::search(const std::vector<std::string>& addresses) {
    // The lambda holds its own copy of the list, and the window's discovery probes these addresses
    // instead of the machine's real ones.
    window_->setAddressLister([addresses] { return addresses; });
    auto* button =
        window_->findChild<QToolBar*>("ToolBar1")->findChild<QToolButton*>("ToolButton1");
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestSearch::select(int row) {
    window_->findChild<QListWidget*>("lv_devices")->setCurrentRow(row);
}

void TestSearch::findsDevicesInOrder() {
    const std::string first = freshNetwork();
    const std::string second = freshNetwork();
    SimConfig config;
    config.devices = {"mac=0A:1B:2C:3D:4E:5F,version=1234,flash=4194304,fs=65536",
                      "mac=02:00:00:00:00:0B,version=0"};
    // Device i listens at address i. The 0A:1B... device therefore sits on the second network and
    // 02:00:00:00:00:0B on the first, the reverse of the order in which the search probes them.
    config.addresses = {second + "255", first + "255"};
    SimProcess sim(config);

    // Probing first+"7" reaches first+"255", so 02:00:00:00:00:0B is found first and
    // 0A:1B:2C:3D:4E:5F second.
    search({first + "7", second + "7"});
    QVERIFY(atProgress_.seen);
    QVERIFY(!window_->isHidden());
    // Devices appear in the order of the addresses probed.
    QCOMPARE(entries(), QStringList({"02:00:00:00:00:0B", "0A:1B:2C:3D:4E:5F"}));
    // Exactly one progress window appeared during the search, and none is left open afterwards.
    QCOMPARE(driver_->count("TfrmProgress"), 1);
    QVERIFY(!QApplication::activeModalWidget());
    // Nothing is selected after a search: blank values, actions disabled.
    QCOMPARE(values(), QStringList(5, QString()));
    QVERIFY(!anyActionEnabled());
    QCOMPARE(window_->statusText(), QString());

    select(1);
    // version=1234 is shown as "12.34", and the IP is the broadcast address the device answered
    // on.
    QCOMPARE(values(), QStringList({"0A:1B:2C:3D:4E:5F", QString::fromStdString(second + "255"),
                                    "12.34", "4194304", "65536"}));
    QVERIFY(!window_->selectedDevice()->Failed);
    for (QAction* action : deviceActions())
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
    select(0);
    QCOMPARE(values().at(1), QString::fromStdString(first + "255"));
    // The second device was given version=0, which the window shows as "---".
    QCOMPARE(values().at(2), QStringLiteral("---"));
}

void TestSearch::searchWithASelectedDeviceThatFindsNone() {
    zelk::test::RecordValues old;
    // A default RecordValues gives a record that is not failed, so selecting it enables the
    // actions.
    window_->appendDevice("02:5A:01:02:03:04", zelk::test::makeRecord(old));
    window_->appendDevice("02:5A:01:02:03:05", zelk::test::makeRecord(old));
    select(1);
    QVERIFY(anyActionEnabled());
    QCOMPARE(values().at(0), QStringLiteral("02:5A:01:02:03:05"));

    search({freshNetwork() + "7"}); // nobody listens on its broadcast address

    QVERIFY(atProgress_.seen);
    // These checks show that the list, the values and the selection were already cleared when the
    // progress window opened, not only after the search.
    QCOMPARE(atProgress_.entries, 0);
    QCOMPARE(atProgress_.values, QStringList(5, QString()));
    QVERIFY(!atProgress_.anyActionEnabled);
    QVERIFY(!atProgress_.deviceSelected);

    QCOMPARE(entries(), QStringList());
    QCOMPARE(values(), QStringList(5, QString()));
    QVERIFY(!anyActionEnabled());
    QVERIFY(!window_->selectedDevice());
}

void TestSearch::newSearchReplacesAFailedRecord() {
    const std::string network = freshNetwork();
    SimConfig config;
    config.devices = {"mac=0A:1B:2C:3D:4E:5F"};
    config.addresses = {network + "255"};
    SimProcess sim(config);
    zelk::test::RecordValues failed;
    // A failed record keeps every device action disabled even while it is selected.
    failed.failed = true;
    failed.ip = network + "255";
    window_->appendDevice("0A:1B:2C:3D:4E:5F", zelk::test::makeRecord(failed));
    select(0);
    QVERIFY(!anyActionEnabled());

    // The search finds the same MAC again, and the list holds one entry for it, not two, with a
    // record that is no longer failed.
    search({network + "7"});
    QCOMPARE(entries(), QStringList({"0A:1B:2C:3D:4E:5F"}));
    select(0);
    QVERIFY(!window_->selectedDevice()->Failed);
    for (QAction* action : deviceActions())
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
}

// Creates the application object and runs the slots of TestSearch.
QTEST_MAIN(TestSearch)
#include "test_search.moc"
