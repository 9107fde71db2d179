// The main window: the devices found by the last search, the selected device's
// properties, the search and the five commands on the selected device. Every outcome is one
// text on the status line.
#pragma once

#include "TDiscoverThread.h"
#include "sinks.h"

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QFileDialog;
class QLabel;
class QThread;
class TfrmFSOptions;
class TfrmProgress;
class TZelkWebInfo;

namespace Ui {
class TfrmMain;
}

class TfrmMain : public QMainWindow, public zelk::StatusLine, public zelk::DeviceListSink {
    Q_OBJECT
  public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Status line: panel 0 of the status bar.
    void showStatus(const std::string& text) override;
    QString statusText() const;
    // Device list sink: the list takes over the record.
    void appendDevice(const std::string& text, std::unique_ptr<TZelkWebInfo> record) override;

    // The file-system options window, made once at program start and kept for the whole
    // run; it should be a child of this window, which then frees it.
    void setFsOptionsWindow(TfrmFSOptions* window) { frmFSOptions = window; }

    // The record of the selected entry, or none.
    TZelkWebInfo* selectedDevice() const { return SelectedDevice; }
    const std::string& applicationFolder() const { return ApplicationFolder; }
    const std::string& workFolder() const { return WorkFolder; }
    // Puts other folders in place of those found at start-up (tests bring a converter of
    // their own).
    void setFolders(std::string applicationFolder, std::string workFolder);
    // Replaces the list of local addresses that the search probes (tests: loopback only).
    void setAddressLister(TDiscoverThread::AddressLister lister) {
        AddressLister = std::move(lister);
    }

    QFileDialog* firmwareOpenDialog() const { return FirmwareOpenDialog; }
    QFileDialog* openFSDialog() const { return OpenFSDialog; }

  public slots:
    void ToolButton1Click();
    void lv_devicesSelectionChange();
    // The enablement rule shared by the five device actions.
    void acRebootUpdate();
    void acRebootExecute();
    void acFirmwareExecute();
    void acFsExecute();
    void acStartupExecute();
    void acNetworkSettingsExecute();

  protected:
    // How the commands ask the user; tests put their answers in place of the dialogs.
    // An empty text means the dialog was cancelled.
    virtual QString chooseFirmwareFile();
    virtual QString chooseFsFolder();
    // True when the options window closed with OK.
    virtual bool runFsOptions();
    // The general error handler: shows the error and lets the user go on or end the program.
    virtual void showError(const QString& message);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate();
    void setUpToolBar();
    void setUpStatusBar();
    void setUpDialogs();
    // The selected record when its actions are allowed; none otherwise.
    TZelkWebInfo* usableDevice() const;
    void clearValues();
    void stretchValueColumn();
    // Runs a command so that no error escapes into the event loop.
    template <class Command> void guarded(Command&& command);
    // Runs a worker made for the given progress window under that window.
    template <class MakeWorker> void runUnderProgress(MakeWorker&& makeWorker);
    void uploadFirmware();
    // Asks before an image larger than the flash the board announced is sent; true to send.
    bool confirmLargerThanFlash(std::uint64_t imageSize, std::uint32_t flashSize);
    void uploadFileSystem();

    std::unique_ptr<Ui::TfrmMain> ui;
    QLabel* StatusPanel0 = nullptr;
    QFileDialog* FirmwareOpenDialog = nullptr;
    QFileDialog* OpenFSDialog = nullptr;
    TfrmFSOptions* frmFSOptions = nullptr;

    // The device list's records, in the order of its entries.
    std::vector<std::unique_ptr<TZelkWebInfo>> Records;
    TZelkWebInfo* SelectedDevice = nullptr;
    std::string ApplicationFolder;
    std::string WorkFolder;
    TDiscoverThread::AddressLister AddressLister;
};
