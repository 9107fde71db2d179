// The startup settings window: its design, how the 14 configuration bytes load into the
// boxes and are saved back, the click cycle, and the save against a simulated device.
#include "dialog_sim.h"
#include "u_ZelkInfo.h"
#include "u_frmFuses.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using zelk::proto::StartupConfig;

// The pin's direction box, named cbOut0 to cbOut13 by zero-based pin, while the group boxes are
// numbered from 1. Unlike child, this returns null when the box is missing.
QCheckBox* outBox(QWidget& window, int pin) {
    return window.findChild<QCheckBox*>(QString("cbOut%1").arg(pin));
}
// The pin's level box; its caption in designGroups reads as the high level.
QCheckBox* levelBox(QWidget& window, int pin) {
    return window.findChild<QCheckBox*>(QString("cbPullUp%1").arg(pin));
}
// Stops the whole run with qFatal when the named control is missing.
template <typename T> T* child(QWidget& window, const char* name) {
    T* widget = window.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// A startup configuration with every byte set to the same value.
StartupConfig filled(std::uint8_t byte) {
    StartupConfig config;
    config.fill(byte);
    return config;
}

// Builds the expected hex for a record in which every pin saves the same byte, e.g. repeated("21",
// 14) is 28 characters.
std::string repeated(const std::string& hexByte, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += hexByte;
    return text;
}

// Shows the window and waits for it to become active, so that clicks and key presses reach it.
void showActive(QDialog& window) {
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

} // namespace

// Each private slot is one test; the _data slots fill the rows for the slot of the same name.
class TestFrmFuses : public QObject {
    Q_OBJECT

  private slots:
    void designWindow();
    void designGroups_data();
    void designGroups();
    void centredOnTheParent();
    void loadAndSaveEveryPin_data();
    void loadAndSaveEveryPin();
    void eachPinHasItsOwnByte();
    void clickCycle();
    void indeterminateKeepsTheLevelMarkAndSavesIt();
    void failedSave();
    void cancelAndCloseSendNothing();
    void escapeDoesNotClose();
};

// The window needs a device record even to be built. The error label's colour is read after
// ensurePolished because a style sheet reaches the palette only when the widget is polished. The
// label must be hidden before and after showing, and neither button may be the default.
void TestFrmFuses::designWindow() {
    auto sim = zelk::test::startDevice();
    auto record = zelk::test::recordOf(*sim);
    TfrmFuses window(record.get());
    QCOMPARE(window.windowTitle(), QString("Параметры запуска"));
    QCOMPARE(window.size(), QSize(777, 360));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(window.windowFlags().testFlag(Qt::Tool));
    auto* save = child<QPushButton>(window, "Button1");
    auto* cancel = child<QPushButton>(window, "Button2");
    QCOMPARE(save->geometry(), QRect(680, 301, 88, 25));
    QCOMPARE(save->text(), QString("Сохранить"));
    QCOMPARE(cancel->geometry(), QRect(680, 328, 88, 25));
    QCOMPARE(cancel->text(), QString("Отмена"));
    QVERIFY(!save->isDefault() && !cancel->isDefault());
    auto* error = child<QLabel>(window, "lblError");
    QCOMPARE(error->pos(), QPoint(579, 274));
    QCOMPARE(error->text(), QString("Ошибка передачи данных"));
    QVERIFY(error->font().bold());
    error->ensurePolished();
    QCOMPARE(error->palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(error->isHidden());
    showActive(window);
    QVERIFY(!error->isVisible());
}

// Pins 0 to 13 sit in four columns at x 8, 200, 392 and 583, with the last column holding only
// pins 12 and 13; the first group sits at y 7 where the others start at 8.
void TestFrmFuses::designGroups_data() {
    QTest::addColumn<int>("pin");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QString>("caption");
    const QPoint places[] = {{8, 7},     {8, 96},    {8, 182},   {8, 267}, {200, 8},
                             {200, 96},  {200, 182}, {200, 267}, {392, 8}, {392, 96},
                             {392, 182}, {392, 267}, {583, 8},   {583, 96}};
    const char* captions[] = {"GPIO 0",        "GPIO 1",       "GPIO 2",        "GPIO 3",
                              "GPIO 4",        "GPIO 5",       "GPIO 6",        "GPIO 7",
                              "GPIO 8 (SCL)",  "GPIO 9 (SDA)", "GPIO 10 (RX1)", "GPIO 11 (TX1)",
                              "GPIO 12 (TX0)", "GPIO 13 (RX0)"};
    for (int pin = 0; pin < 14; ++pin)
        QTest::addRow("pin %d", pin) << pin << places[pin] << QString::fromUtf8(captions[pin]);
}

// Groups are named from one, so pin 0 lives in gbGPIO1. Both boxes of a pin must be children of
// that group, with the level box 24 pixels below the direction box, which is tristate.
void TestFrmFuses::designGroups() {
    QFETCH(int, pin);
    QFETCH(QPoint, place);
    QFETCH(QString, caption);
    auto sim = zelk::test::startDevice();
    auto record = zelk::test::recordOf(*sim);
    TfrmFuses window(record.get());
    auto* group = window.findChild<QGroupBox*>(QString("gbGPIO%1").arg(pin + 1));
    QVERIFY(group);
    QCOMPARE(group->geometry(), QRect(place, QSize(185, 86)));
    QCOMPARE(group->title(), caption);
    QCOMPARE(outBox(window, pin)->parentWidget(), group);
    QCOMPARE(levelBox(window, pin)->parentWidget(), group);
    QCOMPARE(outBox(window, pin)->text(), QString("Выход"));
    QCOMPARE(outBox(window, pin)->size(), QSize(68, 26));
    QCOMPARE(levelBox(window, pin)->text(), QString("Высокий уровень"));
    QCOMPARE(levelBox(window, pin)->size(), QSize(145, 26));
    QCOMPARE(levelBox(window, pin)->y() - outBox(window, pin)->y(), 24);
    QVERIFY(outBox(window, pin)->isTristate());
}

// Four pixels of Manhattan distance allow for rounding of the two centres.
void TestFrmFuses::centredOnTheParent() {
    auto sim = zelk::test::startDevice();
    auto record = zelk::test::recordOf(*sim);
    QWidget parent;
    // Within the offscreen screen of 800 x 600, which a dialog is kept inside.
    parent.setGeometry(5, 30, 790, 560);
    parent.show();
    TfrmFuses window(record.get(), &parent);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint offset = window.geometry().center() - parent.geometry().center();
    QVERIFY2(offset.manhattanLength() <= 4,
             qPrintable(QString("off by %1, %2").arg(offset.x()).arg(offset.y())));
}

// A byte's high nibble sets the direction box: 0 is indeterminate, 2 ticked, and 1 or 3 unticked.
// Low nibbles 1, 4, 5 and F tick the level box and 0 leaves it clear, and the level box is
// disabled only when the direction is indeterminate. Saving writes 00, 10 or 20 plus 1 for a
// ticked level, so 0x35 comes back as 11 and 0x24 as 21.
void TestFrmFuses::loadAndSaveEveryPin_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("outState");
    QTest::addColumn<bool>("levelChecked");
    QTest::addColumn<bool>("levelEnabled");
    QTest::addColumn<QString>("saved");
    QTest::newRow("0x00") << 0x00 << int(Qt::PartiallyChecked) << false << false << "00";
    QTest::newRow("0x01") << 0x01 << int(Qt::PartiallyChecked) << true << false << "01";
    QTest::newRow("0x10") << 0x10 << int(Qt::Unchecked) << false << true << "10";
    QTest::newRow("0x11") << 0x11 << int(Qt::Unchecked) << true << true << "11";
    QTest::newRow("0x20") << 0x20 << int(Qt::Checked) << false << true << "20";
    QTest::newRow("0x21") << 0x21 << int(Qt::Checked) << true << true << "21";
    QTest::newRow("0x35") << 0x35 << int(Qt::Unchecked) << true << true << "11";
    QTest::newRow("0x24") << 0x24 << int(Qt::Checked) << true << true << "21";
    QTest::newRow("0x0F") << 0x0F << int(Qt::PartiallyChecked) << true << false << "01";
    QTest::newRow("0x30") << 0x30 << int(Qt::Unchecked) << false << true << "10";
}

// Every pin gets the same byte, so one row checks all 14 groups. A successful save accepts the
// dialog, sends the rebuilt bytes, stores them in the record and leaves Failed clear.
void TestFrmFuses::loadAndSaveEveryPin() {
    QFETCH(int, byte);
    QFETCH(int, outState);
    QFETCH(bool, levelChecked);
    QFETCH(bool, levelEnabled);
    QFETCH(QString, saved);
    auto sim = zelk::test::startDevice();
    auto record = zelk::test::recordOf(*sim, filled(static_cast<std::uint8_t>(byte)));
    TfrmFuses window(record.get());
    QSignalSpy finished(&window, &QDialog::finished);
    showActive(window);
    for (int pin = 0; pin < 14; ++pin) {
        QCOMPARE(int(outBox(window, pin)->checkState()), outState);
        QCOMPARE(levelBox(window, pin)->isChecked(), levelChecked);
        QCOMPARE(levelBox(window, pin)->isEnabled(), levelEnabled);
    }
    // Saving without a change still sends all 14 bytes, each built afresh.
    QTest::mouseClick(child<QPushButton>(window, "Button1"), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    const std::string expected = repeated(saved.toStdString(), 14);
    QCOMPARE(zelk::test::lastWritten(*sim, "startup"), expected);
    QCOMPARE(zelk::test::hexOf(record->StartupConfig.data(), 14), expected);
    QVERIFY(!record->Failed);
}

// Distinct bytes per pin show that no group reads another pin's byte. Saved, 0x35 at pin 6 becomes
// 11 and 0x24 at pin 7 becomes 21, giving the expected 28 hex characters.
void TestFrmFuses::eachPinHasItsOwnByte() {
    auto sim = zelk::test::startDevice();
    const StartupConfig config{0x00, 0x01, 0x10, 0x11, 0x20, 0x21, 0x35,
                               0x24, 0x20, 0x00, 0x11, 0x01, 0x10, 0x21};
    auto record = zelk::test::recordOf(*sim, config);
    TfrmFuses window(record.get());
    showActive(window);
    QCOMPARE(outBox(window, 6)->checkState(), Qt::Unchecked);
    QVERIFY(levelBox(window, 6)->isChecked());
    QCOMPARE(outBox(window, 9)->checkState(), Qt::PartiallyChecked);
    QVERIFY(!levelBox(window, 9)->isEnabled());
    QCOMPARE(outBox(window, 13)->checkState(), Qt::Checked);
    QVERIFY(levelBox(window, 13)->isChecked());
    QTest::mouseClick(child<QPushButton>(window, "Button1"), Qt::LeftButton);
    QCOMPARE(zelk::test::lastWritten(*sim, "startup"), std::string("0001101120211121200011011021"));
}

// A click moves the direction box from unticked to indeterminate, then to ticked, then back to
// unticked. The level box is disabled only while indeterminate and keeps its tick throughout.
void TestFrmFuses::clickCycle() {
    auto sim = zelk::test::startDevice();
    auto record = zelk::test::recordOf(*sim, filled(0x11));
    TfrmFuses window(record.get());
    showActive(window);
    QCheckBox* out = outBox(window, 5);
    QCheckBox* level = levelBox(window, 5);
    QCOMPARE(out->checkState(), Qt::Unchecked);

    QTest::mouseClick(out, Qt::LeftButton);
    QCOMPARE(out->checkState(), Qt::PartiallyChecked);
    QVERIFY(!level->isEnabled());
    QVERIFY(level->isChecked());

    QTest::mouseClick(out, Qt::LeftButton);
    QCOMPARE(out->checkState(), Qt::Checked);
    QVERIFY(level->isEnabled());

    QTest::mouseClick(out, Qt::LeftButton);
    QCOMPARE(out->checkState(), Qt::Unchecked);
    QVERIFY(level->isEnabled());

    // The keyboard moves the box the same way.
    out->setFocus();
    QTest::keyClick(out, Qt::Key_Space);
    QCOMPARE(out->checkState(), Qt::PartiallyChecked);
    QVERIFY(!level->isEnabled());
    // The other pins are not touched.
    QVERIFY(levelBox(window, 4)->isEnabled());
    QCOMPARE(outBox(window, 4)->checkState(), Qt::Unchecked);
}

// Pin 0 goes from 0x21 to indeterminate with its level tick kept, saving 01. Pin 1 goes from
// ticked to unticked and has its level cleared, saving 10. The other twelve pins save 21
// unchanged.
void TestFrmFuses::indeterminateKeepsTheLevelMarkAndSavesIt() {
    auto sim = zelk::test::startDevice();
    auto record = zelk::test::recordOf(*sim, filled(0x21));
    TfrmFuses window(record.get());
    showActive(window);
    // Checked -> unchecked -> indeterminate.
    QTest::mouseClick(outBox(window, 0), Qt::LeftButton);
    QTest::mouseClick(outBox(window, 0), Qt::LeftButton);
    QCOMPARE(outBox(window, 0)->checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(outBox(window, 1), Qt::LeftButton);
    QTest::mouseClick(levelBox(window, 1), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(window, "Button1"), Qt::LeftButton);
    QCOMPARE(zelk::test::lastWritten(*sim, "startup"), "0110" + repeated("21", 12));
}

void TestFrmFuses::failedSave() {
    // For each of three simulator switch strings, a failed save must behave the same way.
    for (const std::string fault : {"silent=6", "error=6:5", "sequence=6:1"}) {
        auto sim = zelk::test::startDevice(fault);
        auto record = zelk::test::recordOf(*sim, filled(0x20));
        TfrmFuses window(record.get());
        QSignalSpy finished(&window, &QDialog::finished);
        showActive(window);
        // Pin 2 starts at 0x20, so one click unticks it, making it an input with a clear level,
        // which is 0x10.
        QTest::mouseClick(outBox(window, 2), Qt::LeftButton); // output -> input
        QTest::mouseClick(child<QPushButton>(window, "Button1"), Qt::LeftButton);

        // A failed save shows the error label and keeps the window open with no finished signal.
        // The record is marked Failed.
        QVERIFY2(child<QLabel>(window, "lblError")->isVisible(), fault.c_str());
        QVERIFY(window.isVisible());
        QCOMPARE(finished.count(), 0);
        QVERIFY(record->Failed);
        // The record holds the bytes of the attempt, which the device did not confirm.
        QCOMPARE(record->StartupConfig[2], std::uint8_t{0x10});
        QCOMPARE(record->StartupConfig[3], std::uint8_t{0x20});
        // Exactly one startup write reached the device, so the window sent no second attempt.
        QCOMPARE(zelk::test::received(*sim, 6), std::size_t{1});

        // Cancelling afterwards rejects the dialog without clearing Failed or restoring the
        // attempted bytes.
        QTest::mouseClick(child<QPushButton>(window, "Button2"), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
        QVERIFY(record->Failed);
        QCOMPARE(record->StartupConfig[2], std::uint8_t{0x10});
    }
}

// Both ways of leaving after a change send no startup write and leave the record's bytes and its
// Failed flag as they were.
void TestFrmFuses::cancelAndCloseSendNothing() {
    for (const bool viaCloseButton : {false, true}) {
        auto sim = zelk::test::startDevice();
        auto record = zelk::test::recordOf(*sim, filled(0x10));
        TfrmFuses window(record.get());
        QSignalSpy finished(&window, &QDialog::finished);
        showActive(window);
        QTest::mouseClick(outBox(window, 0), Qt::LeftButton);
        if (viaCloseButton)
            window.close();
        else
            QTest::mouseClick(child<QPushButton>(window, "Button2"), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
        QCOMPARE(record->StartupConfig, filled(0x10));
        QVERIFY(!record->Failed);
        QCOMPARE(zelk::test::received(*sim, 6), std::size_t{0});
    }
}

// Escape on a focused pin box leaves this window open, unlike the file-system options window.
void TestFrmFuses::escapeDoesNotClose() {
    auto sim = zelk::test::startDevice();
    auto record = zelk::test::recordOf(*sim);
    TfrmFuses window(record.get());
    showActive(window);
    QTest::keyClick(outBox(window, 0), Qt::Key_Escape);
    QVERIFY(window.isVisible());
}

QTEST_MAIN(TestFrmFuses)
#include "test_frmFuses.moc"
