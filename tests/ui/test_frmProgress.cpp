// The progress window: its design, the Progress sink, and how it runs and ends with its
// worker.
#include "u_frmProgress.h"

#include <QAtomicInt>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace {

using namespace std::chrono_literals;

// A worker that ends at once, or waits for the termination request and then for the test
// to let it go. Every wait is bounded, so a broken window cannot hang the test.
class TestWorker : public QThread {
  public:
    // With waitForRequest false, run() returns at once; with true, it waits for the termination
    // request and then for release().
    explicit TestWorker(bool waitForRequest) : waitForRequest_(waitForRequest) {}
    // Releases first, so a run() still waiting on the semaphore returns and wait() cannot block on
    // it.
    ~TestWorker() override {
        release();
        wait();
    }
    void release() { released_.release(); }
    // Paired with the storeRelease in run(), so the GUI thread reads a value written on the worker
    // thread.
    bool sawRequest() const { return sawRequest_.loadAcquire() != 0; }

  protected:
    void run() override {
        if (!waitForRequest_)
            return;
        // Polls every millisecond for up to 10 seconds. The flag records whether the request
        // really came, and not merely that time ran out.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!isInterruptionRequested() && std::chrono::steady_clock::now() < until)
            msleep(1);
        sawRequest_.storeRelease(isInterruptionRequested() ? 1 : 0);
        // Waits for the test's release(), for at most 10 seconds; the thread ends right after.
        released_.tryAcquire(1, 10000);
    }

  private:
    bool waitForRequest_;
    QAtomicInt sawRequest_{0};
    QSemaphore released_;
};

// Ends a modal run that the window failed to end, so that the failure shows and the test
// goes on.
class Watchdog {
  public:
    // After 15 seconds, rejects the dialog and sets fired_. The tests expect an Accepted result
    // and an unfired watchdog. The dialog is the connection's context, so the slot runs on its
    // thread.
    explicit Watchdog(QDialog& dialog) {
        QObject::connect(&timer_, &QTimer::timeout, &dialog, [this, &dialog] {
            fired_ = true;
            dialog.done(QDialog::Rejected);
        });
        timer_.setSingleShot(true);
        timer_.start(15000);
    }
    bool fired() const { return fired_; }

  private:
    QTimer timer_;
    bool fired_ = false;
};

} // namespace

class TestFrmProgress : public QObject {
    Q_OBJECT
  private slots:
    void design();
    void workerEndingAtOnceClosesTheWindow();
    void abortRequest_data();
    void abortRequest();
    void setMaxResetsThePosition();
    void stepPastTheMaximumKeepsCounting();
    void message_data();
    void message();
    void centredOnTheMainWindow();
};

void TestFrmProgress::design() {
    TfrmProgress window;
    QCOMPARE(window.size(), QSize(295, 109));
    // Equal minimum and maximum sizes make the window fixed-size. The flags leave it a title bar
    // without close, menu or size buttons.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(window.windowTitle().isEmpty());
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    auto* button = window.findChild<QPushButton*>("Button1");
    QVERIFY(button);
    QCOMPARE(button->geometry(), QRect(112, 72, 75, 25));
    QCOMPARE(button->text(), QStringLiteral("Прервать"));
    QVERIFY(!button->isDefault());
    auto* label = window.findChild<QLabel*>("lbl_message");
    QVERIFY(label);
    QCOMPARE(label->geometry(), QRect(96, 8, 121, 16));
    QCOMPARE(label->font().pixelSize(), 13);
    auto* bar = window.findChild<QProgressBar*>("pb_progress");
    QVERIFY(bar);
    QCOMPARE(bar->geometry(), QRect(16, 40, 268, 20));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    // GetPosition() starts at 0, like the bar's value.
    QCOMPARE(window.GetPosition(), 0);
}

void TestFrmProgress::workerEndingAtOnceClosesTheWindow() {
    // The notification may be queued before the modal run begins; repeat to meet that case.
    for (int run = 0; run < 20; ++run) {
        TfrmProgress window;
        Watchdog watchdog(window);
        TestWorker worker(false);
        // Returns only after the modal run has ended; every check below relies on that.
        window.RunThread(&worker);
        QVERIFY2(!watchdog.fired(), "the window stayed open after its worker had ended");
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), int(QDialog::Accepted));
        // The thread must have finished by now.
        QVERIFY(worker.wait(5000));
    }
}

void TestFrmProgress::abortRequest_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Прервать") << false;
    QTest::newRow("Esc") << true;
}

void TestFrmProgress::abortRequest() {
    QFETCH(bool, escape);
    TfrmProgress window;
    Watchdog watchdog(window);
    TestWorker worker(true);
    auto* button = window.findChild<QPushButton*>("Button1");
    bool stayedOpen = false;
    bool stayedAfterMore = false;
    // A zero-delay timer fires inside the modal loop that RunThread starts, so the clicks and keys
    // reach a window that is already running.
    QTimer::singleShot(0, &window, [&] {
        if (escape)
            QTest::keyClick(&window, Qt::Key_Escape);
        else
            QTest::mouseClick(button, Qt::LeftButton);
        // If the request never reaches the worker within 5 seconds, the worker is released so that
        // the run ends, and the checks after RunThread fail instead of hanging.
        if (!QTest::qWaitFor([&] { return worker.sawRequest(); }, 5000)) {
            worker.release();
            return;
        }
        // The request alone does not close the window: the worker has not ended yet.
        QTest::qWait(50);
        stayedOpen = window.isVisible();
        // Asking again only sets the request again.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(&window, Qt::Key_Escape);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(50);
        stayedAfterMore = window.isVisible();
        // Lets run() return; the worker's end is what closes the window, with Accepted.
        worker.release();
    });
    window.RunThread(&worker);
    QVERIFY(!watchdog.fired());
    QVERIFY(worker.sawRequest());
    QVERIFY(stayedOpen);
    QVERIFY(stayedAfterMore);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Accepted));
}

void TestFrmProgress::setMaxResetsThePosition() {
    TfrmProgress window;
    auto* bar = window.findChild<QProgressBar*>("pb_progress");
    window.SetPosition(40);
    QCOMPARE(bar->value(), 40);
    // SetMax resets the position to 0 even when the maximum does not change: 100 is the design
    // maximum.
    window.SetMax(100); // the same maximum
    QCOMPARE(window.GetPosition(), 0);
    QCOMPARE(bar->value(), 0);
    window.SetPosition(7);
    window.SetMax(12);
    QCOMPARE(bar->maximum(), 12);
    QCOMPARE(window.GetPosition(), 0);
    QCOMPARE(bar->value(), 0);
}

void TestFrmProgress::stepPastTheMaximumKeepsCounting() {
    TfrmProgress window;
    auto* bar = window.findChild<QProgressBar*>("pb_progress");
    // The position counts past the maximum: five steps with a maximum of 3 give 5 while the bar
    // shows 3, and advancePosition(10) makes 15. SetPosition(2) brings the bar back within range.
    window.SetMax(3);
    for (int i = 0; i < 5; ++i)
        window.StepPosition();
    QCOMPARE(window.GetPosition(), 5);
    QCOMPARE(bar->value(), 3); // drawn full
    window.advancePosition(10);
    QCOMPARE(window.GetPosition(), 15);
    window.SetPosition(2);
    QCOMPARE(bar->value(), 2);
}

void TestFrmProgress::message_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("short") << QStringLiteral("OK");
    QTest::newRow("exchange") << QStringLiteral("Обмен данными");
    QTest::newRow("preparing") << QStringLiteral("Подготовка файлов...");
    QTest::newRow("search") << QStringLiteral("Поиск устройств...");
    QTest::newRow("long") << QStringLiteral(
        "Передача данных на устройство 192.168.100.255, подождите, пожалуйста, ещё немного");
}

// The label keeps its geometry, and its font gets the largest pixel size at which the text fits
// into 121 by 16 pixels.
void TestFrmProgress::message() {
    QFETCH(QString, text);
    TfrmProgress window;
    auto* label = window.findChild<QLabel*>("lbl_message");
    window.SetMessage(text.toStdString());
    QCOMPARE(label->text(), text);
    QCOMPARE(label->geometry(), QRect(87, 8, 121, 16));
    const QFontMetrics metrics(label->font());
    QVERIFY2(metrics.horizontalAdvance(text) <= 121,
             qPrintable(QStringLiteral("font %1 px").arg(label->font().pixelSize())));
    QVERIFY(metrics.height() <= 16);
    // The largest size that fits: one pixel more would not.
    if (!text.isEmpty()) {
        QFont larger = label->font();
        larger.setPixelSize(larger.pixelSize() + 1);
        const QFontMetrics largerMetrics(larger);
        QVERIFY(largerMetrics.horizontalAdvance(text) > 121 || largerMetrics.height() > 16);
    }
}

void TestFrmProgress::centredOnTheMainWindow() {
    QWidget mainWindow;
    // The main window's centre is (100 + 702/2, 80 + 362/2) = (451, 261); the progress window's
    // centre must lie within 2 pixels of it, counted as a Manhattan distance.
    mainWindow.setGeometry(100, 80, 703, 363);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    TfrmProgress window(&mainWindow);
    Watchdog watchdog(window);
    TestWorker worker(true);
    QPoint centre;
    bool modal = false;
    bool mainWindowBlocked = false;
    QTimer::singleShot(0, &window, [&] {
        // Gives the window time to be placed and to become the active modal widget before it is
        // measured.
        QTest::qWait(20);
        centre = window.geometry().center();
        modal = QApplication::activeModalWidget() == &window;
        mainWindowBlocked = QApplication::activeModalWidget() != &mainWindow;
        // Calls the abort button's handler directly, then releases the worker so the run ends.
        window.Button1Click();
        worker.release();
    });
    window.RunThread(&worker);
    QVERIFY(!watchdog.fired());
    QVERIFY(modal);
    QVERIFY(mainWindowBlocked);
    QVERIFY2((centre - mainWindow.geometry().center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("centre %1,%2").arg(centre.x()).arg(centre.y())));
}

QTEST_MAIN(TestFrmProgress)
#include "test_frmProgress.moc"
