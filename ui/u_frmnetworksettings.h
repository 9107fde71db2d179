// A device's network settings: built-in or manual MAC, DHCP or static addresses, device
// name and reset flag. Reads them from the device when shown (command 7), checks every
// field on Save and writes them back (command 8) in the very datagram the device sent, so
// every byte the user did not edit goes back as it came.
#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <array>
#include <cstddef>
#include <memory>

class QLineEdit;
class TZelkWebInfo;

namespace Ui {
class TfrmNetworkSettings;
}

class TfrmNetworkSettings : public QDialog {
    Q_OBJECT

  public:
    // The record is used, not owned; it must outlive the window.
    explicit TfrmNetworkSettings(TZelkWebInfo* record, QWidget* parent = nullptr);
    ~TfrmNetworkSettings() override;

  protected:
    // Each showing reads the settings from the device, once the window is up.
    void showEvent(QShowEvent* event) override;
    // The key filters of the MAC and name fields.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormShow();
    void fillControls();
    void rbHWMacChange();
    void rbUserMacChange();
    void rbManualIPChange();
    // True when the typed text is to be discarded.
    bool edMacKeyPress(const QString& typed) const;
    bool edDevNameKeyPress(const QString& typed) const;
    // A typed "." ends the address group it is typed in and selects the next one; true
    // when the key has been handled here.
    bool edIPKeyPress(QLineEdit* field, const QString& typed);
    // Puts the clipboard's text into an address field as if it were typed.
    void pasteAddress(QLineEdit* field);
    // Right-aligns every group of an address field, as a read address is shown.
    void alignAddress(QLineEdit* field);
    std::array<QLineEdit*, 4> addressFields() const;
    void Button1Click();
    void Button2Click();

    // Shows the address at offset of the buffer in a field.
    void showAddress(QLineEdit* field, std::size_t offset);
    // Parses an address field into the buffer at offset; false when the text is rejected.
    bool storeAddress(const QLineEdit* field, bool maskMode, std::size_t offset);
    // The bytes of the name to send: the device's own bytes while the shown text is
    // unchanged, so that a name that is not valid UTF-8 goes back as it came.
    QByteArray nameBytes() const;
    void showError(const QString& text);

    TZelkWebInfo* record_;
    zelk::proto::NetDatagram buffer_{};
    bool haveSettings_ = false; // the read has filled the buffer
    QByteArray deviceName_;
    QString shownName_;
    std::unique_ptr<Ui::TfrmNetworkSettings> ui;
};
