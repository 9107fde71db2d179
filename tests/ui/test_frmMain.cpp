// The main window without a network: its design, its dialogs, its folders, the property
// values of a selected device and the enablement of the five device actions.
#include "driven_main_window.h"
#include "modal_driver.h"
#include "temp_dir.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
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

class TestFrmMain : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void window();
    void toolBar_data();
    void toolBar();
    void onlyTheSearchButtonShowsItsHint();
    void actions();
    void panelsAndSplitter();
    void propertyGrid();
    void statusBar();
    void fileDialogs();
    void folders();
    void existingWorkFolderCausesNoMessage();
    void values_data();
    void values();
    void failedRecordShowsValuesWithActionsDisabled();
    void deselectingBlanksTheValues();

  private:
    QList<QAction*> deviceActions() const;
    void addAndSelect(const RecordValues& values, const std::string& text);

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

void TestFrmMain::cleanup() {
    window_.reset();
}

QList<QAction*> TestFrmMain::deviceActions() const {
    QList<QAction*> result;
    for (const char* name : {"acReboot", "acFirmware", "acFs", "acStartup", "acNetworkSettings"})
        result.append(window_->findChild<QAction*>(name));
    return result;
}

void TestFrmMain::addAndSelect(const RecordValues& values, const std::string& text) {
    window_->AppendDevice(text, makeRecord(values));
    auto* list = window_->findChild<QListWidget*>("lv_devices");
    list->setCurrentRow(list->count() - 1);
}

void TestFrmMain::window() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("Zelk Tool"));
    QCOMPARE(window_->size(), QSize(703, 363));
    QVERIFY(!window_->windowIcon().isNull());
    QVERIFY(window_->minimumSize() != window_->maximumSize()); // resizable
}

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
    if (icon.isEmpty())
        return;
    auto* button = qobject_cast<QToolButton*>(item);
    QVERIFY(button);
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    const QIcon expected(QStringLiteral(":/icons/%1.png").arg(icon));
    QCOMPARE(button->icon().pixmap(16, 16).toImage(), expected.pixmap(16, 16).toImage());
    QVERIFY(!button->icon().pixmap(16, 16).isNull());
}

void TestFrmMain::onlyTheSearchButtonShowsItsHint() {
    auto* bar = window_->findChild<QToolBar*>("ToolBar1");
    auto* search = bar->findChild<QToolButton*>("ToolButton1");
    QCOMPARE(search->toolTip(), QStringLiteral("Поиск устройств в сети"));
    for (const char* name : {"ToolButton2", "ToolButton6", "ToolButton4", "ToolButton1"}) {
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        auto* button = bar->findChild<QToolButton*>(name);
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(button, &help);
        QCOMPARE(QToolTip::isVisible(), QByteArray(name) == "ToolButton1");
        QToolTip::hideText();
    }
}

void TestFrmMain::actions() {
    auto* group = window_->findChild<QActionGroup*>("Actions");
    QVERIFY(group);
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
    QCOMPARE(panel1->geometry(), QRect(0, 0, 202, panel1->height()));
    QCOMPARE(panel2->x(), 207);
    QCOMPARE(panel2->width(), 703 - 207);
    QCOMPARE(list->geometry(), panel1->rect());
    QCOMPARE(list->frameShape(), QFrame::NoFrame);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(splitter->mapTo(window_.get(), QPoint(0, 0)).y(), 26);
    QCOMPARE(splitter->height(), 363 - 26 - 20);

    // The left panel keeps its width when the window grows; the user can drag the splitter.
    window_->resize(903, 463);
    QTRY_COMPARE(panel2->width(), 903 - 207);
    QCOMPARE(panel1->width(), 202);
    splitter->setSizes({300, 598});
    QCOMPARE(panel1->width(), 300);
}

void TestFrmMain::propertyGrid() {
    auto* grid = window_->findChild<QTableWidget*>("vl_props");
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 5);
    QCOMPARE(grid->columnCount(), 2);
    QVERIFY(!grid->horizontalHeader()->isVisible());
    QVERIFY(!grid->verticalHeader()->isVisible());
    QVERIFY(grid->showGrid());
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    const QStringList keys = {"MAC", "IP", "Версия libZelk+", "Размер FLASH",
                              "Используется файловой системой"};
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(grid->item(row, 0)->text(), keys[row]);
        QCOMPARE(grid->item(row, 1)->text(), QString());
        for (int column = 0; column < 2; ++column)
            QVERIFY(!(grid->item(row, column)->flags() & Qt::ItemIsEditable));
    }
    QCOMPARE(grid->columnWidth(0), 250);
    QCOMPARE(grid->columnWidth(1), grid->viewport()->width() - 250);
    QVERIFY(grid->columnWidth(1) >= 240);
    QVERIFY(!grid->horizontalScrollBar()->isVisible());
    const int before = grid->columnWidth(1);
    window_->resize(803, 363);
    QTRY_COMPARE(grid->columnWidth(1), before + 100);
    QCOMPARE(grid->columnWidth(0), 250);
}

void TestFrmMain::statusBar() {
    auto* status = window_->findChild<QStatusBar*>("Status");
    QVERIFY(status);
    QCOMPARE(status->height(), 20);
    QCOMPARE(status->y() + status->height(), 363);
    auto* panel0 = status->findChild<QLabel*>("StatusPanel0");
    auto* panel1 = status->findChild<QLabel*>("StatusPanel1");
    QVERIFY(panel0 && panel1);
    QCOMPARE(panel0->width(), 400);
    QVERIFY(panel1->x() > panel0->x() + 400 - 1);
    window_->ShowStatus("Выполнено");
    QCOMPARE(panel0->text(), QStringLiteral("Выполнено"));
    QCOMPARE(window_->statusText(), QStringLiteral("Выполнено"));
    QCOMPARE(panel1->text(), QString());
}

void TestFrmMain::fileDialogs() {
    QFileDialog* firmware = window_->firmwareOpenDialog();
    QCOMPARE(firmware->objectName(), QStringLiteral("FirmwareOpenDialog"));
    QCOMPARE(firmware->windowTitle(), QStringLiteral("Файл прошивки"));
    QCOMPARE(firmware->nameFilters(),
             QStringList({"Intel HEX файлы (*.hex)", "Bin файлы (*.bin)", "Elf-файлы (*.elf)"}));
    // The entries show their texts alone; the first is preselected.
    QVERIFY(firmware->testOption(QFileDialog::HideNameFilterDetails));
    QCOMPARE(firmware->selectedNameFilter(), QStringLiteral("Intel HEX файлы"));
    QCOMPARE(firmware->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(firmware->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(firmware->viewMode(), QFileDialog::Detail);

    QFileDialog* folder = window_->openFSDialog();
    QCOMPARE(folder->objectName(), QStringLiteral("OpenFSDialog"));
    QCOMPARE(folder->windowTitle(), QStringLiteral("Файловая система /"));
    QCOMPARE(folder->fileMode(), QFileDialog::Directory);
    QVERIFY(folder->testOption(QFileDialog::ShowDirsOnly));
    QCOMPARE(folder->viewMode(), QFileDialog::Detail);
}

void TestFrmMain::folders() {
    const QString application = QString::fromStdString(window_->applicationFolder());
    QCOMPARE(application, QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/"));
    const QString work = QString::fromStdString(window_->workFolder());
    QCOMPARE(work, QDir::toNativeSeparators(QString::fromStdString(home_->path()) + "/.Zelk"));
    QVERIFY(QFileInfo(work).isDir());
}

void TestFrmMain::existingWorkFolderCausesNoMessage() {
    // The window of init() has made it already; a second start meets it.
    zelk::test::ModalDriver driver;
    DrivenMainWindow second;
    second.show();
    QTest::qWait(50);
    QCOMPARE(driver.seen().size(), 0);
    QVERIFY(QFileInfo(QString::fromStdString(second.workFolder())).isDir());
}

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
    window_->AppendDevice("02:5A:01:02:03:04", makeRecord(good));
    window_->AppendDevice("02:5A:01:02:03:05", makeRecord(failed));
    auto* list = window_->findChild<QListWidget*>("lv_devices");
    auto* grid = window_->findChild<QTableWidget*>("vl_props");
    list->setCurrentRow(1);
    QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("02:5A:01:02:03:05"));
    QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("192.168.1.40"));
    QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("2.01"));
    for (QAction* action : deviceActions())
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
    // The toolbar buttons follow their actions.
    auto* reboot = window_->findChild<QToolButton*>("ToolButton4");
    QVERIFY(!reboot->isEnabled());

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
    list->clearSelection();
    for (int row = 0; row < 5; ++row)
        QCOMPARE(grid->item(row, 1)->text(), QString());
    QVERIFY(!window_->selectedDevice());
    for (QAction* action : deviceActions())
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
}

QTEST_MAIN(TestFrmMain)
#include "test_frmMain.moc"
