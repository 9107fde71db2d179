// The network settings window against a simulated device: the read when shown, the
// controls it fills, the key filters, Save's checks in their order, and the write, which
// must send back every byte the user did not edit exactly as the device sent it.
#include "address_text.h"
#include "dialog_sim.h"
#include "message_box_catcher.h"
#include "u_ZelkInfo.h"
#include "u_frmnetworksettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

namespace proto = zelk::proto;
using zelk::test::MessageBoxCatcher;
using zelk::test::SimProcess;

// Looks a control up by object name anywhere under the window; qFatal ends the whole run on a
// misspelt name, so no test goes on with a null pointer.
template <typename T> T* child(QWidget& window, const char* name) {
    T* widget = window.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// Hex of only the record bytes that follow the header, kNetRecordSize of them, so a comparison
// with written() looks at the record alone and never at header bytes.
std::string recordHex(const proto::NetDatagram& d) {
    return zelk::test::hexOf(d.data() + proto::kHeaderSize, proto::kNetRecordSize);
}

// The device's record after mutate: bytes 4-45 as the device will send them.
proto::NetDatagram preset(const SimProcess& sim,
                          const std::function<void(proto::NetDatagram&)>& mutate) {
    // Starts from what the simulator holds now, so every byte mutate leaves alone keeps the
    // device's own value.
    proto::NetDatagram d = zelk::test::readNetwork(sim);
    mutate(d);
    // Stored in the simulator before any window exists, so the window's read gets exactly d back,
    // and the returned copy is what the test expects a saved write to echo.
    zelk::test::writeNetwork(sim, d);
    return d;
}

// Types text key by key. QTest::keyClicks would cut every character to Latin-1.
void typeText(QWidget* widget, const QString& text) {
    // The key code comes from the upper-case form because Qt's letter key codes are the upper-case
    // codes; the text argument carries the real character and its case, which is what the line
    // edit and its key filters see. For example, 'a' arrives as Key_A with the text "a".
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

void setName(proto::NetDatagram& d, const std::string& bytes) {
    // Zero-filling the whole name field first means a shorter name is followed by zeros up to the
    // field's end. Callers pass at most kNetNameSize bytes, and they use explicit-length
    // std::string where the bytes hold zeros of their own.
    std::fill_n(d.begin() + proto::kNetName, proto::kNetNameSize, 0);
    std::copy(bytes.begin(), bytes.end(), d.begin() + proto::kNetName);
}

// A window on the device, shown and filled by its read.
struct OpenWindow {
    // The members are built in declaration order: boxes, then sim, then record, which is made from
    // *sim. The preset is stored before the window is created, so the window's first read already
    // sees it.
    explicit OpenWindow(const std::string& switches = "",
                        const std::function<void(proto::NetDatagram&)>& mutate = {})
        : sim(zelk::test::startDevice(switches)), record(zelk::test::recordOf(*sim)) {
        if (mutate)
            sent = preset(*sim, mutate);
        // Taken after the preset, so writes() counts only what happened once the window existed,
        // whatever writeNetwork does to the simulator's count.
        writesBefore = zelk::test::received(*sim, proto::kCmdWriteNetwork);
        // The window gets a raw pointer to record. Record is declared before window, so it is
        // destroyed after the window and outlives it.
        window = std::make_unique<TfrmNetworkSettings>(record.get());
        // Records every finished signal with its result code. result() reads that code.
        finished = std::make_unique<QSignalSpy>(window.get(), &QDialog::finished);
    }

    // Shows the window and waits until its read has filled the controls.
    bool showAndRead() {
        // Showing the window is what starts its read. Activating the window lets the focus-based
        // tests type into it.
        window->show();
        window->activateWindow();
        // The MAC label is blank until the read fills it, so a non-empty label marks the read as
        // done. If no text arrives within 5000 ms, this returns false and the calling QVERIFY
        // fails.
        auto* mac = child<QLabel>(*window, "lblDeviceMAC");
        return QTest::qWaitFor([&] { return !mac->text().isEmpty(); }, 5000);
    }

    template <typename T> T* get(const char* name) { return child<T>(*window, name); }
    // A real mouse click, so each handler runs as it would for a user. The helper cannot click a
    // disabled control.
    void click(const char* name) { QTest::mouseClick(get<QWidget>(name), Qt::LeftButton); }
    // Button1 is the Save button, with the caption checked in design_data.
    void save() { click("Button1"); }
    // Writes the window made since it opened.
    std::size_t writes() const {
        // Write requests the simulator has counted minus those it had counted before the window
        // opened.
        return zelk::test::received(*sim, proto::kCmdWriteNetwork) - writesBefore;
    }
    // Hex of the last network record the simulator received, in the same form recordHex gives.
    std::string written() const { return zelk::test::lastWritten(*sim, "network"); }
    QString boxTexts() const {
        QStringList texts;
        for (const MessageBoxCatcher::Box& box : boxes.boxes())
            texts << box.text;
        return texts.join(" / ");
    }
    // Gives -1 unless finished fired exactly once; otherwise it gives that signal's first
    // argument, the dialog result.
    int result() const { return finished->count() == 1 ? finished->at(0).at(0).toInt() : -1; }

    // Replaces a field's text by typing, as a user does.
    void type(const char* name, const QString& text) {
        // Focus comes first so that key events reach the field. clear() empties the text, and in
        // masked fields the separators remain. The cursor is then put at position 0, so typing
        // fills the mask from its first slot.
        auto* field = get<QLineEdit>(name);
        field->setFocus();
        field->clear();
        field->setCursorPosition(0);
        typeText(field, text);
    }

    // Answers every message box, so that none waits for a user, and keeps what it said.
    MessageBoxCatcher boxes;
    // The simulated device that answers the window's reads and writes. It is declared before
    // record, which is made from it.
    std::unique_ptr<SimProcess> sim;
    // Holds the Failed flag the tests inspect. The window keeps a pointer to it.
    std::unique_ptr<TZelkWebInfo> record;
    // The record as the preset stored it. It stays zero-filled when no mutate was given, so tests
    // without a preset read the device directly instead.
    proto::NetDatagram sent{};
    std::size_t writesBefore = 0;
    // Destroyed before record and sim because it is declared after them.
    std::unique_ptr<TfrmNetworkSettings> window;
    // Created after the window so it can connect to the window's finished signal.
    std::unique_ptr<QSignalSpy> finished;
};

} // namespace

// QTest runs each private slot as a test, and feeds the rows of a slot named X_data to X.
class TestFrmNetworkSettings : public QObject {
    Q_OBJECT

  private slots:
    void design_data();
    void design();
    void designWindow();
    void centredOnTheParent();
    void fillsTheControls();
    void unchangedRoundTrip_data();
    void unchangedRoundTrip();
    void flagsAreWrittenAsOneOrFF();
    void typedValuesAreWritten();
    void builtInMacIgnoresTheMacField();
    void blankAddressFieldsReadAsZero();
    void typedAddresses_data();
    void typedAddresses();
    void pastedAddresses_data();
    void pastedAddresses();
    void radioHandlers();
    void macKeyFilter();
    void nameLimit_data();
    void nameLimit();
    void pastedNameTooLongIsRefused();
    void saveErrors_data();
    void saveErrors();
    void failedRead_data();
    void failedRead();
    void lateReplyWithinFourReceives();
    void failedWrite_data();
    void failedWrite();
    void writeAcknowledgedWithAnySequence();
    void cancelSendsNothing_data();
    void cancelSendsNothing();
    void execRoundTrip();
    void nothingIsSentBeforeTheRead();
};

void TestFrmNetworkSettings::design_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QPoint>("place");
    // A default QSize is invalid, and design() skips the size check for it.
    QTest::addColumn<QSize>("size"); // empty: not fixed
    QTest::addColumn<QString>("caption");
    // Controls whose size follows their text get this invalid size, so design() compares only
    // their places.
    const QSize any;
    QTest::newRow("GroupBox1") << "GroupBox1"
                               << "TfrmNetworkSettings" << QPoint(8, 8) << QSize(257, 145)
                               << "МАС адрес";
    QTest::newRow("rbHWMac") << "rbHWMac"
                             << "GroupBox1" << QPoint(8, 0) << any << "Использовать встроенный";
    QTest::newRow("lblDeviceMAC") << "lblDeviceMAC"
                                  << "GroupBox1" << QPoint(40, 32) << any << "";
    QTest::newRow("rbUserMac") << "rbUserMac"
                               << "GroupBox1" << QPoint(8, 56) << any << "Указать вручную";
    QTest::newRow("edMac") << "edMac"
                           << "GroupBox1" << QPoint(40, 83) << QSize(145, 22) << "";
    QTest::newRow("GroupBox2") << "GroupBox2"
                               << "TfrmNetworkSettings" << QPoint(272, 8) << QSize(353, 208)
                               << "IP адреса";
    QTest::newRow("rbDHCP") << "rbDHCP"
                            << "GroupBox2" << QPoint(8, 0) << any << "Использовать DHCP";
    QTest::newRow("rbManualIP") << "rbManualIP"
                                << "GroupBox2" << QPoint(8, 32) << any << "Указать вручную";
    QTest::newRow("pnIP") << "pnIP"
                          << "GroupBox2" << QPoint(24, 64) << QSize(312, 106) << "";
    QTest::newRow("Label1") << "Label1"
                            << "pnIP" << QPoint(8, 8) << any << "IP адрес";
    QTest::newRow("edIP") << "edIP"
                          << "pnIP" << QPoint(109, 5) << QSize(131, 22) << "";
    QTest::newRow("Label2") << "Label2"
                            << "pnIP" << QPoint(8, 33) << any << "Маска сети";
    QTest::newRow("edMask") << "edMask"
                            << "pnIP" << QPoint(109, 31) << QSize(131, 22) << "";
    QTest::newRow("Label3") << "Label3"
                            << "pnIP" << QPoint(8, 58) << any << "Шлюз";
    QTest::newRow("edGW") << "edGW"
                          << "pnIP" << QPoint(109, 56) << QSize(131, 22) << "";
    QTest::newRow("Label4") << "Label4"
                            << "pnIP" << QPoint(8, 83) << any << "DNS";
    QTest::newRow("edDNS") << "edDNS"
                           << "pnIP" << QPoint(109, 80) << QSize(131, 22) << "";
    QTest::newRow("Label5") << "Label5"
                            << "TfrmNetworkSettings" << QPoint(8, 168) << any << "Имя устройства";
    QTest::newRow("edDevName") << "edDevName"
                               << "TfrmNetworkSettings" << QPoint(127, 166) << QSize(137, 22) << "";
    QTest::newRow("cbReset") << "cbReset"
                             << "TfrmNetworkSettings" << QPoint(7, 190) << any << "Сброс";
    QTest::newRow("Button1") << "Button1"
                             << "TfrmNetworkSettings" << QPoint(467, 231) << QSize(81, 25)
                             << "Сохранить";
    QTest::newRow("Button2") << "Button2"
                             << "TfrmNetworkSettings" << QPoint(550, 231) << QSize(75, 25)
                             << "Отмена";
    QTest::newRow("lblErr") << "lblErr"
                            << "TfrmNetworkSettings" << QPoint(272, 237) << any
                            << "Ошибка передачи данных";
}

void TestFrmNetworkSettings::design() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QPoint, place);
    QFETCH(QSize, size);
    QFETCH(QString, caption);
    // A record built from empty announce bytes and no simulator. The window is never shown here,
    // so these checks cover layout only.
    TZelkWebInfo record(proto::AnnounceBytes{}, "127.0.0.1", {}, false);
    TfrmNetworkSettings window(&record);
    // Searched by object name; the parent's name is then compared, so a control placed under the
    // wrong container fails even if its position happens to match.
    auto* widget = window.findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    // Places inside a group box count from its inner area, where its first radio button
    // stands at 8, 0.
    QPoint origin;
    // Places inside a group box count from its inner area, whose offset depends on the style. The
    // first radio button, designed at 8, 0, fixes that offset. For example, if the radio stands at
    // 17, 20, the origin is 9, 20, and lblDeviceMAC at 49, 52 compares as 40, 32.
    if (auto* group = qobject_cast<QGroupBox*>(widget->parentWidget()))
        origin = group->findChildren<QRadioButton*>().first()->pos() - QPoint(8, 0);
    QCOMPARE(widget->pos() - origin, place);
    if (size.isValid())
        QCOMPARE(widget->size(), size);
    // Only buttons, labels and group boxes have their captions compared. Line edits and the frame
    // carry no caption.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), caption);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), caption);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(group->title(), caption);
}

void TestFrmNetworkSettings::designWindow() {
    TZelkWebInfo record(proto::AnnounceBytes{}, "127.0.0.1", {}, false);
    TfrmNetworkSettings window(&record);
    QCOMPARE(window.windowTitle(), QString("Сетевые настройки"));
    QCOMPARE(window.size(), QSize(630, 271));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(window.windowFlags().testFlag(Qt::Tool));
    QVERIFY(child<QPushButton>(window, "Button1")->isDefault());
    QVERIFY(!child<QPushButton>(window, "Button2")->isDefault());
    QVERIFY(child<QRadioButton>(window, "rbHWMac")->isChecked());
    QVERIFY(child<QRadioButton>(window, "rbDHCP")->isChecked());
    QVERIFY(!child<QLineEdit>(window, "edMac")->isEnabled());
    QVERIFY(!child<QFrame>(window, "pnIP")->isEnabled());
    QVERIFY(child<QLabel>(window, "lblDeviceMAC")->font().bold());
    auto* error = child<QLabel>(window, "lblErr");
    QVERIFY(error->isHidden());
    QVERIFY(error->font().bold());
    // Polishing applies the style first, so the palette read next holds the red the window sets
    // and not a default.
    error->ensurePolished();
    QCOMPARE(error->palette().color(QPalette::WindowText), QColor(Qt::red));
    // 17 characters fit six two-digit groups plus five colons. The IP fields' 15 fit four
    // three-digit groups plus three dots.
    QCOMPARE(child<QLineEdit>(window, "edMac")->maxLength(), 17);
    // Every position of the masks may stay blank; the parsers read blanks as "0".
    QCOMPARE(child<QLineEdit>(window, "edMac")->displayText(), QString("  :  :  :  :  :  "));
    for (const char* name : {"edIP", "edMask", "edGW", "edDNS"}) {
        QCOMPARE(child<QLineEdit>(window, name)->maxLength(), 15);
        QCOMPARE(child<QLineEdit>(window, name)->displayText(), QString("   .   .   .   "));
    }
}

void TestFrmNetworkSettings::centredOnTheParent() {
    auto sim = zelk::test::startDevice();
    auto record = zelk::test::recordOf(*sim);
    QWidget parent;
    // Within the offscreen screen of 800 x 600, which a dialog is kept inside.
    parent.setGeometry(20, 40, 700, 500);
    parent.show();
    TfrmNetworkSettings window(record.get(), &parent);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Centres within 4 pixels, counting x and y together, pass. This absorbs rounding of odd size
    // differences.
    const QPoint offset = window.geometry().center() - parent.geometry().center();
    QVERIFY2(offset.manhattanLength() <= 4,
             qPrintable(QString("off by %1, %2").arg(offset.x()).arg(offset.y())));
}

void TestFrmNetworkSettings::fillsTheControls() {
    // The simulator is started with a MAC and a Cyrillic name, so both the label and the name
    // field show those values.
    OpenWindow w("mac=0A:1B:2C:3D:4E:5F,name=Датчик");
    QVERIFY(w.showAndRead());
    const QString ip = QString::fromStdString(w.sim->address());
    const QString net = ip.section('.', 0, 2);
    QVERIFY(w.get<QRadioButton>("rbHWMac")->isChecked());
    QVERIFY(!w.get<QRadioButton>("rbUserMac")->isChecked());
    QCOMPARE(w.get<QLabel>("lblDeviceMAC")->text(), QString("0A:1B:2C:3D:4E:5F"));
    QCOMPARE(w.get<QLineEdit>("edMac")->text(), QString("0A:1B:2C:3D:4E:5F"));
    QCOMPARE(w.get<QLineEdit>("edDevName")->text(), QString("Датчик"));
    // With no preset, the simulated device reports manual addressing, so the IP panel is enabled
    // and filled.
    QVERIFY(w.get<QRadioButton>("rbManualIP")->isChecked());
    QVERIFY(!w.get<QRadioButton>("rbDHCP")->isChecked());
    QCOMPARE(w.get<QLineEdit>("edIP")->text(), ip);
    QCOMPARE(w.get<QLineEdit>("edMask")->text(), QString("255.255.255.0"));
    // Each group stands behind leading blanks.
    QCOMPARE(w.get<QLineEdit>("edMask")->displayText(), QString("255.255.255.  0"));
    QCOMPARE(w.get<QLineEdit>("edGW")->text(), net + ".1");
    QCOMPARE(w.get<QLineEdit>("edDNS")->text(), net + ".1");
    QVERIFY(!w.get<QCheckBox>("cbReset")->isChecked());
    QVERIFY(w.get<QLabel>("lblDeviceMAC")->isEnabled());
    QVERIFY(!w.get<QLineEdit>("edMac")->isEnabled());
    QVERIFY(w.get<QFrame>("pnIP")->isEnabled());
    QVERIFY(w.get<QLineEdit>("edIP")->isEnabled());
    // Filling the controls took one read request, and no write was sent.
    QCOMPARE(zelk::test::received(*w.sim, proto::kCmdReadNetwork), std::size_t{1});
    QVERIFY(!w.record->Failed);
}

void TestFrmNetworkSettings::unchangedRoundTrip_data() {
    using Mutate = std::function<void(proto::NetDatagram&)>;
    QTest::addColumn<Mutate>("mutate");
    QTest::addColumn<QString>("shownName");
    // The name ends at its first zero, so only "Zelk" is shown. The bytes after that zero must
    // still return in the write unchanged.
    QTest::newRow("bytes after the name's zero") << Mutate([](proto::NetDatagram& d) {
        setName(d, std::string("Zelk\0qrstuvwxyz!\x7f", 17));
    }) << "Zelk";
    // Seventeen bytes fill the field with no zero after them, and the whole name is shown.
    QTest::newRow("17-byte name without zero")
        << Mutate([](proto::NetDatagram& d) { setName(d, "ABCDEFGHIJKLMNOPQ"); })
        << "ABCDEFGHIJKLMNOPQ";
    // Six Cyrillic letters take two UTF-8 bytes each, and "-1234" adds five, so 12 + 5 = 17 bytes,
    // a full field.
    QTest::newRow("17-byte Cyrillic name")
        << Mutate([](proto::NetDatagram& d) { setName(d, "Датчик-1234"); }) << "Датчик-1234";
    // Eight two-byte letters make 16 bytes, with the zero at the field's last byte.
    QTest::newRow("16-byte name") << Mutate([](proto::NetDatagram& d) { setName(d, "ЖЖЖЖЖЖЖЖ"); })
                                  << "ЖЖЖЖЖЖЖЖ";
    // These bytes before the zero do not form valid UTF-8. The expected text is whatever
    // QString::fromUtf8 makes of them, yet the write must still carry the original bytes.
    QTest::newRow("name that is not UTF-8")
        << Mutate([](proto::NetDatagram& d) { setName(d, std::string("Zelk\xC3\0\xFF\xFE", 8)); })
        << QString::fromUtf8("Zelk\xC3");
    // A zero at the first byte makes the name empty. The bytes after it are kept anyway.
    QTest::newRow("empty name") << Mutate([](proto::NetDatagram& d) {
        setName(d, std::string("\0garbage", 8));
    }) << "";
    // The flags opposite to the simulator's defaults, with a MAC of the record's own, check that
    // they come back as the device sent them.
    QTest::newRow("manual MAC, DHCP, reset") << Mutate([](proto::NetDatagram& d) {
        d[proto::kNetBuiltinMac] = 0;
        d[proto::kNetDhcp] = 1;
        d[proto::kNetReset] = 0xFF;
        proto::setNetMac(d, {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01});
    }) << "Zelk";
    // The built-in flag stays on, so the MAC bytes in the record are never validated and must come
    // back as they were, even though they differ from the announced MAC.
    QTest::newRow("built-in MAC other than the announced one") << Mutate([](proto::NetDatagram& d) {
        proto::setNetMac(d, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    }) << "Zelk";
    // Groups of one, two and three digits, and zeros, are shown with leading blanks and must parse
    // back to the same bytes.
    QTest::newRow("short and zero address groups") << Mutate([](proto::NetDatagram& d) {
        proto::setNetAddress(d, proto::kNetIp, {10, 0, 0, 1});
        proto::setNetAddress(d, proto::kNetMask, {0, 0, 0, 0});
        proto::setNetAddress(d, proto::kNetGateway, {1, 20, 200, 254});
        proto::setNetAddress(d, proto::kNetDns, {0, 0, 0, 0});
    }) << "Zelk";
}

void TestFrmNetworkSettings::unchangedRoundTrip() {
    using Mutate = std::function<void(proto::NetDatagram&)>;
    QFETCH(Mutate, mutate);
    QFETCH(QString, shownName);
    // Rows that leave the name alone expect "Zelk", so of the two name switches, the later one is
    // what the device holds.
    OpenWindow w("name=ABCDEFGHIJKLMNOPQ,name=Zelk", mutate);
    QVERIFY(w.showAndRead());
    QCOMPARE(w.get<QLineEdit>("edDevName")->text(), shownName);
    w.save();
    // Any box would mean a check refused values that came from the device itself. Its text is
    // shown in the failure message.
    QVERIFY2(w.boxes.boxes().isEmpty(), qPrintable(w.boxTexts()));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(w.writes(), std::size_t{1});
    // The whole record must equal what the device sent, byte for byte, including bytes no control
    // shows.
    QCOMPARE(w.written(), recordHex(w.sent));
}

void TestFrmNetworkSettings::flagsAreWrittenAsOneOrFF() {
    // Flag bytes that are non-zero but not canonical: any non-zero value reads as checked.
    OpenWindow w("", [](proto::NetDatagram& d) {
        d[proto::kNetBuiltinMac] = 0x05;
        d[proto::kNetDhcp] = 0x80;
        d[proto::kNetReset] = 0x01;
    });
    QVERIFY(w.showAndRead());
    QVERIFY(w.get<QRadioButton>("rbHWMac")->isChecked());
    QVERIFY(w.get<QRadioButton>("rbDHCP")->isChecked());
    QVERIFY(w.get<QCheckBox>("cbReset")->isChecked());
    // DHCP read as on disables the address panel.
    QVERIFY(!w.get<QFrame>("pnIP")->isEnabled());
    w.save();
    QVERIFY2(w.boxes.boxes().isEmpty(), qPrintable(w.boxTexts()));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    proto::NetDatagram expected = w.sent;
    // Saving writes the canonical forms, so 0x05 becomes 1, 0x80 becomes 1 and 0x01 becomes 0xFF.
    // Every other byte stays as sent.
    expected[proto::kNetBuiltinMac] = 1;
    expected[proto::kNetDhcp] = 1;
    expected[proto::kNetReset] = 0xFF;
    QCOMPARE(w.written(), recordHex(expected));
}

void TestFrmNetworkSettings::typedValuesAreWritten() {
    OpenWindow w("", [](proto::NetDatagram& d) {
        // A 16-byte name field: "Old", a zero, then a tail. After "Датчик" (12 bytes) and its zero
        // at byte 12, bytes 13 to 15 keep "s!!" and byte 16 keeps the zero setName put there.
        setName(d, std::string("Old\0tail-bytes!!", 16));
        d[proto::kNetDhcp] = 1;
    });
    QVERIFY(w.showAndRead());
    w.click("rbUserMac");
    // The key filter refuses Z, which leaves the twelve hex digits 0a1b2c3d4e5f. Lower case gives
    // the same byte values as the upper-case MAC expected below.
    w.type("edMac", "0a1bZ2c3d4e5f");
    w.click("rbManualIP");
    w.type("edIP", "10.0.1.200");
    w.type("edMask", "255.255.255.0");
    w.type("edGW", "10.0.1.1");
    w.type("edDNS", "8.8.8.8");
    w.type("edDevName", "Датчик");
    // The reset box starts unchecked with the simulator's defaults, so this click checks it and
    // the write carries 0xFF.
    w.click("cbReset");
    w.save();
    QVERIFY2(w.boxes.boxes().isEmpty(), qPrintable(w.boxTexts()));
    QCOMPARE(w.result(), int(QDialog::Accepted));

    proto::NetDatagram expected = w.sent;
    expected[proto::kNetBuiltinMac] = 0;
    expected[proto::kNetDhcp] = 0;
    proto::setNetMac(expected, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
    proto::setNetAddress(expected, proto::kNetIp, {10, 0, 1, 200});
    proto::setNetAddress(expected, proto::kNetMask, {255, 255, 255, 0});
    proto::setNetAddress(expected, proto::kNetGateway, {10, 0, 1, 1});
    proto::setNetAddress(expected, proto::kNetDns, {8, 8, 8, 8});
    // The name's bytes and its zero; the bytes after it stay as they came.
    const std::string name = "Датчик";
    std::copy(name.begin(), name.end(), expected.begin() + proto::kNetName);
    expected[proto::kNetName + name.size()] = 0;
    expected[proto::kNetReset] = 0xFF;
    QCOMPARE(w.written(), recordHex(expected));
}

void TestFrmNetworkSettings::builtInMacIgnoresTheMacField() {
    OpenWindow w("mac=0A:1B:2C:3D:4E:5F");
    // Taken before the window exists; with no preset, sent is empty, so the expected record comes
    // from the device directly.
    const proto::NetDatagram before = zelk::test::readNetwork(*w.sim);
    QVERIFY(w.showAndRead());
    w.click("rbUserMac");
    // A blank MAC field would fail the MAC check under rbUserMac. Switching back to rbHWMac means
    // the field is not used at all.
    w.type("edMac", "");
    w.click("rbHWMac");
    w.save();
    QVERIFY2(w.boxes.boxes().isEmpty(), qPrintable(w.boxTexts()));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(w.written(), recordHex(before));
    // The device still holds the MAC it started with.
    QCOMPARE(proto::netMac(zelk::test::readNetwork(*w.sim)),
             (proto::Mac{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
}

void TestFrmNetworkSettings::typedAddresses_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("selectAll"); // else the cursor is put at the field's start
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("parsed");
    // The fields hold what the device sent: the address 192.168.1.23 and the others below,
    // so typing at the start overwrites groups that already hold digits.
    QTest::newRow("1.2.3.4 over an address") << "edIP" << false << "1.2.3.4"
                                             << "  1.  2.  3.  4"
                                             << "1.2.3.4";
    QTest::newRow("10.0.0.1 over an address") << "edIP" << false << "10.0.0.1"
                                              << " 10.  0.  0.  1"
                                              << "10.0.0.1";
    QTest::newRow("192.168.77.255 mask") << "edMask" << false << "192.168.77.255"
                                         << "192.168. 77.255"
                                         << "192.168.77.255";
    QTest::newRow("255.255.255.0 mask") << "edMask" << false << "255.255.255.0"
                                        << "255.255.255.  0"
                                        << "255.255.255.0";
    QTest::newRow("leading spaces") << "edGW" << false << "  1.2.3.4"
                                    << "  1.  2.  3.  4"
                                    << "1.2.3.4";
    QTest::newRow("selected first") << "edDNS" << true << "192.168.1.1"
                                    << "192.168.  1.  1"
                                    << "192.168.1.1";
    // Twelve digits fill every group without dots, and the parse drops leading zeros, so 010 is 10
    // and 003 is 3.
    QTest::newRow("digits only") << "edIP" << false << "010020003004"
                                 << "010.020.003.004"
                                 << "10.20.3.4";
    QTest::newRow("two groups over an address") << "edGW" << false << "10.1"
                                                << " 10.  1.  1.  1"
                                                << "10.1.1.1";
    // With everything selected, the first key replaces the old text, so the untyped groups stay
    // blank and read as 0.
    QTest::newRow("two groups, all selected") << "edMask" << true << "10.1"
                                              << " 10.  1.   .   "
                                              << "10.1.0.0";
    // The second dot skips a group and leaves it blank, and that blank group reads as 0.
    QTest::newRow("two dots make an empty group") << "edDNS" << false << "8..8.8"
                                                  << "  8.   .  8.  8"
                                                  << "8.0.8.8";
}

void TestFrmNetworkSettings::typedAddresses() {
    QFETCH(QString, field);
    QFETCH(bool, selectAll);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(QString, parsed);
    OpenWindow w("", [](proto::NetDatagram& d) {
        d[proto::kNetDhcp] = 0;
        proto::setNetAddress(d, proto::kNetIp, {192, 168, 1, 23});
        proto::setNetAddress(d, proto::kNetMask, {255, 255, 255, 0});
        proto::setNetAddress(d, proto::kNetGateway, {192, 168, 1, 1});
        proto::setNetAddress(d, proto::kNetDns, {192, 168, 1, 1});
    });
    QVERIFY(w.showAndRead());
    // Focus can reach a field only in the active window, so the test waits for activation first.
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    auto* edit = w.get<QLineEdit>(qPrintable(field));
    QVERIFY(edit->isEnabled());
    edit->setFocus();
    // Focus changes are delivered through events, so QTRY polls until the field has focus.
    QTRY_VERIFY(edit->hasFocus());
    if (selectAll)
        edit->selectAll();
    else
        edit->setCursorPosition(0);
    // QTest::keyClicks is enough here, since the keys are all ASCII.
    QTest::keyClicks(edit, keys);
    // Leaving the field shows every group like a read one.
    w.get<QLineEdit>("edDevName")->setFocus();
    QTRY_VERIFY(!edit->hasFocus());
    QCOMPARE(edit->displayText(), shown);
    w.save();
    QVERIFY2(w.boxes.boxes().isEmpty(), qPrintable(w.boxTexts()));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    // The row's field chooses which address in the record to inspect; any other name falls to DNS.
    const std::size_t offset = field == "edIP"     ? proto::kNetIp
                               : field == "edMask" ? proto::kNetMask
                               : field == "edGW"   ? proto::kNetGateway
                                                   : proto::kNetDns;
    // Read back from the simulator after Save, so the check covers the parse and the write rather
    // than only the display.
    const proto::IPv4 written = proto::netAddress(zelk::test::readNetwork(*w.sim), offset);
    QCOMPARE(QString::fromStdString(zelk::FormatIPv4(written)), parsed);
}

void TestFrmNetworkSettings::pastedAddresses_data() {
    QTest::addColumn<bool>("fromMenu"); // else Ctrl+V
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("parsed");
    QTest::newRow("Ctrl+V") << false << "10.0.0.1"
                            << " 10.  0.  0.  1"
                            << "10.0.0.1";
    QTest::newRow("menu") << true << "10.0.0.1"
                          << " 10.  0.  0.  1"
                          << "10.0.0.1";
    // The leading space and trailing newline are dropped, and the groups land as if typed.
    QTest::newRow("copied with spaces and a newline") << false << " 172.16.5.254\n"
                                                      << "172. 16.  5.254"
                                                      << "172.16.5.254";
}

void TestFrmNetworkSettings::pastedAddresses() {
    QFETCH(bool, fromMenu);
    QFETCH(QString, clipboard);
    QFETCH(QString, shown);
    QFETCH(QString, parsed);
    OpenWindow w("", [](proto::NetDatagram& d) {
        d[proto::kNetDhcp] = 0;
        proto::setNetAddress(d, proto::kNetIp, {192, 168, 1, 23});
    });
    QVERIFY(w.showAndRead());
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    auto* edit = w.get<QLineEdit>("edIP");
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->setCursorPosition(0);
    // The system clipboard is shared, so each row sets its own text before pasting.
    QGuiApplication::clipboard()->setText(clipboard);
    if (fromMenu) {
        bool pasted = false;
        // The context menu runs its own event loop, so sendEvent below does not return while it is
        // open. This zero-delay timer fires inside that loop, triggers the Paste action and closes
        // the menu, which lets sendEvent return.
        QTimer::singleShot(0, [&] {
            QWidget* menu = QApplication::activePopupWidget();
            for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
                // startsWith is used because the action's text may carry a shortcut after the
                // label. QLineEdit::tr gives the label in the same translation the menu uses.
                if (action->text().startsWith(QLineEdit::tr("&Paste"))) {
                    action->trigger();
                    pasted = true;
                }
            }
            if (menu)
                menu->close();
        });
        // A mouse-style context menu event at 5, 5 in the field, with the matching global
        // position.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(edit, &event);
        // Stays false if no popup was active or no Paste action was found.
        QVERIFY(pasted);
    } else {
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    w.get<QLineEdit>("edDevName")->setFocus();
    QTRY_VERIFY(!edit->hasFocus());
    QCOMPARE(edit->displayText(), shown);
    w.save();
    QVERIFY2(w.boxes.boxes().isEmpty(), qPrintable(w.boxTexts()));
    const proto::IPv4 written = proto::netAddress(zelk::test::readNetwork(*w.sim), proto::kNetIp);
    QCOMPARE(QString::fromStdString(zelk::FormatIPv4(written)), parsed);
}

void TestFrmNetworkSettings::blankAddressFieldsReadAsZero() {
    OpenWindow w;
    QVERIFY(w.showAndRead());
    for (const char* name : {"edIP", "edMask", "edGW", "edDNS"})
        w.type(name, "");
    w.save();
    QVERIFY2(w.boxes.boxes().isEmpty(), qPrintable(w.boxTexts()));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    const proto::NetDatagram now = zelk::test::readNetwork(*w.sim);
    for (std::size_t offset : {proto::kNetIp, proto::kNetMask, proto::kNetGateway, proto::kNetDns})
        QCOMPARE(proto::netAddress(now, offset), (proto::IPv4{0, 0, 0, 0}));
}

void TestFrmNetworkSettings::radioHandlers() {
    OpenWindow w;
    QVERIFY(w.showAndRead());
    // The radio buttons are exclusive, so checking one clears the other. Each enables its own
    // control and disables the other.
    w.click("rbUserMac");
    QVERIFY(!w.get<QRadioButton>("rbHWMac")->isChecked());
    QVERIFY(w.get<QLineEdit>("edMac")->isEnabled());
    QVERIFY(!w.get<QLabel>("lblDeviceMAC")->isEnabled());
    w.click("rbHWMac");
    QVERIFY(!w.get<QLineEdit>("edMac")->isEnabled());
    QVERIFY(w.get<QLabel>("lblDeviceMAC")->isEnabled());
    w.click("rbDHCP");
    QVERIFY(!w.get<QRadioButton>("rbManualIP")->isChecked());
    // With DHCP on, both the panel and the address fields inside it report disabled.
    for (const char* name : {"pnIP", "edIP", "edMask", "edGW", "edDNS"})
        QVERIFY2(!w.get<QWidget>(name)->isEnabled(), name);
    w.click("rbManualIP");
    for (const char* name : {"pnIP", "edIP", "edMask", "edGW", "edDNS"})
        QVERIFY2(w.get<QWidget>(name)->isEnabled(), name);
}

void TestFrmNetworkSettings::macKeyFilter() {
    OpenWindow w;
    QVERIFY(w.showAndRead());
    w.click("rbUserMac");
    // Letters beyond F and other characters are refused; the case stays as typed.
    w.type("edMac", "a-Bz c:G1d");
    QCOMPARE(w.get<QLineEdit>("edMac")->displayText(), QString("aB:c1:d :  :  :  "));
    // Editing keys still work.
    QTest::keyClick(w.get<QLineEdit>("edMac"), Qt::Key_Backspace);
    QCOMPARE(w.get<QLineEdit>("edMac")->displayText(), QString("aB:c1:  :  :  :  "));
}

void TestFrmNetworkSettings::nameLimit_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("error"); // empty: the save goes through
    // The 17th ASCII character is refused as it is typed, so the field keeps 16 bytes and a zero
    // follows in the record.
    QTest::newRow("17th ASCII byte refused") << "abcdefghijklmnopq"
                                             << "abcdefghijklmnop"
                                             << "";
    // Eight two-byte letters make 16 bytes. A ninth would make 18, so it is refused.
    QTest::newRow("9th Cyrillic letter refused") << "ЖЖЖЖЖЖЖЖЖ"
                                                 << "ЖЖЖЖЖЖЖЖ"
                                                 << "";
    // Fifteen ASCII bytes plus a two-byte Ж make 17, which fills the field, so the x after it is
    // refused.
    QTest::newRow("Cyrillic letter at 15 bytes fills all 17") << "abcdefghijklmnoЖx"
                                                              << "abcdefghijklmnoЖ"
                                                              << "";
    // № takes three UTF-8 bytes, 15 + 3 = 18. The field lets it in, but Save refuses the name with
    // the error shown.
    QTest::newRow("three-byte character at 15 bytes") << "abcdefghijklmno№"
                                                      << "abcdefghijklmno№"
                                                      << "Слишком длинное имя устройства";
}

void TestFrmNetworkSettings::nameLimit() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, error);
    // A full field of x's means that any byte the save neither overwrites nor zeroes would show up
    // as a difference in the compare.
    OpenWindow w("", [](proto::NetDatagram& d) { setName(d, "xxxxxxxxxxxxxxxxx"); });
    QVERIFY(w.showAndRead());
    w.type("edDevName", typed);
    QCOMPARE(w.get<QLineEdit>("edDevName")->text(), shown);
    w.save();
    if (!error.isEmpty()) {
        QCOMPARE(w.boxes.boxes().size(), 1);
        QCOMPARE(w.boxes.boxes().at(0).title, QString("Ошибка"));
        QCOMPARE(w.boxes.boxes().at(0).text, error);
        QCOMPARE(w.boxes.boxes().at(0).icon, QMessageBox::Critical);
        // A refused save sends no write and leaves the window open.
        QCOMPARE(w.writes(), std::size_t{0});
        QVERIFY(w.window->isVisible());
        return;
    }
    QVERIFY2(w.boxes.boxes().isEmpty(), qPrintable(w.boxTexts()));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    const QByteArray bytes = shown.toUtf8();
    proto::NetDatagram expected = w.sent;
    std::copy(bytes.begin(), bytes.end(), expected.begin() + proto::kNetName);
    // The zero goes after the name only when it is shorter than 17 bytes. At 17 the field is full
    // and nothing follows, as in the 17-byte round trip.
    if (bytes.size() < 17)
        expected[proto::kNetName + static_cast<std::size_t>(bytes.size())] = 0;
    QCOMPARE(w.written(), recordHex(expected));
}

void TestFrmNetworkSettings::pastedNameTooLongIsRefused() {
    OpenWindow w;
    QVERIFY(w.showAndRead());
    auto* name = w.get<QLineEdit>("edDevName");
    name->setFocus();
    name->selectAll();
    // 15 Cyrillic letters at two bytes each, plus two spaces, make 32 bytes. Pasting does not pass
    // through the key filter, so the field takes the whole text.
    QApplication::clipboard()->setText("Очень длинное имя");
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(name->text(), QString("Очень длинное имя"));
    w.save();
    QCOMPARE(w.boxes.boxes().size(), 1);
    QCOMPARE(w.boxes.boxes().at(0).text, QString("Слишком длинное имя устройства"));
    QCOMPARE(w.writes(), std::size_t{0});
    QVERIFY(w.window->isVisible());
    // Made short enough, it goes.
    w.boxes.clear();
    w.type("edDevName", "Имя");
    w.save();
    QVERIFY2(w.boxes.boxes().isEmpty(), qPrintable(w.boxTexts()));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(proto::netName(zelk::test::readNetwork(*w.sim)), std::string("Имя"));
}

// Save's checks run MAC, IP, mask, gateway, then DNS. Each row lets the earlier checks pass and
// fails the one named in its error, while later fields are often bad as well. Exactly one box,
// naming the earliest failure, shows that order.
void TestFrmNetworkSettings::saveErrors_data() {
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<QString>("mac"); // empty: built-in MAC
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("error");
    const QStringList good{"192.168.1.10", "255.255.255.0", "192.168.1.1", "192.168.1.1"};
    // Each value fails its own check: a last group of 255 for the addresses, a group of 256 for
    // the mask.
    const QStringList allBad{"1.1.1.255", "255.255.256.0", "1.1.1.255", "1.1.1.255"};
    QTest::newRow("blank manual MAC")
        << false << "  :  :  :  :  :  " << allBad << "Неверный MAC адрес";
    // A manual MAC of all zeros is refused even with DHCP on.
    QTest::newRow("all-zero manual MAC")
        << true << "00:00:00:00:00:00" << allBad << "Неверный MAC адрес";
    // setText bypasses the key filter, as a paste does, so a G reaches the check, which refuses
    // it.
    QTest::newRow("pasted letters beyond F")
        << false << "0G:00:00:00:00:01" << good << "Неверный MAC адрес";
    QTest::newRow("address 255") << false << "" << allBad << "Неверный IP адрес";
    // A valid manual MAC with DHCP on: the address checks still run even though the fields are
    // disabled.
    QTest::newRow("address 255 with DHCP")
        << true << "02:00:00:00:00:01" << allBad << "Неверный IP адрес";
    QTest::newRow("address group 999")
        << false << "" << QStringList{"999.1.1.1", "0.0.0.0", "0.0.0.0", "0.0.0.0"}
        << "Неверный IP адрес";
    QTest::newRow("mask 256") << false << ""
                              << QStringList{"192.168.1.10", "255.255.256.0", "1.1.1.255",
                                             "1.1.1.255"}
                              << "Неверная маска сети";
    QTest::newRow("mask 256 with DHCP")
        << true << "" << QStringList{"192.168.1.10", "256.0.0.0", "1.1.1.255", "1.1.1.255"}
        << "Неверная маска сети";
    QTest::newRow("gateway 255 with DHCP")
        << true << ""
        << QStringList{"192.168.1.10", "255.255.255.255", "192.168.1.255", "1.1.1.255"}
        << "Неверный адрес шлюза";
    QTest::newRow("DNS 255") << false << ""
                             << QStringList{"192.168.1.10", "255.255.255.0", "192.168.1.1",
                                            "255.255.255.255"}
                             << "Неверный адрес DNS";
    QTest::newRow("DNS 255 with DHCP")
        << true << "" << QStringList{"192.168.1.10", "255.255.255.0", "192.168.1.1", "8.8.8.255"}
        << "Неверный адрес DNS";
}

void TestFrmNetworkSettings::saveErrors() {
    QFETCH(bool, dhcp);
    QFETCH(QString, mac);
    QFETCH(QStringList, addresses);
    QFETCH(QString, error);
    OpenWindow w;
    QVERIFY(w.showAndRead());
    if (!mac.isEmpty()) {
        w.click("rbUserMac");
        // setText skips the key filter, so values the filter would refuse still reach Save's
        // checks.
        w.get<QLineEdit>("edMac")->setText(mac);
    }
    // Manual addressing is chosen first so the fields hold their text. DHCP, when asked for, is
    // clicked only after they are filled.
    w.click("rbManualIP");
    const char* fields[] = {"edIP", "edMask", "edGW", "edDNS"};
    for (int i = 0; i < 4; ++i)
        w.get<QLineEdit>(fields[i])->setText(addresses.at(i));
    if (dhcp)
        w.click("rbDHCP");
    w.save();
    QCOMPARE(w.boxes.boxes().size(), 1);
    QCOMPARE(w.boxes.boxes().at(0).title, QString("Ошибка"));
    QCOMPARE(w.boxes.boxes().at(0).text, error);
    QCOMPARE(w.boxes.boxes().at(0).icon, QMessageBox::Critical);
    QCOMPARE(w.boxes.boxes().at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(w.window->isVisible());
    QCOMPARE(w.finished->count(), 0);
    QCOMPARE(w.writes(), std::size_t{0});
    // Check failures use a box; the error label stays hidden.
    QVERIFY(w.get<QLabel>("lblErr")->isHidden());
    QVERIFY(!w.record->Failed);
}

void TestFrmNetworkSettings::failedRead_data() {
    QTest::addColumn<QString>("fault");
    // Each switch makes the simulator misbehave in reply to command 7, the read: no reply, replies
    // of 45 or 47 bytes, a reply with another command code, an error reply, or a reply from
    // another address.
    QTest::newRow("silent") << "silent=7";
    QTest::newRow("45 bytes") << "length=7:45";
    QTest::newRow("47 bytes") << "length=7:47";
    QTest::newRow("Command code 8") << "command=7:8";
    QTest::newRow("Error reply") << "error=7:0";
    QTest::newRow("from another address") << "from=7:127.0.0.1";
}

void TestFrmNetworkSettings::failedRead() {
    QFETCH(QString, fault);
    OpenWindow w(fault.toStdString());
    // As the main window opens it: modally.
    const int result = w.window->exec();
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!w.window->isVisible());
    QVERIFY(w.record->Failed);
    QCOMPARE(w.boxes.boxes().size(), 1);
    QCOMPARE(w.boxes.boxes().at(0).title, QString("Ошибка"));
    QCOMPARE(w.boxes.boxes().at(0).text, QString("Ошибка чтения настроек"));
    QCOMPARE(w.boxes.boxes().at(0).icon, QMessageBox::Critical);
    QCOMPARE(w.boxes.boxes().at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The request went once; only the receives are repeated.
    QCOMPARE(zelk::test::received(*w.sim, proto::kCmdReadNetwork), std::size_t{1});
    QCOMPARE(w.writes(), std::size_t{0});
}

void TestFrmNetworkSettings::lateReplyWithinFourReceives() {
    // The reply to the read comes 1700 ms late. The read must still take it and fill the window,
    // with Failed left unset.
    OpenWindow w("delay=7:1700,mac=0A:1B:2C:3D:4E:5F");
    QVERIFY(w.showAndRead());
    QCOMPARE(w.get<QLabel>("lblDeviceMAC")->text(), QString("0A:1B:2C:3D:4E:5F"));
    QVERIFY(!w.record->Failed);
}

void TestFrmNetworkSettings::failedWrite_data() {
    QTest::addColumn<QString>("fault");
    // The same faults applied to command 8, the write.
    QTest::newRow("silent") << "silent=8";
    QTest::newRow("Error replies") << "error=8:5";
    QTest::newRow("5 bytes") << "length=8:5";
    QTest::newRow("Command code 7") << "command=8:7";
}

void TestFrmNetworkSettings::failedWrite() {
    QFETCH(QString, fault);
    OpenWindow w(fault.toStdString());
    QVERIFY(w.showAndRead());
    w.save();
    // A failed write shows the red label instead of a box and leaves the window open, with no
    // result.
    QVERIFY(w.get<QLabel>("lblErr")->isVisible());
    QVERIFY(w.window->isVisible());
    QCOMPARE(w.finished->count(), 0);
    // A failed write does not set Failed, which only a failed read sets.
    QVERIFY(!w.record->Failed);
    QVERIFY2(w.boxes.boxes().isEmpty(), qPrintable(w.boxTexts()));
    QCOMPARE(w.writes(), std::size_t{1});
    // The user may try again, and the label stays until the window closes.
    w.save();
    QCOMPARE(w.writes(), std::size_t{2});
    QVERIFY(w.get<QLabel>("lblErr")->isVisible());
    w.click("Button2");
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QVERIFY(!w.record->Failed);
}

void TestFrmNetworkSettings::writeAcknowledgedWithAnySequence() {
    // The reply to the write carries another sequence number and still counts as an
    // acknowledgement.
    OpenWindow w("sequence=8:7");
    QVERIFY(w.showAndRead());
    w.save();
    QVERIFY2(w.boxes.boxes().isEmpty(), qPrintable(w.boxTexts()));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(w.get<QLabel>("lblErr")->isHidden());
}

void TestFrmNetworkSettings::cancelSendsNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Отмена") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close button") << "close";
}

void TestFrmNetworkSettings::cancelSendsNothing() {
    QFETCH(QString, how);
    OpenWindow w;
    QVERIFY(w.showAndRead());
    w.type("edDevName", "Другое");
    // Escape is sent through the focused field, since QDialog handles it as reject. close() on a
    // dialog also ends in reject, so every route gives Rejected.
    if (how == "button")
        w.click("Button2");
    else if (how == "escape")
        QTest::keyClick(w.get<QLineEdit>("edDevName"), Qt::Key_Escape);
    else
        w.window->close();
    QCOMPARE(w.result(), int(QDialog::Rejected));
    // The edited name is thrown away, and no write is sent on any route.
    QCOMPARE(w.writes(), std::size_t{0});
    QVERIFY(!w.record->Failed);
}

void TestFrmNetworkSettings::execRoundTrip() {
    OpenWindow w("name=Zelk-exec");
    // Fetched before exec, because exec blocks until the dialog ends.
    auto* mac = w.get<QLabel>("lblDeviceMAC");
    // Presses Enter once the read has filled the window: the default button saves.
    QTimer enter;
    // Every 20 ms the timer checks whether the read has filled the MAC label while the dialog is
    // visible under exec.
    enter.setInterval(20);
    connect(&enter, &QTimer::timeout, [&] {
        if (!mac->text().isEmpty() && w.window->isVisible()) {
            // The timer is stopped first, so Enter is pressed once; Return in the name field
            // reaches the default button, Save.
            enter.stop();
            QTest::keyClick(w.get<QLineEdit>("edDevName"), Qt::Key_Return);
        }
    });
    enter.start();
    QCOMPARE(w.window->exec(), int(QDialog::Accepted));
    QCOMPARE(w.writes(), std::size_t{1});
    // The name came back unchanged, so the write echoed what was read.
    QCOMPARE(proto::netName(zelk::test::readNetwork(*w.sim)), std::string("Zelk-exec"));
}

void TestFrmNetworkSettings::nothingIsSentBeforeTheRead() {
    OpenWindow w;
    // The window is never shown, so no read happened. QAbstractButton::click works even on a
    // hidden button, and Save must then send nothing and leave the dialog unfinished.
    w.get<QPushButton>("Button1")->click();
    QCOMPARE(w.writes(), std::size_t{0});
    QCOMPARE(w.finished->count(), 0);
}

// QTEST_MAIN creates the QApplication the widget tests need. The moc include supplies the Q_OBJECT
// code for the class declared in this .cpp.
QTEST_MAIN(TestFrmNetworkSettings)
#include "test_frmnetworksettings.moc"
