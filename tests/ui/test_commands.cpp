// The device commands of the main window end to end against zelk-sim on loopback: reboot,
// firmware upload (with the real avr-objcopy and with converters of the test's own), the
// file-system upload, the settings windows, and the general error handler.
#include "driven_main_window.h"
#include "fs_image_builder.h"
#include "fs_options.h"
#include "modal_driver.h"
#include "sim_process.h"
#include "temp_dir.h"
#include "u_frmFsOptions.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>

using zelk::test::DrivenMainWindow;
using zelk::test::ModalDriver;
using zelk::test::SimProcess;

namespace {

// The devices of the one simulator this test program runs, by their role.
enum Device {
    Answering,
    Silent,
    WrongSequence,
    WrongCommand,
    ErrorReply,
    ShortReply,
    OtherPort,
    ForeignSender,
    SilentNetwork,
    SilentStartupWrite,
    SilentNetworkWrite,
    SmallFlash,
    // DeviceCount is the loop bound in init and equals the twelve entries of kDeviceSwitches.
    DeviceCount
};

// There is one switch string per Device, in enum order, and the test relies on sim_->address(i)
// naming device i. A new Device needs its entry at the same position.
const std::vector<std::string> kDeviceSwitches = {
    "",          "silent=1",   "sequence=1:5", "command=1:2",
    "error=1:3", "length=1:3", "other-port=1", "from=1:127.0.0.1",
    "silent=7",  "silent=6",   "silent=8",     "flash=4096",
};
// What the small device announces, and so what its record holds.
constexpr std::uint32_t kSmallFlash = 4096;

// The converter's file name, as the window looks for it in its application folder.
#ifdef _WIN32
const QString kConverter = QStringLiteral("avr-objcopy.exe");
#else
const QString kConverter = QStringLiteral("avr-objcopy");
#endif

// A missing or unreadable file yields an empty array, so comparing it against expected bytes fails
// rather than throwing.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    // Missing parent folders are created first, so callers can pass nested paths such as
    // css/site.css.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // On failure QVERIFY2 records the failure and returns from this helper only; the calling test
    // goes on.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
    file.close();
    // The owner execute bits let the window launch a shell-script converter written by a test.
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

QByteArray randomBytes(int n) {
    QByteArray bytes(n, '\0');
    // Each run draws fresh bytes, so uploads are checked byte for byte against the exact image
    // returned.
    for (char& b : bytes)
        b = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

QByteArray toBytes(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// An Intel HEX file of the given bytes at address 0, 16 bytes a record.
QByteArray intelHex(const QByteArray& data) {
    QByteArray text;
    for (int offset = 0; offset < data.size(); offset += 16) {
        const QByteArray chunk = data.mid(offset, 16);
        QByteArray record;
        // Each record holds a byte count, a 16-bit big-endian address, the record type 0 and then
        // the data. With no extended address records, the data must stay under 64 KiB; callers
        // here pass at most 900 bytes.
        record.append(char(chunk.size()));
        record.append(char(offset >> 8));
        record.append(char(offset & 0xFF));
        record.append('\0');
        record.append(chunk);
        int sum = 0;
        for (char b : record)
            sum += static_cast<unsigned char>(b);
        // The checksum is the two's complement of the byte sum. For "abc" at address 0 the sum is
        // 3+0x61+0x62+0x63 = 297 = 0x129, and (-297) & 0xFF gives 0xD7.
        record.append(char((-sum) & 0xFF));
        text += ":" + record.toHex().toUpper() + "\n";
    }
    // For the end record the bytes 00 00 00 01 sum to 1, so its checksum is 0xFF.
    return text + ":00000001FF\n";
}

// Progress steps nobody looks at.
using zelk::NoProgress;

} // namespace

// QtTest runs each private slot as a test in declaration order, calls init before and cleanup
// after every one, and runs a function once per row of its _data slot.
class TestCommands : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void reboot_data();
    void reboot();

    void firmwareUnchanged_data();
    void firmwareUnchanged();
    void firmwareConvertedByAvrObjcopy();
    void firmwareEndingInAnyCase_data();
    void firmwareEndingInAnyCase();
    void firmwareRefusedBeforeSending_data();
    void firmwareRefusedBeforeSending();
    void firmwareLargerThanTheFlash_data();
    void firmwareLargerThanTheFlash();
    void firmwareDialogCancelled();
    void conversionFailure_data();
    void conversionFailure();
    void converterCannotStart();
    void fileToUploadCannotBeOpened();

    void fileSystemUpload();
    void fileSystemCancelled_data();
    void fileSystemCancelled();
    void fileSystemBuildFailure();
    void fileSystemLinkOutOfTheFolder();

    void networkSettingsFailureDisablesTheActions();
    void startupSettingsWindowOpensAndCloses();
    void savedSettingsShowOnTheStatusLine_data();
    void savedSettingsShowOnTheStatusLine();

  private:
    void selectDevice(Device device);
    void click(const char* buttonName);
    QString workImage() const;

    // This folder lives for the whole run: HOME points into it, so anything kept under the home
    // folder goes to a throwaway place.
    std::unique_ptr<zelk::test::TempDir> home_;
    // It is recreated for every test function and holds the input files and the application
    // folder.
    std::unique_ptr<zelk::test::TempDir> files_;
    // A single simulator process serves all tests; it starts in initTestCase and stops in
    // cleanupTestCase.
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<DrivenMainWindow> window_;
    // The driver is created last in init, so seen() starts empty and counts only what the test's
    // own click opens.
    std::unique_ptr<ModalDriver> driver_;
    // The path ends with a slash, so file names are appended directly, as in appFolder_ +
    // kConverter.
    QString appFolder_;
};

void TestCommands::initTestCase() {
    home_ = std::make_unique<zelk::test::TempDir>();
    // HOME must be set before init creates the first window.
    qputenv("HOME", QByteArray::fromStdString(home_->path()));
#ifdef _WIN32
    // Qt takes the home folder from the user's profile there.
    qputenv("USERPROFILE", QByteArray::fromStdString(home_->path()));
#endif
    // The simulator receives every device's switches at once; tests then reach each device through
    // sim_->address(i).
    sim_ = std::make_unique<SimProcess>(kDeviceSwitches);
}

void TestCommands::cleanupTestCase() {
    // home_ stays until the test object itself is destroyed.
    sim_.reset();
}

void TestCommands::init() {
    files_ = std::make_unique<zelk::test::TempDir>();
    appFolder_ = QString::fromStdString(files_->file("app/"));
    QDir().mkpath(appFolder_);
    window_ = std::make_unique<DrivenMainWindow>();
    // The main window is the options window's Qt parent, which deletes it along with the window.
    window_->setFsOptionsWindow(new TfrmFSOptions(window_.get()));
#ifdef _WIN32
    // Windows looks for the converter only beside the program: the packaged one goes there
    // (scripts/test-windows-gui.sh names it in ZELK_AVR_OBJCOPY).
    if (const QString converter = qEnvironmentVariable("ZELK_AVR_OBJCOPY"); !converter.isEmpty())
        QVERIFY2(QFile::copy(converter, appFolder_ + kConverter), qPrintable(converter));
#endif
    // A folder without a converter: the one on the PATH is used.
    window_->setFolders(appFolder_.toStdString(), window_->workFolder());
    window_->show();
    // Waiting for exposure makes the toolbar buttons clickable by QTest before any test starts.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // Records are added in enum order, so list row i is device i and selectDevice can use the enum
    // value as a row.
    for (std::size_t i = 0; i < DeviceCount; ++i) {
        zelk::test::RecordValues values;
        // The last MAC byte is the index, which gives every record a distinct MAC.
        values.mac = {0x02, 0x5A, 0, 0, 0, static_cast<std::uint8_t>(i)};
        values.ip = sim_->address(i);
        // Only SmallFlash announces kSmallFlash; the other records keep the default flash size of
        // RecordValues.
        if (i == SmallFlash)
            values.flash = kSmallFlash;
        window_->appendDevice("device " + std::to_string(i), zelk::test::makeRecord(values));
    }
    driver_ = std::make_unique<ModalDriver>();
}

void TestCommands::cleanup() {
    // The order matters. The driver removes its application filter first. The window goes next,
    // before files_ deletes the application folder set on it.
    driver_.reset();
    window_.reset();
    files_.reset();
}

void TestCommands::selectDevice(Device device) {
    // Setting the current row stands in for a user's click; on failure QVERIFY returns from this
    // helper only, and the test's later checks then run with no selection.
    window_->findChild<QListWidget*>("lv_devices")->setCurrentRow(device);
    QVERIFY(window_->selectedDevice());
}

void TestCommands::click(const char* buttonName) {
    auto* button = window_->findChild<QToolBar*>("ToolBar1")->findChild<QToolButton*>(buttonName);
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    // Every modal window the command opens runs its loop inside this call and is answered there by
    // the ModalDriver, so the command has finished when the click returns.
    QTest::mouseClick(button, Qt::LeftButton);
}

QString TestCommands::workImage() const {
    // The window converts firmware into this file; the tests check whether it exists and what it
    // holds.
    return QString::fromStdString(window_->workFolder()) + "/firmware.bin";
}

void TestCommands::reboot_data() {
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("status");
    const QString done = QStringLiteral("Выполнено");
    const QString none = QStringLiteral("Устройство не отвечает");
    // Only the answering device and the one that replies from another port count as done; every
    // other faulty reply leaves the not-answering status.
    QTest::newRow("answers") << int(Answering) << done;
    QTest::newRow("silent") << int(Silent) << none;
    QTest::newRow("sequence 5") << int(WrongSequence) << none;
    QTest::newRow("reply to another command") << int(WrongCommand) << none;
    QTest::newRow("Error reply") << int(ErrorReply) << none;
    QTest::newRow("3-byte reply") << int(ShortReply) << none;
    QTest::newRow("from another port") << int(OtherPort) << done;
    QTest::newRow("from another address") << int(ForeignSender) << none;
}

void TestCommands::reboot() {
    QFETCH(int, device);
    QFETCH(QString, status);
    selectDevice(Device(device));
    // The simulator logs each datagram it receives for a device under this prefix. Counting the
    // lines first lets waitForLog wait for exactly one more.
    const std::string request = "recv " + sim_->address(device) + " from";
    const std::size_t before = sim_->countLog(request + "");
    // The status is reset first, so the comparison proves that this command set it.
    window_->showStatus("—");
    click("ToolButton4");
    QCOMPARE(window_->statusText(), status);
    QVERIFY(sim_->waitForLog(request, before + 1));
    // The reboot request must be logged as four bytes, command 1 with sequence 0, whatever the
    // device then does with it.
    QVERIFY(sim_->log().find("len=4 cmd=1 seq=0") != std::string::npos);
    // No modal window appears, so every outcome is reported on the status line alone.
    QCOMPARE(driver_->seen().size(), 0);
    // The rule runs again afterwards; the record stays usable.
    QVERIFY(window_->findChild<QAction*>("acReboot")->isEnabled());
}

void TestCommands::firmwareUnchanged_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("bin") << "fw.bin";
    // A .hex in a folder name must not trigger conversion, because only the file's own ending
    // counts.
    QTest::newRow("hex folder") << "old.hex/main.bin";
    QTest::newRow("no ending") << "firmware";
}

void TestCommands::firmwareUnchanged() {
    QFETCH(QString, name);
    const QString path = QString::fromStdString(files_->file(name.toStdString()));
    const QByteArray image = randomBytes(1500);
    writeFile(path, image);
    // A stale work image is planted, so the final check shows that an unconverted upload leaves
    // none behind.
    writeFile(workImage(), "left from an earlier run");
    selectDevice(Answering);
    window_->firmwareFile = path;
    click("ToolButton2");

    QCOMPARE(window_->firmwareDialogs, 1);
    // The second argument selects the upload command, 2 for firmware and 4 for the file system, as
    // in the cmd= log checks.
    QCOMPARE(toBytes(sim_->storedBytes(Answering, 2)), image);
    QVERIFY2(window_->statusText().startsWith(QStringLiteral("Выполнено за ")),
             qPrintable(window_->statusText()));
    // The single modal window is the progress window; no message box appears.
    QCOMPARE(driver_->count("TfrmProgress"), 1);
    QCOMPARE(driver_->boxes().size(), 0);
    QVERIFY(!QFileInfo::exists(workImage())); // deleted before the dialog
}

void TestCommands::firmwareConvertedByAvrObjcopy() {
#ifdef _WIN32
    // On Windows the converter exists only if init copied it from ZELK_AVR_OBJCOPY.
    if (!QFileInfo::exists(appFolder_ + kConverter))
        QSKIP("no avr-objcopy.exe to convert with: ZELK_AVR_OBJCOPY names none");
#endif
    // Spaces in the path, and ".elf" in a folder name, which does not count.
    const QString path =
        QString::fromStdString(files_->file("my firmware/old.elf/main program.hex"));
    const QByteArray image = randomBytes(700);
    // Converting this HEX at address 0 must give back exactly the random image.
    writeFile(path, intelHex(image));
    selectDevice(Answering);
    window_->firmwareFile = path;
    click("ToolButton2");

    QCOMPARE(driver_->boxes().size(), 0);
    QVERIFY2(window_->statusText().startsWith(QStringLiteral("Выполнено за ")),
             qPrintable(window_->statusText()));
    QCOMPARE(readAll(workImage()), image); // kept after the upload
    QCOMPARE(toBytes(sim_->storedBytes(Answering, 2)), image);
}

void TestCommands::firmwareEndingInAnyCase_data() {
    QTest::addColumn<QString>("name");
    // An upper-case or mixed-case .hex ending must still go through conversion.
    QTest::newRow("FW.HEX") << "FW.HEX";
    QTest::newRow("fw.Hex") << "fw.Hex";
}

void TestCommands::firmwareEndingInAnyCase() {
    QFETCH(QString, name);
    const QString path = QString::fromStdString(files_->file(name.toStdString()));
    const QByteArray image = randomBytes(900);
    writeFile(path, intelHex(image));
    selectDevice(Answering);
    window_->firmwareFile = path;
    click("ToolButton2");

    QCOMPARE(driver_->boxes().size(), 0);
    QVERIFY2(window_->statusText().startsWith(QStringLiteral("Выполнено за ")),
             qPrintable(window_->statusText()));
    QCOMPARE(toBytes(sim_->storedBytes(Answering, 2)), image);
}

void TestCommands::firmwareRefusedBeforeSending_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("statusHolds");
    QTest::newRow("bin holding Intel HEX")
        << "fw.bin" << intelHex(randomBytes(100))
        << QStringLiteral("похож на Intel HEX, но его расширение не .hex");
    // The literal is split after \x7F because a hex escape would otherwise swallow the letters E
    // and F. The explicit length 8 keeps the trailing NUL byte.
    QTest::newRow("bin starting with the ELF magic")
        << "prog.bin"
        << QByteArray("\x7F"
                      "ELF\x01\x01\x01\0",
                      8) +
               randomBytes(200)
        << QStringLiteral("похож на ELF, но его расширение не .elf");
    QTest::newRow("empty bin") << "empty.bin" << QByteArray() << QStringLiteral("пуст");
}

void TestCommands::firmwareRefusedBeforeSending() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, statusHolds);
    const QString path = QString::fromStdString(files_->file(name.toStdString()));
    writeFile(path, content);
    // If the count of cmd=2 lines is unchanged afterwards, nothing reached the simulator.
    const std::size_t before = sim_->countLog("cmd=2");
    selectDevice(Answering);
    window_->showStatus("before");
    window_->firmwareFile = path;
    click("ToolButton2");

    QVERIFY2(window_->statusText().contains(statusHolds), qPrintable(window_->statusText()));
    // The status names the file by its bare name in quotes, before the reason.
    QVERIFY2(window_->statusText().startsWith("Файл \"" + name + "\""),
             qPrintable(window_->statusText()));
    QCOMPARE(driver_->seen().size(), 0);
    QCOMPARE(sim_->countLog("cmd=2"), before);
    QVERIFY(window_->findChild<QAction*>("acFirmware")->isEnabled());
}

void TestCommands::firmwareLargerThanTheFlash_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("answer"); // the button clicked; empty: no question expected
    QTest::addColumn<bool>("sent");
    // One byte over kSmallFlash triggers the question and exactly kSmallFlash does not, so the
    // limit is inclusive.
    QTest::newRow("larger, sent on yes") << int(kSmallFlash) + 1 << "Отправить" << true;
    QTest::newRow("larger, cancelled") << int(kSmallFlash) + 1 << "Отмена" << false;
    // "Escape" is not a button text: the handler sends the Escape key instead.
    QTest::newRow("larger, closed with Escape") << int(kSmallFlash) + 1 << "Escape" << false;
    QTest::newRow("exactly the flash size") << int(kSmallFlash) << "" << true;
}

void TestCommands::firmwareLargerThanTheFlash() {
    QFETCH(int, size);
    QFETCH(QString, answer);
    QFETCH(bool, sent);
    const QString path = QString::fromStdString(files_->file("fw.bin"));
    const QByteArray image = randomBytes(size);
    writeFile(path, image);
    const std::size_t before = sim_->countLog("cmd=2");
    selectDevice(SmallFlash);
    window_->showStatus("before");
    window_->firmwareFile = path;
    QString defaultButton; // the box is gone after the command

    // The handler runs inside the question box's own loop and captures by reference. A failing
    // QVERIFY inside it returns from the lambda only.
    driver_->onWindow([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        if (box->defaultButton())
            defaultButton = box->defaultButton()->text();
        if (answer == "Escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QVERIFY(ModalDriver::clickButton(box, answer));
    });
    click("ToolButton2");

    const QList<ModalDriver::Seen> boxes = driver_->boxes();
    if (answer.isEmpty()) {
        QCOMPARE(boxes.size(), 0);
    } else {
        QCOMPARE(boxes.size(), 1);
        const ModalDriver::Seen& box = boxes.constFirst();
        QCOMPARE(box.title, QStringLiteral("Загрузка прошивки"));
        QCOMPARE(box.icon, QMessageBox::Question);
        // In the order the platform lays them out.
        QStringList buttons = box.buttons;
        buttons.sort();
        QCOMPARE(buttons, QStringList({"Отмена", "Отправить"}));
        QVERIFY2(box.text.contains(QString::number(size)) &&
                     box.text.contains(QString::number(kSmallFlash)),
                 qPrintable(box.text));
        // Cancel must be the default, so pressing Enter alone never sends an oversized image.
        QCOMPARE(defaultButton, QStringLiteral("Отмена"));
    }
    if (sent) {
        QCOMPARE(toBytes(sim_->storedBytes(SmallFlash, 2)), image);
        QVERIFY2(window_->statusText().startsWith(QStringLiteral("Выполнено за ")),
                 qPrintable(window_->statusText()));
        QCOMPARE(driver_->count("TfrmProgress"), 1);
    } else {
        // Declining leaves no trace: no cmd=2 datagram, no progress window and an untouched
        // status.
        QCOMPARE(sim_->countLog("cmd=2"), before);
        QCOMPARE(driver_->count("TfrmProgress"), 0);
        QCOMPARE(window_->statusText(), QStringLiteral("before"));
    }
}

void TestCommands::firmwareDialogCancelled() {
    writeFile(workImage(), "left from an earlier run");
    const std::size_t before = sim_->countLog("cmd=2");
    selectDevice(Answering);
    window_->showStatus("before");
    // firmwareFile is left empty, so chooseFirmwareFile returns an empty string, which the window
    // treats as cancelled.
    click("ToolButton2");
    QCOMPARE(window_->firmwareDialogs, 1);
    // The stale work image is removed even though the dialog was cancelled.
    QVERIFY(!QFileInfo::exists(workImage()));
    QCOMPARE(window_->statusText(), QStringLiteral("before"));
    QCOMPARE(driver_->seen().size(), 0);
    QCOMPARE(sim_->countLog("cmd=2"), before);
}

void TestCommands::conversionFailure_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("bodyParts");
    // The script writes one byte to its sixth argument, the output image, and then fails. The
    // error box must show the exit code and the stderr text.
    QTest::newRow("exit code 3 with an image") << QByteArray("printf 'x' > \"$6\"\n"
                                                             "echo 'input is not Intel HEX' >&2\n"
                                                             "exit 3\n")
                                               << QStringList({"3", "input is not Intel HEX"});
    // A converter that exits with 0 but leaves no image still fails, and the box must name the
    // missing firmware.bin.
    QTest::newRow("exit code 0 without an image")
        << QByteArray("exit 0\n") << QStringList({"0", "firmware.bin"});
}

void TestCommands::conversionFailure() {
#ifdef _WIN32
    QSKIP("the converters of this test are shell scripts, which Windows does not run");
#endif
    QFETCH(QByteArray, script);
    QFETCH(QStringList, bodyParts);
    const QString arguments = QString::fromStdString(files_->file("arguments.txt"));
    // The script first writes each argument on its own line into arguments.txt and then runs the
    // row's body. Placed in appFolder_, it is used instead of the converter on the PATH.
    writeFile(appFolder_ + "avr-objcopy",
              "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + arguments.toUtf8() + "'\n" +
                  script,
              true);
    // The space in the folder name checks that the path travels as a single argument.
    const QString path = QString::fromStdString(files_->file("a b/main.hex"));
    writeFile(path, intelHex("abc"));
    const std::size_t before = sim_->countLog("cmd=2");
    selectDevice(Answering);
    window_->firmwareFile = path;
    click("ToolButton2");

    // The six arguments come in order: input format, output format, the source, and workImage() as
    // the destination.
    QCOMPARE(readAll(arguments),
             ("-I\nihex\n-O\nbinary\n" + path + "\n" + workImage() + "\n").toUtf8());
    // The error box is the only modal window, so no progress window opened.
    QCOMPARE(driver_->seen().size(), 1);
    const ModalDriver::Seen box = driver_->seen().constFirst();
    QCOMPARE(box.className, QStringLiteral("QMessageBox"));
    QCOMPARE(box.title, QStringLiteral("Ошибка"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons.size(), 1);
    for (const QString& part : bodyParts)
        QVERIFY2(box.text.contains(part), qPrintable(box.text));
    QCOMPARE(window_->statusText(), QStringLiteral("Ошибка преобразования файла"));
    QCOMPARE(driver_->count("TfrmProgress"), 0);
    QCOMPARE(sim_->countLog("cmd=2"), before);
}

void TestCommands::converterCannotStart() {
    // A non-executable text file under the converter's name makes the start itself fail. This
    // yields the general error handler's box rather than the conversion error box.
    writeFile(appFolder_ + kConverter, "not a program", false);
    const QString path = QString::fromStdString(files_->file("main.elf"));
    // The .elf ending selects conversion; the content does not matter, because the start fails
    // first.
    writeFile(path, "ELF");
    selectDevice(Answering);
    window_->showStatus("before");
    window_->firmwareFile = path;
    click("ToolButton2");

    QCOMPARE(driver_->seen().size(), 1);
    const ModalDriver::Seen box = driver_->seen().constFirst();
    QCOMPARE(box.title, QStringLiteral("Zelk Tool"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    // No handler is set, so the driver answers with its default accept-or-yes rule.
    QCOMPARE(box.buttons, QStringList({"Продолжить", "Завершить программу"}));
    QVERIFY2(box.text.contains(appFolder_ + kConverter), qPrintable(box.text));
    // The message shows the file path with native separators and the converter path as given.
    QVERIFY2(box.text.contains(QDir::toNativeSeparators(path)), qPrintable(box.text));
    QCOMPARE(window_->statusText(), QStringLiteral("before"));
    QCOMPARE(driver_->count("TfrmProgress"), 0);
    // The user went on: the window still works.
    QVERIFY(window_->isVisible());
    QVERIFY(window_->findChild<QAction*>("acFirmware")->isEnabled());
}

void TestCommands::fileToUploadCannotBeOpened() {
    // No file is written, so opening the chosen path fails and the general handler's box must name
    // it.
    const QString path = QString::fromStdString(files_->file("removed meanwhile.bin"));
    const std::size_t before = sim_->countLog("cmd=2");
    selectDevice(Answering);
    window_->firmwareFile = path;
    click("ToolButton2");
    QCOMPARE(driver_->seen().size(), 1);
    QCOMPARE(driver_->seen().constFirst().title, QStringLiteral("Zelk Tool"));
    QVERIFY2(driver_->seen().constFirst().text.contains(QDir::toNativeSeparators(path)),
             qPrintable(driver_->seen().constFirst().text));
    QCOMPARE(sim_->countLog("cmd=2"), before);
}

void TestCommands::fileSystemUpload() {
    const std::string folder = files_->file("site");
    // The whitespace and nesting exercise the builder; the reference below goes through the same
    // builder, so the exact output need not be spelled out.
    writeFile(QString::fromStdString(folder + "/index.html"),
              "<html>\n  <body>   <p>Hello</p>\n  </body>\n</html>\n");
    writeFile(QString::fromStdString(folder + "/css/site.css"), QByteArray(600, 'a'));
    writeFile(QString::fromStdString(folder + "/js/app.js"), QByteArray(100, 'b'));
    writeFile(QString::fromStdString(folder + "/img/logo.png"), randomBytes(2000));
    // An empty folder covers the case of folders without files.
    QDir().mkpath(QString::fromStdString(folder + "/empty"));

    zelk::MemoryStream reference;
    // The stored upload must begin with the same two bytes ':&' before the image.
    reference.write(":&", 2);
    NoProgress progress;
    // A default FsOptionsWindowState is used, so the test holds only while accepting the options
    // window untouched yields the same options.
    zelk::FsImageBuilder builder(folder, zelk::assembleOptions(zelk::FsOptionsWindowState{}),
                                 progress);
    // An engaged optional means the build failed.
    QVERIFY(!builder.build(reference).has_value());

    selectDevice(Answering);
    window_->fsFolder = QString::fromStdString(folder);
    // With a handler set, the driver's default answer is off, so a message box would stay open;
    // only the options window is answered here.
    driver_->onWindow([](QWidget* modal) {
        if (QByteArray(modal->metaObject()->className()) == "TfrmFSOptions")
            static_cast<QDialog*>(modal)->accept();
    });
    click("ToolButton6");

    QCOMPARE(window_->folderDialogs, 1);
    QCOMPARE(driver_->count("TfrmFSOptions"), 1);
    QCOMPARE(driver_->count("TfrmProgress"), 1);
    QVERIFY2(window_->statusText().startsWith(QStringLiteral("Выполнено за ")),
             qPrintable(window_->statusText()));
    // The bytes stored for command 4 must equal the reference stream exactly.
    QCOMPARE(toBytes(sim_->storedBytes(Answering, 4)), toBytes(reference.bytes()));
}

void TestCommands::fileSystemCancelled_data() {
    QTest::addColumn<bool>("folderChosen");
    QTest::newRow("folder dialog") << false;
    QTest::newRow("options window") << true;
}

void TestCommands::fileSystemCancelled() {
    QFETCH(bool, folderChosen);
    const std::string folder = files_->file("site");
    writeFile(QString::fromStdString(folder + "/index.html"), "<p>x</p>");
    // Without fsFolder the folder dialog returns empty, which means cancelled, and the options
    // window never opens.
    if (folderChosen)
        window_->fsFolder = QString::fromStdString(folder);
    driver_->onWindow([](QWidget* modal) {
        if (QByteArray(modal->metaObject()->className()) == "TfrmFSOptions")
            static_cast<QDialog*>(modal)->reject();
    });
    const std::size_t before = sim_->countLog("cmd=4");
    selectDevice(Answering);
    window_->showStatus("before");
    click("ToolButton6");
    // The options window opens only after a folder has been chosen.
    QCOMPARE(driver_->count("TfrmFSOptions"), folderChosen ? 1 : 0);
    QCOMPARE(driver_->count("TfrmProgress"), 0);
    QCOMPARE(window_->statusText(), QStringLiteral("before"));
    QCOMPARE(sim_->countLog("cmd=4"), before);
}

void TestCommands::fileSystemBuildFailure() {
    // A path longer than the image's 64 bytes stops the build before anything is sent.
    const std::string folder = files_->file("site");
    // The file name alone is 74 bytes, and the status must quote it.
    writeFile(QString::fromStdString(folder + "/" + std::string(70, 'n') + ".txt"), "x");
    const std::size_t before = sim_->countLog("cmd=4");
    selectDevice(Answering);
    window_->fsFolder = QString::fromStdString(folder);
    driver_->onWindow([](QWidget* modal) {
        if (QByteArray(modal->metaObject()->className()) == "TfrmFSOptions")
            static_cast<QDialog*>(modal)->accept();
    });
    click("ToolButton6");
    // The progress window opened, so the build started and failed during it, with nothing sent.
    QCOMPARE(driver_->count("TfrmProgress"), 1);
    QVERIFY2(window_->statusText().contains(QString(70, 'n')), qPrintable(window_->statusText()));
    QCOMPARE(sim_->countLog("cmd=4"), before);
}

void TestCommands::fileSystemLinkOutOfTheFolder() {
#ifdef _WIN32
    QSKIP("QFile::link makes a shortcut (.lnk) on Windows, an ordinary file to the image build");
#endif
    // A downloaded folder carrying a link to the workstation's own files.
    const std::string folder = files_->file("site");
    writeFile(QString::fromStdString(folder + "/index.html"), "<p>x</p>");
    // The link points outside the chosen folder; the build must refuse it rather than pack the
    // target's contents.
    QVERIFY(
        QFile::link(QStringLiteral("/etc/passwd"), QString::fromStdString(folder + "/secret.txt")));
    const std::size_t before = sim_->countLog("cmd=4");
    selectDevice(Answering);
    window_->fsFolder = QString::fromStdString(folder);
    driver_->onWindow([](QWidget* modal) {
        if (QByteArray(modal->metaObject()->className()) == "TfrmFSOptions")
            static_cast<QDialog*>(modal)->accept();
    });
    click("ToolButton6");
    QCOMPARE(driver_->count("TfrmProgress"), 1);
    // The exact status quotes the link's path and the path of its target.
    QCOMPARE(window_->statusText(),
             QString::fromStdString("Ссылка \"" + folder +
                                    "/secret.txt\" ведет за пределы выбранной папки: "
                                    "\"/etc/passwd\""));
    QCOMPARE(sim_->countLog("cmd=4"), before);
}

void TestCommands::networkSettingsFailureDisablesTheActions() {
    selectDevice(SilentNetwork);
    // The network settings read goes to a device that does not answer it.
    click("ToolButton8");
    QCOMPARE(driver_->count("TfrmNetworkSettings"), 1);
    // The failed read marks the record as Failed, which disables the device's actions.
    QVERIFY(window_->selectedDevice()->Failed);
    for (const char* name : {"acReboot", "acFirmware", "acFs", "acStartup", "acNetworkSettings"})
        QVERIFY2(!window_->findChild<QAction*>(name)->isEnabled(), name);
    // Selecting it again keeps them disabled.
    selectDevice(Answering);
    // Reselecting the device reruns the action rule, which must still honour Failed.
    selectDevice(SilentNetwork);
    QVERIFY(!window_->findChild<QAction*>("acReboot")->isEnabled());
}

void TestCommands::startupSettingsWindowOpensAndCloses() {
    selectDevice(Answering);
    driver_->onWindow([](QWidget* modal) {
        // Only the startup settings window is closed; it is rejected without saving.
        if (QByteArray(modal->metaObject()->className()) == "TfrmFuses")
            static_cast<QDialog*>(modal)->reject();
    });
    click("ToolButton3");
    QCOMPARE(driver_->count("TfrmFuses"), 1);
    // Opening and closing the window without saving must not mark the record Failed.
    QVERIFY(!window_->selectedDevice()->Failed);
    QVERIFY(window_->findChild<QAction*>("acStartup")->isEnabled());
    QVERIFY(window_->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly).size() >= 1);
}

void TestCommands::savedSettingsShowOnTheStatusLine_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("device");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("status");
    const QString saved = QStringLiteral("Настройки сохранены");
    // This status must survive whenever nothing gets saved.
    const QString earlier = QStringLiteral("Выполнено за 00:01, 512 байт/с");
    QTest::newRow("startup saved") << "ToolButton3" << int(Answering) << true << saved;
    QTest::newRow("startup write fails")
        << "ToolButton3" << int(SilentStartupWrite) << true << earlier;
    QTest::newRow("startup cancelled") << "ToolButton3" << int(Answering) << false << earlier;
    QTest::newRow("network saved") << "ToolButton8" << int(Answering) << true << saved;
    QTest::newRow("network write fails")
        << "ToolButton8" << int(SilentNetworkWrite) << true << earlier;
    QTest::newRow("network cancelled") << "ToolButton8" << int(Answering) << false << earlier;
    // The read fails: its message box, and the window closes unsaved.
    QTest::newRow("network read fails") << "ToolButton8" << int(SilentNetwork) << true << earlier;
}

void TestCommands::savedSettingsShowOnTheStatusLine() {
    QFETCH(QString, button);
    QFETCH(int, device);
    QFETCH(bool, save);
    QFETCH(QString, status);
    selectDevice(Device(device));
    // The earlier status is planted, so a row that saves nothing can show it unchanged.
    window_->showStatus("Выполнено за 00:01, 512 байт/с");
    bool saveClicked = false;
    driver_->onWindow([&](QWidget* modal) {
        // Message boxes, such as the one for a failed read, are accepted before the dialog
        // handling below.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->accept();
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog)
            return;
        // The network window fills its fields from its read once it is up.
        if (auto* mac = dialog->findChild<QLabel*>("lblDeviceMAC"))
            (void)QTest::qWaitFor([&] { return !mac->text().isEmpty() || !dialog->isVisible(); },
                                  5000);
        // Clicking Button1 may close the dialog itself, so visibility is checked again before
        // rejecting.
        if (save && dialog->isVisible()) {
            dialog->findChild<QPushButton*>("Button1")->click();
            saveClicked = true;
        }
        if (dialog->isVisible())
            dialog->reject();
    });
    click(qPrintable(button));
    // No save can be clicked for SilentNetwork, since its window is gone after the read fails.
    QCOMPARE(saveClicked, save && device != SilentNetwork);
    QCOMPARE(window_->statusText(), status);
}

// QTEST_MAIN builds the QApplication that ModalDriver's qApp filter needs; the moc include below
// is required because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestCommands)
#include "test_commands.moc"
