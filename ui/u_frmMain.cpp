/*
 * Runs the main window: a device list filled by a discovery search, a property grid for the
 * selected device, and actions that reboot the device, upload firmware or a file-system image, and
 * edit its startup and network settings. Records holds one TZelkWebInfo per list row in the same
 * order, and SelectedDevice points into it. Each action asks usableDevice, which refuses a device
 * marked Failed. Each action also runs inside guarded, which turns an exception into an error box,
 * and then calls acRebootUpdate so the actions' enabled state follows the selection and the Failed
 * flag. Long work runs on a worker thread handed to a progress window.
 */
#include "u_frmMain.h"

#include "TFSUploadThread.h"
#include "TReadThread.h"
#include "exchange.h"
#include "firmware_files.h"
#include "firmware_preparation.h"
#include "fs_entry_header.h"
#include "fs_options.h"
#include "protocol.h"
#include "u_ZelkInfo.h"
#include "u_frmFsOptions.h"
#include "u_frmFuses.h"
#include "u_frmProgress.h"
#include "u_frmnetworksettings.h"
#include "user_text.h"

#include "ui_u_frmMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>

// The compiled-in icons live in this static library; they must be registered by name,
// outside any namespace.
static void registerResources() {
    Q_INIT_RESOURCE(resources);
}

namespace {

// Rows of the property grid.
enum PropertyRow { RowMac, RowIp, RowVersion, RowFlash, RowFsUsage, RowCount };

// Pixel sizes of the window's parts; kPanel1Width is the left pane's starting width.
constexpr int kKeyColumnWidth = 250;
constexpr int kToolBarHeight = 26;
constexpr int kToolButtonWidth = 23;
constexpr int kToolButtonHeight = 22;
constexpr int kStatusBarHeight = 20;
constexpr int kPanel1Width = 202;

// The tool bar's items from left to right, separators included, with their design names.
constexpr const char* kToolBarItemNames[] = {"ToolButton1", "ToolButton5", "ToolButton2",
                                             "ToolButton6", "ToolButton8", "ToolButton3",
                                             "ToolButton7", "ToolButton4"};

// "---" for no version, otherwise major.minor with two minor digits: 105 gives "1.05".
QString versionText(std::uint16_t version) {
    if (version == 0)
        return QStringLiteral("---");
    // The field width 2 with '0' fill pads only the minor part: 7 gives "0.07" and 1230 gives
    // "12.30".
    return QStringLiteral("%1.%2").arg(version / 100).arg(version % 100, 2, 10, QLatin1Char('0'));
}

// Holds back a widget's repaints for one bulk update, on every path.
class BulkUpdate {
  public:
    // The destructor turns updates back on even when the block is left by an exception, as can
    // happen inside guarded.
    explicit BulkUpdate(QWidget& widget) : widget_(widget) { widget_.setUpdatesEnabled(false); }
    ~BulkUpdate() { widget_.setUpdatesEnabled(true); }
    BulkUpdate(const BulkUpdate&) = delete;
    BulkUpdate& operator=(const BulkUpdate&) = delete;

  private:
    QWidget& widget_;
};

// Paths go to the layers below as UTF-8, in the system's own form: Qt hands out "/" on
// Windows too, where the work folder and the paths in messages would otherwise mix both.
std::string utf8Path(const QString& path) {
    // toStdString encodes as UTF-8.
    return QDir::toNativeSeparators(path).toStdString();
}

} // namespace

// Reports exceptions instead of letting them propagate. A std::exception shows its what() text,
// and anything else shows a fixed unknown-error text. The error box can end the program.
template <class Command> void TfrmMain::guarded(Command&& command) {
    try {
        command();
    } catch (const std::exception& error) {
        showError(QString::fromStdString(error.what()));
    } catch (...) {
        showError(userText(zelk::TextId::UnknownError));
    }
}

// The progress window lives only for this call, so a worker made by makeWorker must not use it
// after RunThread returns.
template <class MakeWorker> void TfrmMain::runUnderProgress(MakeWorker&& makeWorker) {
    TfrmProgress progress(this);
    QThread* worker = makeWorker(progress);
    progress.RunThread(worker);
}

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>()) {
    registerResources();
    ui->setupUi(this);
    // Each row's key cell loses its editable flag, and a read-only value cell is created for
    // column 1. The form must already provide a column-0 item for every row.
    for (int row = 0; row < RowCount; ++row) {
        ui->vl_props->item(row, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* value = new QTableWidgetItem;
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ui->vl_props->setItem(row, 1, value);
    }
    ui->vl_props->setColumnWidth(0, kKeyColumnWidth);
    // The value column takes the rest of the width; a hidden header does not stretch it.
    ui->vl_props->viewport()->installEventFilter(this);
    ui->Splitter1->setStretchFactor(0, 0);
    ui->Splitter1->setStretchFactor(1, 1);
    // The left pane keeps its width when the window is resized, and the right pane takes the rest.
    // For example, an 800-pixel window with a 5-pixel handle gives the right pane 593.
    ui->Splitter1->setSizes({kPanel1Width, width() - kPanel1Width - ui->Splitter1->handleWidth()});
    setUpToolBar();
    setUpStatusBar();
    setUpDialogs();

    connect(ui->acSearch, &QAction::triggered, this, &TfrmMain::ToolButton1Click);
    connect(ui->lv_devices, &QListWidget::itemSelectionChanged, this,
            &TfrmMain::lv_devicesSelectionChange);
    connect(ui->acReboot, &QAction::triggered, this, &TfrmMain::acRebootExecute);
    connect(ui->acFirmware, &QAction::triggered, this, &TfrmMain::acFirmwareExecute);
    connect(ui->acFs, &QAction::triggered, this, &TfrmMain::acFsExecute);
    connect(ui->acStartup, &QAction::triggered, this, &TfrmMain::acStartupExecute);
    connect(ui->acNetworkSettings, &QAction::triggered, this, &TfrmMain::acNetworkSettingsExecute);

    // Nothing is selected yet, so acRebootUpdate starts with every action disabled.
    FormCreate();
    acRebootUpdate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::setUpToolBar() {
    QToolBar& bar = *ui->ToolBar1;
    bar.setFixedHeight(kToolBarHeight);
    // Buttons 23 x 22 side by side from left 1, separators 10 wide.
    bar.setStyleSheet(QStringLiteral("QToolBar { border: none; padding: 0px 0px 0px 1px; "
                                     "spacing: 0px; }"
                                     "QToolBar::separator { width: 10px; }"));
    const QList<QAction*> items = bar.actions();
    // The loop stops at the shorter of the action list and the name list. Names are given by
    // position, so the form's item order must match kToolBarItemNames.
    for (int i = 0; i < items.size() && i < int(std::size(kToolBarItemNames)); ++i) {
        QWidget* widget = bar.widgetForAction(items[i]);
        widget->setObjectName(QString::fromLatin1(kToolBarItemNames[i]));
        if (!items[i]->isSeparator())
            widget->setFixedSize(kToolButtonWidth, kToolButtonHeight);
        // The action buttons show their caption as the tooltip (the search button its hint).
        if (items[i] != ui->acSearch && !items[i]->isSeparator())
            widget->installEventFilter(this);
    }
}

void TfrmMain::setUpStatusBar() {
    ui->Status->setFixedHeight(kStatusBarHeight);
    StatusPanel0 = new QLabel(ui->Status);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    // The status line takes the bar's whole width, so that a long text (a path and its
    // reason) shows as far as the window allows; a text wider still neither widens the
    // window nor keeps it from shrinking.
    StatusPanel0->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusPanel0->setMinimumWidth(0);
    ui->Status->addWidget(StatusPanel0, 1);
}

void TfrmMain::setUpDialogs() {
    FirmwareOpenDialog = new QFileDialog(this, QStringLiteral("Файл прошивки"));
    FirmwareOpenDialog->setObjectName(QStringLiteral("FirmwareOpenDialog"));
    FirmwareOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    FirmwareOpenDialog->setFileMode(QFileDialog::ExistingFile);
    FirmwareOpenDialog->setViewMode(QFileDialog::Detail);
    FirmwareOpenDialog->setOption(QFileDialog::HideNameFilterDetails);
    // The first filter shows every kind at once, so that no firmware file is hidden when the
    // dialog opens.
    FirmwareOpenDialog->setNameFilters({QStringLiteral("Файлы прошивки (*.hex *.bin *.elf)"),
                                        QStringLiteral("Intel HEX файлы (*.hex)"),
                                        QStringLiteral("Bin файлы (*.bin)"),
                                        QStringLiteral("Elf-файлы (*.elf)")});
    FirmwareOpenDialog->selectNameFilter(FirmwareOpenDialog->nameFilters().constFirst());

    OpenFSDialog = new QFileDialog(this, QStringLiteral("Файловая система /"));
    OpenFSDialog->setObjectName(QStringLiteral("OpenFSDialog"));
    OpenFSDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenFSDialog->setFileMode(QFileDialog::Directory);
    OpenFSDialog->setOption(QFileDialog::ShowDirsOnly);
    OpenFSDialog->setViewMode(QFileDialog::Detail);
}

void TfrmMain::FormCreate() {
    // FirmwarePreparation takes both folders later; setFolders can replace them after
    // construction.
    ApplicationFolder =
        zelk::firmware::applicationFolderOf(utf8Path(QCoreApplication::applicationFilePath()));
    WorkFolder = zelk::firmware::workFolderIn(utf8Path(QDir::homePath()));
    zelk::firmware::makeWorkFolder(WorkFolder);
}

void TfrmMain::setFolders(std::string applicationFolder, std::string workFolder) {
    ApplicationFolder = std::move(applicationFolder);
    WorkFolder = std::move(workFolder);
}

void TfrmMain::showStatus(const std::string& text) {
    const QString line = QString::fromStdString(text);
    StatusPanel0->setText(line);
    // A long text (a path, a reason) is cut by the panel; the whole of it stays readable.
    StatusPanel0->setToolTip(line);
}

QString TfrmMain::statusText() const {
    return StatusPanel0->text();
}

// The list row and its record are appended together, so row i of the list always matches
// Records[i]; lv_devicesSelectionChange depends on that.
void TfrmMain::appendDevice(const std::string& text, std::unique_ptr<TZelkWebInfo> record) {
    ui->lv_devices->addItem(QString::fromStdString(text));
    Records.push_back(std::move(record));
}

void TfrmMain::stretchValueColumn() {
    QTableWidget& grid = *ui->vl_props;
    // A 600-pixel viewport with a 250-pixel key column leaves 350 for the value column. If the
    // rest is smaller than the header's minimum section size, that minimum is used instead.
    const int rest = grid.viewport()->width() - grid.columnWidth(0);
    grid.setColumnWidth(1, std::max(rest, grid.horizontalHeader()->minimumSectionSize()));
}

void TfrmMain::clearValues() {
    for (int row = 0; row < RowCount; ++row)
        ui->vl_props->item(row, 1)->setText(QString());
}

void TfrmMain::ToolButton1Click() {
    guarded([this] {
        {
            BulkUpdate bulk(*ui->lv_devices);
            // The records go first; nothing may use them from here on.
            SelectedDevice = nullptr;
            Records.clear();
            ui->lv_devices->clearSelection();
            clearValues();
            ui->lv_devices->clear();
        }
        acRebootUpdate();
        runUnderProgress([this](TfrmProgress& progress) {
            auto* worker = new TDiscoverThread(&progress, this, this);
            // A set AddressLister replaces the worker's own way of listing addresses; otherwise
            // the worker keeps its default.
            if (AddressLister)
                worker->setAddressLister(AddressLister);
            return worker;
        });
    });
    acRebootUpdate();
}

void TfrmMain::lv_devicesSelectionChange() {
    {
        BulkUpdate bulk(*ui->vl_props);
        clearValues();
        SelectedDevice = nullptr;
        const QList<QListWidgetItem*> selected = ui->lv_devices->selectedItems();
        // The first selected item's row, or -1 when nothing is selected.
        const int row = selected.isEmpty() ? -1 : ui->lv_devices->row(selected.constFirst());
        // A row without a matching record leaves the grid empty and nothing selected.
        if (row >= 0 && row < int(Records.size())) {
            SelectedDevice = Records[std::size_t(row)].get();
            ui->vl_props->item(RowMac, 1)->setText(selected.constFirst()->text());
            ui->vl_props->item(RowIp, 1)->setText(QString::fromStdString(SelectedDevice->IP));
            ui->vl_props->item(RowVersion, 1)
                ->setText(versionText(SelectedDevice->libraryVersion()));
            ui->vl_props->item(RowFlash, 1)->setText(QString::number(SelectedDevice->flashSize()));
            ui->vl_props->item(RowFsUsage, 1)->setText(QString::number(SelectedDevice->fsUsage()));
        }
    }
    acRebootUpdate();
}

TZelkWebInfo* TfrmMain::usableDevice() const {
    // A device marked Failed is treated the same as no selection.
    return SelectedDevice && !SelectedDevice->Failed ? SelectedDevice : nullptr;
}

void TfrmMain::acRebootUpdate() {
    const bool enabled = usableDevice() != nullptr;
    // Every action in the Actions group shares one enabled state.
    for (QAction* action : ui->Actions->actions())
        action->setEnabled(enabled);
}

void TfrmMain::acRebootExecute() {
    guarded([this] {
        const TZelkWebInfo* device = usableDevice();
        if (!device)
            return;
        const auto request = zelk::proto::encodeShortRequest(zelk::proto::kCmdReboot);
        // The reply buffer has the size of a short request. The status line shows only whether the
        // device accepted, not the reply's content.
        std::uint8_t reply[zelk::proto::kShortRequestSize] = {};
        const zelk::ExchangeResult result = zelk::exchange(device->IP, zelk::proto::kCmdReboot,
                                                           request.data(), request.size(), reply);
        showStatus(zelk::text(result.accepted ? zelk::TextId::Done : zelk::TextId::NoAnswer));
    });
    acRebootUpdate();
}

void TfrmMain::acFirmwareExecute() {
    guarded([this] { uploadFirmware(); });
    acRebootUpdate();
}

void TfrmMain::uploadFirmware() {
    const TZelkWebInfo* device = usableDevice();
    if (!device)
        return;
    const zelk::FirmwarePreparation preparation(ApplicationFolder, WorkFolder);
    // The stale image is deleted before the file is chosen, so it is gone even if the user then
    // cancels.
    preparation.deleteStaleImage();
    const QString chosen = chooseFirmwareFile();
    if (chosen.isEmpty())
        return;
    zelk::PreparedFirmware prepared = preparation.prepare(utf8Path(chosen));
    // A conversion failure gets an error box and a status line. A refusal, below, gets only a
    // status line.
    if (prepared.failure) {
        QMessageBox box(QMessageBox::Critical, userText(zelk::TextId::ErrorBoxTitle),
                        QString::fromStdString(prepared.failure->messageText()), QMessageBox::Ok,
                        this);
        box.exec();
        showStatus(zelk::text(zelk::TextId::ConversionFailed));
        return;
    }
    if (prepared.refusal) {
        // The user has just chosen the file: its name says which one, and leaves room on the
        // status line for what is wrong with it.
        zelk::firmware::FirmwareRefusal shown = *prepared.refusal;
        shown.path = utf8Path(QFileInfo(chosen).fileName());
        showStatus(shown.text());
        return;
    }
    // Only an image larger than the flash asks first: for example, 1100000 bytes against a flash
    // of 1048576 brings up the question, and Cancel stops the upload.
    if (prepared.stream->size() > device->flashSize() &&
        !confirmLargerThanFlash(prepared.stream->size(), device->flashSize()))
        return;
    const std::string ip = device->IP;
    // The lambda runs inside runUnderProgress before this function returns, so capturing ip and
    // prepared by reference is sound. The stream moves into the worker.
    runUnderProgress([&](TfrmProgress& progress) {
        return new TWriteThread(ip, std::move(prepared.stream), zelk::proto::kCmdFirmware,
                                &progress, this);
    });
}

bool TfrmMain::confirmLargerThanFlash(std::uint64_t imageSize, std::uint32_t flashSize) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Загрузка прошивки"),
                    QString::fromStdString(
                        zelk::text(zelk::TextId::LargerThanFlashQuestion, zelk::Language::Russian,
                                   {std::to_string(imageSize), std::to_string(flashSize)})),
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("LargerThanFlashBox"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Отправить"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    // A board is not written past its flash by a hasty Enter.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

void TfrmMain::acFsExecute() {
    guarded([this] { uploadFileSystem(); });
    acRebootUpdate();
}

void TfrmMain::uploadFileSystem() {
    const TZelkWebInfo* device = usableDevice();
    if (!device)
        return;
    const QString folder = chooseFsFolder();
    if (folder.isEmpty())
        return;
    if (!runFsOptions())
        return;
    // The options are read only after OK. frmFSOptions keeps the user's choices from one upload to
    // the next.
    const zelk::FsUploadOptions options = zelk::assembleOptions(frmFSOptions->state());
    auto image = std::make_unique<zelk::MemoryStream>();
    // The image holds the file-system magic before the worker receives it.
    image->write(zelk::fsimage::kMagic.data(), zelk::fsimage::kMagic.size());
    const std::string ip = device->IP;
    runUnderProgress([&](TfrmProgress& progress) {
        return new TFSUploadThread(ip, std::move(image), &progress, this, utf8Path(folder),
                                   options);
    });
}

void TfrmMain::acStartupExecute() {
    guarded([this] {
        if (TZelkWebInfo* device = usableDevice()) {
            TfrmFuses dialog(device, this);
            // OK comes only after the device acknowledged the write; a cancel leaves the
            // status line as it was, and a failure shows in the window itself.
            if (dialog.exec() == QDialog::Accepted)
                showStatus(zelk::text(zelk::TextId::SettingsSaved));
        }
    });
    acRebootUpdate();
}

void TfrmMain::acNetworkSettingsExecute() {
    guarded([this] {
        if (TZelkWebInfo* device = usableDevice()) {
            TfrmNetworkSettings dialog(device, this);
            if (dialog.exec() == QDialog::Accepted)
                showStatus(zelk::text(zelk::TextId::SettingsSaved));
        }
    });
    acRebootUpdate();
}

QString TfrmMain::chooseFirmwareFile() {
    if (FirmwareOpenDialog->exec() != QDialog::Accepted)
        return {};
    // value(0) returns an empty string when nothing is selected, and callers treat an empty string
    // like a cancel.
    return FirmwareOpenDialog->selectedFiles().value(0);
}

QString TfrmMain::chooseFsFolder() {
    if (OpenFSDialog->exec() != QDialog::Accepted)
        return {};
    return OpenFSDialog->selectedFiles().value(0);
}

bool TfrmMain::runFsOptions() {
    // frmFSOptions must be set before the first file-system upload. The exception is caught by
    // guarded in acFsExecute and shown as an error box.
    if (!frmFSOptions)
        throw std::logic_error("Окно параметров файловой системы не создано");
    return frmFSOptions->exec() == QDialog::Accepted;
}

// Continue is both the default button and the Escape button, so only an explicit click on the end
// button asks the event loop to stop with EXIT_FAILURE. Even then, this call still returns to its
// caller.
void TfrmMain::showError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Zelk Tool"), message,
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("ErrorBox"));
    QPushButton* goOn = box.addButton(QStringLiteral("Продолжить"), QMessageBox::AcceptRole);
    goOn->setObjectName(QStringLiteral("ErrorBoxContinue"));
    QPushButton* end =
        box.addButton(QStringLiteral("Завершить программу"), QMessageBox::DestructiveRole);
    end->setObjectName(QStringLiteral("ErrorBoxEnd"));
    box.setDefaultButton(goOn);
    box.setEscapeButton(goOn);
    box.exec();
    if (box.clickedButton() == end)
        QCoreApplication::exit(EXIT_FAILURE);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // The resize is not consumed and still reaches the viewport.
    if (watched == ui->vl_props->viewport() && event->type() == QEvent::Resize)
        stretchValueColumn();
    // Only the tool buttons that have this filter installed and the grid's viewport reach this
    // filter. A tool button shows its action's text as the tooltip, and returning true suppresses
    // Qt's own tooltip.
    if (event->type() == QEvent::ToolTip) {
        if (auto* button = qobject_cast<QToolButton*>(watched); button && button->defaultAction()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                               button->defaultAction()->text(), button);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
