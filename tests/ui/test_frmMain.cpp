// The main window without a network: its design, its dialogs, its folders, the property
// values of a selected device and the enablement of the five device actions.
#include "driven_main_window.h"
#include "modal_driver.h"
#include "temp_dir.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <memory>

using zelk::test::DrivenMainWindow;
using zelk::test::makeRecord;
using zelk::test::RecordValues;

// One fresh DrivenMainWindow per test function, made in init() and destroyed in cleanup(), so
// selections, resizes and status texts never carry over from one test to the next; HOME is
// redirected once for the whole run.
class TestFrmMain : public QObject {
    Q_OBJECT
  private slots:
    // Redirects HOME to a temporary folder that home_ keeps alive until the test object goes, so
    // every window of the run creates its work folder there and folders() can compare against it.
    void initTestCase();
    // Builds and shows a new window before each test function and waits until it is exposed, so
    // the geometry checks see a laid-out window at its design size of 703 by 363.
    void init();
    void cleanup();

    // Checks the main window's title, its design size and its icon, and that it can be resized.
    void window();
    void toolBar_data();
    void toolBar();
    void everyButtonShowsItsHint_data();
    void everyButtonShowsItsHint();
    void actions();
    void panelsAndSplitter();
    void propertyGrid();
    void statusBar();
    void longStatusTextUsesTheWholeWidth();
    void fileDialogs();
    void firmwareDialogListsEveryKindFirst_data();
    void firmwareDialogListsEveryKindFirst();
    void folders();
    void existingWorkFolderCausesNoMessage();
    void values_data();
    void values();
    void failedRecordShowsValuesWithActionsDisabled();
    void deselectingBlanksTheValues();

  private:
    // Lists the five device actions in a fixed order: reboot, firmware, files, startup, network
    // settings.
    QList<QAction*> deviceActions() const;
    // Adds one device with the given record values and makes it the current row.
    void addAndSelect(const RecordValues& values, const std::string& text);

    // Owns the temporary home folder; it outlives every window, so no window's work folder is left
    // without its parent.
    std::unique_ptr<zelk::test::TempDir> home_;
    std::unique_ptr<DrivenMainWindow> window_;
};

void TestFrmMain::initTestCase() {
    home_ = std::make_unique<zelk::test::TempDir>();
    qputenv("HOME", QByteArray::fromStdString(home_->path()));
}

void TestFrmMain::init() {
    window_ = std::make_unique<DrivenMainWindow>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

// Destroys the window before the next init() builds another, so two test windows never exist at
// once.
void TestFrmMain::cleanup() {
    window_.reset();
}

// Looks each action up by object name; a missing one becomes a null entry, which makes the list
// comparison in actions() fail. The order here must match the order of the "Actions" group.
QList<QAction*> TestFrmMain::deviceActions() const {
    QList<QAction*> result;
    for (const char* name : {"acReboot", "acFirmware", "acFs", "acStartup", "acNetworkSettings"})
        result.append(window_->findChild<QAction*>(name));
    return result;
}

// Selects the last row rather than row 0, so the device just appended is the one shown even when
// the list already holds others.
void TestFrmMain::addAndSelect(const RecordValues& values, const std::string& text) {
    window_->appendDevice(text, makeRecord(values));
    auto* list = window_->findChild<QListWidget*>("lv_devices");
    list->setCurrentRow(list->count() - 1);
}

void TestFrmMain::window() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("Zelk Tool"));
    QCOMPARE(window_->size(), QSize(703, 363));
    QVERIFY(!window_->windowIcon().isNull());
    // A fixed-size window has equal minimum and maximum sizes; unequal ones mean it can be
    // resized.
    QVERIFY(window_->minimumSize() != window_->maximumSize()); // resizable
}

// The left edges add up: each button is 23 wide and each separator 10. So 1+23=24, 24+10=34,
// 34+23=57, 57+23=80, 80+23=103, 103+23=126, 126+10=136. An empty icon marks a separator row.
void TestFrmMain::toolBar_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("icon");
    QTest::newRow("search") << "ToolButton1" << 1 << 23 << "search";
    QTest::newRow("separator 1") << "ToolButton5" << 24 << 10 << "";
    QTest::newRow("firmware") << "ToolButton2" << 34 << 23 << "firmware";
    QTest::newRow("files") << "ToolButton6" << 57 << 23 << "files";
    QTest::newRow("network") << "ToolButton8" << 80 << 23 << "network";
    QTest::newRow("startup") << "ToolButton3" << 103 << 23 << "startup";
    QTest::newRow("separator 2") << "ToolButton7" << 126 << 10 << "";
    QTest::newRow("reboot") << "ToolButton4" << 136 << 23 << "reboot";
}

// Checks the tool bar's place and icon size in every row, then one item's left edge and width, and
// for a button its icon-only style and picture.
void TestFrmMain::toolBar() {
    QFETCH(QString, name);
    QFETCH(int, left);
    QFETCH(int, width);
    QFETCH(QString, icon);
    auto* bar = window_->findChild<QToolBar*>("ToolBar1");
    QVERIFY(bar);
    QCOMPARE(bar->geometry(), QRect(0, 0, 703, 26));
    QCOMPARE(bar->iconSize(), QSize(16, 16));
    QVERIFY(!bar->isMovable());
    auto* item = bar->findChild<QWidget*>(name);
    QVERIFY2(item, qPrintable(name));
    QCOMPARE(item->x(), left);
    QCOMPARE(item->width(), width);
    // Separators carry no icon, so their row ends after position and width.
    if (icon.isEmpty())
        return;
    auto* button = qobject_cast<QToolButton*>(item);
    QVERIFY(button);
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    const QIcon expected(QStringLiteral(":/icons/%1.png").arg(icon));
    // QIcon has no equality operator, so the rendered 16 by 16 images are compared instead.
    QCOMPARE(button->icon().pixmap(16, 16).toImage(), expected.pixmap(16, 16).toImage());
    // Two missing resources would render two equal null images, so a null picture is ruled out
    // separately.
    QVERIFY(!button->icon().pixmap(16, 16).isNull());
}

// Makes twelve rows: each of the six buttons once without a selected device, where the action
// buttons are disabled, and once with one.
void TestFrmMain::everyButtonShowsItsHint_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("deviceSelected");
    QTest::addColumn<QString>("hint");
    const struct {
        const char* name;
        QString hint;
    } buttons[] = {
        {"ToolButton1", "Поиск устройств в сети"}, {"ToolButton2", "Загрузка прошивки"},
        {"ToolButton6", "Загрузка файлов"},        {"ToolButton8", "Сетевые настройки"},
        {"ToolButton3", "Настройки запуска"},      {"ToolButton4", "Перезагрузка"},
    };
    // The search button shows its hint, the action buttons their captions; a disabled button
    // tells a new user what it would do once a device is chosen.
    for (bool selected : {false, true})
        for (const auto& b : buttons)
            QTest::addRow("%s %s", b.name, selected ? "enabled" : "disabled")
                << QString::fromLatin1(b.name) << selected << b.hint;
}

void TestFrmMain::everyButtonShowsItsHint() {
    QFETCH(QString, name);
    QFETCH(bool, deviceSelected);
    QFETCH(QString, hint);
    // Selecting a device enables the action buttons; the search button is enabled either way, as
    // the next check expects.
    if (deviceSelected)
        addAndSelect(RecordValues{}, "02:5A:01:02:03:04");
    auto* button = window_->findChild<QToolBar*>("ToolBar1")->findChild<QToolButton*>(name);
    QVERIFY(button);
    QCOMPARE(button->isEnabled(), deviceSelected || name == "ToolButton1");
    // Hides any tooltip left by the previous row and waits until it is gone, so the visibility
    // check below can only be met by this button's own tip.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    // A synthetic ToolTip help event at (5,5) inside the button shows the tooltip without moving
    // the mouse; it is sent to disabled buttons too.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &help);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), hint);
    QToolTip::hideText();
}

void TestFrmMain::actions() {
    auto* group = window_->findChild<QActionGroup*>("Actions");
    QVERIFY(group);
    // The group holds exactly the five device actions, in the order of deviceActions().
    QCOMPARE(group->actions(), deviceActions());
    struct Expected {
        const char* name;
        QString caption;
        QString hint;
        QString icon;
    };
    const Expected expected[] = {
        {"acReboot", "Перезагрузка", "Перезагрузить устройство", "reboot"},
        {"acFirmware", "Загрузка прошивки", "Загрузка прошивки", "firmware"},
        {"acFs", "Загрузка файлов", "Загрузка файлов", "files"},
        {"acStartup", "Настройки запуска", "Настройки запуска", "startup"},
        {"acNetworkSettings", "Сетевые настройки", "Сетевые настройки", "network"},
    };
    for (const Expected& e : expected) {
        auto* action = window_->findChild<QAction*>(e.name);
        QVERIFY2(action, e.name);
        QCOMPARE(action->text(), e.caption);
        QCOMPARE(action->toolTip(), e.hint);
        // Nothing is selected at start: every device action is disabled.
        QVERIFY2(!action->isEnabled(), e.name);
        const QIcon icon(QStringLiteral(":/icons/%1.png").arg(e.icon));
        QCOMPARE(action->icon().pixmap(16, 16).toImage(), icon.pixmap(16, 16).toImage());
    }
    // The seven pictures of the tool bar's list, the unused one included, and the
    // application icon.
    for (const char* icon :
         {"search", "reboot", "read", "firmware", "files", "startup", "network", "application"})
        QVERIFY2(!QIcon(QStringLiteral(":/icons/%1.png").arg(icon)).pixmap(16, 16).isNull(), icon);
}

void TestFrmMain::panelsAndSplitter() {
    auto* panel1 = window_->findChild<QWidget*>("Panel1");
    auto* panel2 = window_->findChild<QWidget*>("Panel2");
    auto* splitter = window_->findChild<QSplitter*>("Splitter1");
    auto* list = window_->findChild<QListWidget*>("lv_devices");
    QVERIFY(panel1 && panel2 && splitter && list);
    QCOMPARE(splitter->handleWidth(), 5);
    // The left panel starts at the window's left edge, 202 wide. Add the 5-pixel handle and the
    // right panel starts at 207 and runs to the right edge at 703.
    QCOMPARE(panel1->geometry(), QRect(0, 0, 202, panel1->height()));
    QCOMPARE(panel2->x(), 207);
    QCOMPARE(panel2->width(), 703 - 207);
    QCOMPARE(list->geometry(), panel1->rect());
    QCOMPARE(list->frameShape(), QFrame::NoFrame);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    // The splitter sits under the 26-pixel tool bar and ends above the 20-pixel status bar: 363 -
    // 26 - 20 = 317 high.
    QCOMPARE(splitter->mapTo(window_.get(), QPoint(0, 0)).y(), 26);
    QCOMPARE(splitter->height(), 363 - 26 - 20);

    // The left panel keeps its width when the window grows; the user can drag the splitter.
    window_->resize(903, 463);
    // The layout follows a resize through queued events, hence the retrying comparison. All 200
    // extra pixels go to the right panel, and the left one stays at 202.
    QTRY_COMPARE(panel2->width(), 903 - 207);
    QCOMPARE(panel1->width(), 202);
    // setSizes stands in for the user dragging the handle.
    splitter->setSizes({300, 598});
    QCOMPARE(panel1->width(), 300);
}

// The property grid has five read-only key/value rows, no headers, no editing, a fixed key column
// and a value column that takes up the rest.
void TestFrmMain::propertyGrid() {
    auto* grid = window_->findChild<QTableWidget*>("vl_props");
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 5);
    QCOMPARE(grid->columnCount(), 2);
    QVERIFY(!grid->horizontalHeader()->isVisible());
    QVERIFY(!grid->verticalHeader()->isVisible());
    QVERIFY(grid->showGrid());
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    // These are the row order used by values(): MAC, IP, version, flash size, file system usage.
    const QStringList keys = {"MAC", "IP", "Версия libZelk+", "Размер FLASH",
                              "Используется файловой системой"};
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(grid->item(row, 0)->text(), keys[row]);
        // With nothing selected, every value cell starts out empty.
        QCOMPARE(grid->item(row, 1)->text(), QString());
        for (int column = 0; column < 2; ++column)
            QVERIFY(!(grid->item(row, column)->flags() & Qt::ItemIsEditable));
    }
    QCOMPARE(grid->columnWidth(0), 250);
    // The value column fills whatever the viewport leaves after the 250-pixel key column, so no
    // horizontal scroll bar appears.
    QCOMPARE(grid->columnWidth(1), grid->viewport()->width() - 250);
    QVERIFY(grid->columnWidth(1) >= 240);
    QVERIFY(!grid->horizontalScrollBar()->isVisible());
    const int before = grid->columnWidth(1);
    // Widening the window by 100 pixels adds all 100 to the value column; the key column stays at
    // 250.
    window_->resize(803, 363);
    QTRY_COMPARE(grid->columnWidth(1), before + 100);
    QCOMPARE(grid->columnWidth(0), 250);
}

void TestFrmMain::statusBar() {
    auto* status = window_->findChild<QStatusBar*>("Status");
    QVERIFY(status);
    QCOMPARE(status->height(), 20);
    // The status bar's bottom edge is the window's bottom edge at 363.
    QCOMPARE(status->y() + status->height(), 363);
    auto* panel0 = status->findChild<QLabel*>("StatusPanel0");
    QVERIFY(panel0);
    // The status line is the bar's one panel and spans it, up to the size grip.
    QCOMPARE(status->findChildren<QLabel*>().size(), 1);
    // The label starts within 10 pixels of the bar's left edge and is wider than 703 - 40 = 663;
    // the message shows its actual width if the check fails.
    QVERIFY2(panel0->x() < 10 && panel0->width() > 703 - 40,
             qPrintable(QString::number(panel0->width())));
    // showStatus sets the label's text and tooltip together, and statusText() gives back the same
    // text.
    window_->showStatus("Выполнено");
    QCOMPARE(panel0->text(), QStringLiteral("Выполнено"));
    QCOMPARE(window_->statusText(), QStringLiteral("Выполнено"));
    QCOMPARE(panel0->toolTip(), QStringLiteral("Выполнено"));
}

void TestFrmMain::longStatusTextUsesTheWholeWidth() {
    auto* panel0 = window_->findChild<QLabel*>("StatusPanel0");
    const int widthBefore = panel0->width();
    // Taken before the long text is shown, so the test can prove that the text leaves the window's
    // minimum size hint unchanged.
    const QSize minimumBefore = window_->minimumSizeHint();
    const QString text =
        QStringLiteral("Не удалось прочитать файл /home/user/site/assets/images/gallery/"
                       "summer-2026/very-long-picture-name-number-0042.jpg: Отказано в доступе");
    window_->showStatus(text.toStdString());
    // Guards the test itself: the text must really be wider than 500 pixels, or the width checks
    // below would prove nothing.
    QVERIFY2(panel0->fontMetrics().horizontalAdvance(text) > 500, "the text must be long");
    // The text is cut only at the window's edge; it neither widens the window nor keeps it
    // from shrinking, and the whole text stays in the tooltip.
    QCOMPARE(panel0->width(), widthBefore);
    QVERIFY(panel0->width() > 600);
    QCOMPARE(window_->size(), QSize(703, 363));
    QCOMPARE(window_->minimumSizeHint(), minimumBefore);
    QCOMPARE(panel0->toolTip(), text);
    QCOMPARE(window_->statusText(), text);
    // The label follows the window and not its text: widening by 500 (703 to 1203) adds 500, and
    // narrowing by 200 from the design width (703 to 503) takes away 200.
    window_->resize(1203, 363);
    QTRY_COMPARE(panel0->width(), widthBefore + 500);
    window_->resize(503, 363);
    QTRY_COMPARE(panel0->width(), widthBefore - 200);
}

// Checks the set-up of both file dialogs the window makes: titles, filters, modes and view.
void TestFrmMain::fileDialogs() {
    QFileDialog* firmware = window_->firmwareOpenDialog();
    QCOMPARE(firmware->objectName(), QStringLiteral("FirmwareOpenDialog"));
    QCOMPARE(firmware->windowTitle(), QStringLiteral("Файл прошивки"));
    // All three kinds first, then each kind alone.
    QCOMPARE(firmware->nameFilters(),
             QStringList({"Файлы прошивки (*.hex *.bin *.elf)", "Intel HEX файлы (*.hex)",
                          "Bin файлы (*.bin)", "Elf-файлы (*.elf)"}));
    // The entries show their texts alone; the first is preselected.
    QVERIFY(firmware->testOption(QFileDialog::HideNameFilterDetails));
    // The expected text leaves out the pattern part that the entries in nameFilters() carry.
    QCOMPARE(firmware->selectedNameFilter(), QStringLiteral("Файлы прошивки"));
    QCOMPARE(firmware->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(firmware->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(firmware->viewMode(), QFileDialog::Detail);

    // Folder picker: only directories are shown, in the detail view.
    QFileDialog* folder = window_->openFSDialog();
    QCOMPARE(folder->objectName(), QStringLiteral("OpenFSDialog"));
    QCOMPARE(folder->windowTitle(), QStringLiteral("Файловая система /"));
    QCOMPARE(folder->fileMode(), QFileDialog::Directory);
    QVERIFY(folder->testOption(QFileDialog::ShowDirsOnly));
    QCOMPARE(folder->viewMode(), QFileDialog::Detail);
}

// The filter column indexes nameFilters() in the order checked in fileDialogs(). "notes.txt" and a
// file plainly named "hex", with no extension, belong in no row.
void TestFrmMain::firmwareDialogListsEveryKindFirst_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("listed");
    // Extensions match in either case, as the upload itself matches them.
    QTest::newRow("every kind") << 0
                                << QStringList{"FW.HEX", "a.hex", "b.bin", "c.elf", "prog.ELF"};
    QTest::newRow("Intel HEX") << 1 << QStringList{"FW.HEX", "a.hex"};
    QTest::newRow("bin") << 2 << QStringList{"b.bin"};
    QTest::newRow("ELF") << 3 << QStringList{"c.elf", "prog.ELF"};
}

void TestFrmMain::firmwareDialogListsEveryKindFirst() {
    QFETCH(int, filter);
    QFETCH(QStringList, listed);
    // One folder for every row: a folder removed under a dialog's asynchronous listing can
    // leave the next dialog showing the file system's root.
    static zelk::test::TempDir files;
    for (const char* name : {"a.hex", "FW.HEX", "b.bin", "c.elf", "prog.ELF", "notes.txt", "hex"}) {
        QFile file(QString::fromStdString(files.file(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFileDialog* dialog = window_->firmwareOpenDialog();
    // Uses the widget-based dialog, so that findChild below can reach its list view.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDirectory(QString::fromStdString(files.path()));
    // Picks the filter by its index into the dialog's own list, so the test does not depend on the
    // filter texts.
    dialog->selectNameFilter(dialog->nameFilters().at(filter));
    auto* view = dialog->findChild<QAbstractItemView*>("treeView");
    QVERIFY(view);
    // Reads the names under the view's root and sorts them, so the order of listing does not
    // matter. Sorting puts upper case first: "FW.HEX" comes before "a.hex" because 'F' sorts
    // before 'a'.
    const auto shown = [&] {
        QStringList names;
        QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
            names << model->index(row, 0, view->rootIndex()).data().toString();
        names.sort();
        return names;
    };
    // The dialog lists a folder on a thread of its own; a slow (sanitizer) build takes longer.
    QTRY_COMPARE_WITH_TIMEOUT(shown(), listed, 30000);
}

// Checks the two folders the window reports. The application folder is the executable's folder
// with a trailing separator, in native form. The work folder is ".Zelk" under home, and it must
// exist.
void TestFrmMain::folders() {
    const QString application = QString::fromStdString(window_->applicationFolder());
    QCOMPARE(application, QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/"));
    const QString work = QString::fromStdString(window_->workFolder());
#ifdef _WIN32
    // There the profile folder comes from the user's account, whatever the environment says.
    const QString home = QDir::homePath();
#else
    // The folder that initTestCase() set as HOME.
    const QString home = QString::fromStdString(home_->path());
#endif
    QCOMPARE(work, QDir::toNativeSeparators(home + "/.Zelk"));
    QVERIFY(QFileInfo(work).isDir());
}

void TestFrmMain::existingWorkFolderCausesNoMessage() {
    // The window of init() has made it already; a second start meets it.
    zelk::test::ModalDriver driver;
    DrivenMainWindow second;
    second.show();
    // Gives any message box raised while starting up time to appear, so that the driver would see
    // it.
    QTest::qWait(50);
    QCOMPARE(driver.seen().size(), 0);
    QVERIFY(QFileInfo(QString::fromStdString(second.workFolder())).isDir());
}

// The version is an integer in hundredths: 105 becomes "1.05", 7 becomes "0.07" and 65535 becomes
// "655.35". A version of 0 shows "---". Sizes appear as plain decimals, up to 4294967295, the
// largest quint32.
void TestFrmMain::values_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<quint32>("flash");
    QTest::addColumn<quint32>("usage");
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QString>("flashText");
    QTest::addColumn<QString>("usageText");
    QTest::newRow("no version") << 0 << 1048576u << 24576u << "---"
                                << "1048576"
                                << "24576";
    QTest::newRow("1.05") << 105 << 0u << 0u << "1.05"
                          << "0"
                          << "0";
    QTest::newRow("12.34") << 1234 << 4194304u << 1u << "12.34"
                           << "4194304"
                           << "1";
    QTest::newRow("655.35") << 65535 << 1u << 2u << "655.35"
                            << "1"
                            << "2";
    QTest::newRow("1.00") << 100 << 3u << 4u << "1.00"
                          << "3"
                          << "4";
    QTest::newRow("0.07") << 7 << 5u << 6u << "0.07"
                          << "5"
                          << "6";
    QTest::newRow("largest sizes") << 1 << 4294967295u << 4294967295u << "0.01"
                                   << "4294967295"
                                   << "4294967295";
}

void TestFrmMain::values() {
    QFETCH(int, version);
    QFETCH(quint32, flash);
    QFETCH(quint32, usage);
    QFETCH(QString, versionText);
    QFETCH(QString, flashText);
    QFETCH(QString, usageText);
    RecordValues v;
    // Every version in the data fits into 16 bits, the largest being 65535, so the cast keeps the
    // value.
    v.version = static_cast<std::uint16_t>(version);
    v.flash = flash;
    v.usage = usage;
    v.ip = "192.168.1.37";
    addAndSelect(v, "02:5A:01:02:03:04");
    auto* grid = window_->findChild<QTableWidget*>("vl_props");
    QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("02:5A:01:02:03:04"));
    QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("192.168.1.37"));
    QCOMPARE(grid->item(2, 1)->text(), versionText);
    QCOMPARE(grid->item(3, 1)->text(), flashText);
    QCOMPARE(grid->item(4, 1)->text(), usageText);
    // A selected, working record gives a selected device and enables all five actions.
    QVERIFY(window_->selectedDevice());
    for (QAction* action : deviceActions())
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
}

void TestFrmMain::failedRecordShowsValuesWithActionsDisabled() {
    RecordValues good;
    RecordValues failed;
    failed.failed = true;
    failed.ip = "192.168.1.40";
    failed.version = 201;
    window_->appendDevice("02:5A:01:02:03:04", makeRecord(good));
    window_->appendDevice("02:5A:01:02:03:05", makeRecord(failed));
    auto* list = window_->findChild<QListWidget*>("lv_devices");
    auto* grid = window_->findChild<QTableWidget*>("vl_props");
    // A failed record still fills in its values: the MAC, the IP and the version 201 shown as
    // "2.01". All five actions stay disabled.
    list->setCurrentRow(1);
    QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("02:5A:01:02:03:05"));
    QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("192.168.1.40"));
    QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("2.01"));
    for (QAction* action : deviceActions())
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
    // The toolbar buttons follow their actions.
    auto* reboot = window_->findChild<QToolButton*>("ToolButton4");
    // ToolButton4 is the reboot button, so its state follows acReboot.
    QVERIFY(!reboot->isEnabled());

    // Switching to the working record enables the actions again, which proves they follow the
    // selection.
    list->setCurrentRow(0);
    for (QAction* action : deviceActions())
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
    // A record that fails while selected disables the actions at the next rule run.
    window_->selectedDevice()->Failed = true;
    window_->acRebootUpdate();
    for (QAction* action : deviceActions())
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
}

void TestFrmMain::deselectingBlanksTheValues() {
    addAndSelect(RecordValues{}, "02:5A:01:02:03:04");
    auto* list = window_->findChild<QListWidget*>("lv_devices");
    auto* grid = window_->findChild<QTableWidget*>("vl_props");
    QVERIFY(!grid->item(0, 1)->text().isEmpty());
    // Clears the selection, which empties all five value cells, leaves no selected device and
    // disables every action.
    list->clearSelection();
    for (int row = 0; row < 5; ++row)
        QCOMPARE(grid->item(row, 1)->text(), QString());
    QVERIFY(!window_->selectedDevice());
    for (QAction* action : deviceActions())
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
}

// Creates the application object that the widgets need, and runs every private slot in order of
// declaration.
QTEST_MAIN(TestFrmMain)
#include "test_frmMain.moc"
