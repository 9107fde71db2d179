/*
 * Reads a device's network settings into one datagram buffer, lets the user edit them, and writes
 * the same buffer back. Each shown-by-program event queues FormShow. FormShow sends a short read
 * request from buffer_ and receives the reply into that same buffer, so buffer_ then holds the
 * device's own datagram. The event filter watches the MAC, name and four address fields: it drops
 * unwanted typed characters, turns typed dots and pasted text into group moves, and aligns groups
 * when focus leaves. Button1Click writes each checked field into buffer_ in a fixed order,
 * switches the header to the write command and sends the whole buffer.
 */
#include "u_frmnetworksettings.h"

#include "address_text.h"
#include "exchange.h"
#include "tool_window.h"
#include "u_ZelkInfo.h"
#include "ui_u_frmnetworksettings.h"
#include "user_text.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QShowEvent>
#include <array>
#include <string>

namespace {

namespace proto = zelk::proto;

const QString kErrorTitle = userText(zelk::TextId::ErrorBoxTitle);

// Keys such as arrows or Backspace give empty or non-printable text, so they fail this test and
// reach the edit untouched.
bool isTypedCharacter(const QKeyEvent* key) {
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// Only ASCII hex digits count, in either case; other Unicode digits are refused.
bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The paste entry of a line edit's standard menu, known by its text as the edit translates
// it, without the shortcut that follows a tab.
QAction* pasteActionOf(const QMenu& menu) {
    // Translated through QLineEdit's context, so the text matches the edit's own menu under any
    // loaded translation; the section drops a shortcut after a tab.
    const QString paste = QLineEdit::tr("&Paste");
    for (QAction* action : menu.actions())
        if (action->text().section(u'\t', 0, 0) == paste)
            return action;
    // With no matching entry the menu keeps the edit's ordinary paste.
    return nullptr;
}

std::string toStd(const QByteArray& bytes) {
    // Copies exactly size bytes, so embedded zero bytes are kept, which a constructor taking only
    // a char pointer would stop at.
    return std::string(bytes.constData(), bytes.size());
}

} // namespace

TfrmNetworkSettings::TfrmNetworkSettings(TZelkWebInfo* record, QWidget* parent)
    : QDialog(parent), record_(record), ui(std::make_unique<Ui::TfrmNetworkSettings>()) {
    ui->setupUi(this);
    makeToolWindow(*this);

    connect(ui->rbHWMac, &QRadioButton::toggled, this, &TfrmNetworkSettings::rbHWMacChange);
    connect(ui->rbUserMac, &QRadioButton::toggled, this, &TfrmNetworkSettings::rbUserMacChange);
    connect(ui->rbManualIP, &QRadioButton::toggled, this, &TfrmNetworkSettings::rbManualIPChange);
    // The filters let eventFilter see these fields' keys before the fields do.
    ui->edMac->installEventFilter(this);
    ui->edDevName->installEventFilter(this);
    for (QLineEdit* field : addressFields())
        field->installEventFilter(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TfrmNetworkSettings::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TfrmNetworkSettings::Button2Click);
}

TfrmNetworkSettings::~TfrmNetworkSettings() = default;

void TfrmNetworkSettings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising; only
    // show() or exec() triggers a read. Queuing runs FormShow from the event loop, after the
    // window has appeared.
    if (!event->spontaneous())
        QMetaObject::invokeMethod(this, &TfrmNetworkSettings::FormShow, Qt::QueuedConnection);
}

void TfrmNetworkSettings::FormShow() {
    // The request sits at the front of buffer_, and the reply overwrites it there.
    const auto request = proto::encodeShortRequest(proto::kCmdReadNetwork);
    std::copy(request.begin(), request.end(), buffer_.begin());
    const zelk::ExchangeResult read = zelk::exchange(
        record_->IP, proto::kCmdReadNetwork, buffer_.data(), request.size(), buffer_.data());
    if (read.accepted) {
        haveSettings_ = true;
        fillControls();
        return;
    }
    // On a failed read the record is marked failed and the window closes as rejected, so nothing
    // can be saved.
    record_->Failed = true;
    showError(userText(zelk::TextId::SettingsReadFailed));
    reject();
}

void TfrmNetworkSettings::fillControls() {
    const bool builtinMac = proto::netBuiltinMac(buffer_);
    const QString macText = QString::fromStdString(zelk::FormatMAC(proto::netMac(buffer_)));
    ui->rbHWMac->setChecked(builtinMac);
    ui->lblDeviceMAC->setText(macText);
    // The edit gets the MAC even when the built-in one is chosen, so switching to a user MAC
    // starts from the device's value.
    ui->edMac->setText(macText);
    ui->rbUserMac->setChecked(!builtinMac);
    const std::string name = proto::netName(buffer_);
    // deviceName_ keeps the raw bytes; shownName_ is their UTF-8 decoding, which nameBytes
    // compares against later.
    deviceName_ = QByteArray(name.data(), static_cast<qsizetype>(name.size()));
    shownName_ = QString::fromUtf8(deviceName_);
    ui->edDevName->setText(shownName_);
    const bool dhcp = proto::netDhcp(buffer_);
    ui->rbDHCP->setChecked(dhcp);
    ui->rbManualIP->setChecked(!dhcp);
    showAddress(ui->edIP, proto::kNetIp);
    showAddress(ui->edMask, proto::kNetMask);
    showAddress(ui->edGW, proto::kNetGateway);
    showAddress(ui->edDNS, proto::kNetDns);
    ui->cbReset->setChecked(proto::netReset(buffer_));
    // A radio button that keeps its state emits no change: settle the enabled states here.
    rbHWMacChange();
    rbUserMacChange();
    rbManualIPChange();
}

void TfrmNetworkSettings::rbHWMacChange() {
    ui->lblDeviceMAC->setEnabled(ui->rbHWMac->isChecked());
}

void TfrmNetworkSettings::rbUserMacChange() {
    ui->edMac->setEnabled(ui->rbUserMac->isChecked());
}

void TfrmNetworkSettings::rbManualIPChange() {
    ui->pnIP->setEnabled(ui->rbManualIP->isChecked());
}

std::array<QLineEdit*, 4> TfrmNetworkSettings::addressFields() const {
    return {ui->edIP, ui->edMask, ui->edGW, ui->edDNS};
}

bool TfrmNetworkSettings::eventFilter(QObject* watched, QEvent* event) {
    // Stays null unless the watched object is one of the four address fields.
    QLineEdit* addressField = nullptr;
    for (QLineEdit* field : addressFields())
        if (watched == field)
            addressField = field;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The paste shortcut is taken over, so clipboard text goes through pasteAddress instead of
        // the field's own paste.
        if (addressField && key->matches(QKeySequence::Paste)) {
            pasteAddress(addressField);
            return true;
        }
        // Returning true consumes the key; false lets the field insert it.
        if (isTypedCharacter(key)) {
            if (watched == ui->edMac && edMacKeyPress(key->text()))
                return true;
            if (watched == ui->edDevName && edDevNameKeyPress(key->text()))
                return true;
            if (addressField && edIPKeyPress(addressField, key->text()))
                return true;
        }
    }
    // A group left with its digits at the left ("77 ") is shown like the others (" 77").
    if (addressField && event->type() == QEvent::FocusOut)
        alignAddress(addressField);
    // The field's own menu would paste through the mask as well.
    if (addressField && event->type() == QEvent::ContextMenu) {
        // The menu is freed when exec returns; the lambda only runs while it is open.
        std::unique_ptr<QMenu> menu(addressField->createStandardContextMenu());
        if (QAction* paste = pasteActionOf(*menu)) {
            // Removing every connection first stops the edit's own paste from running alongside
            // pasteAddress.
            disconnect(paste, &QAction::triggered, nullptr, nullptr);
            connect(paste, &QAction::triggered, this,
                    [this, addressField] { pasteAddress(addressField); });
        }
        menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        // Handled here, so the field never opens its own menu.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmNetworkSettings::edIPKeyPress(QLineEdit* field, const QString& typed) {
    // Any text other than a dot is left to the field and its mask.
    if (typed != QStringLiteral("."))
        return false;
    zelk::MaskedIPv4Edit edit;
    edit.text = field->displayText().toStdString();
    if (field->hasSelectedText()) {
        edit.selectionStart = static_cast<std::size_t>(field->selectionStart());
        edit.selectionLength = static_cast<std::size_t>(field->selectionLength());
    } else {
        // Without a selection, the cursor position serves as the selection start.
        edit.selectionStart = static_cast<std::size_t>(field->cursorPosition());
    }
    const zelk::MaskedIPv4Edit typedDot = zelk::typeIPv4Dot(edit);
    // The typed text goes through the edit's own path, so that undo and textEdited follow it.
    field->selectAll();
    field->insert(QString::fromStdString(typedDot.text));
    // typeIPv4Dot may leave a selection, for example the next group; it is restored as a
    // selection, otherwise only the cursor is set.
    if (typedDot.selectionLength > 0)
        field->setSelection(static_cast<int>(typedDot.selectionStart),
                            static_cast<int>(typedDot.selectionLength));
    else
        field->setCursorPosition(static_cast<int>(typedDot.selectionStart));
    // Always true: the dot itself never reaches the field.
    return true;
}

void TfrmNetworkSettings::pasteAddress(QLineEdit* field) {
    // Pasted text goes in as if typed, so that its dots end their groups.
    const QString text = QGuiApplication::clipboard()->text().trimmed();
    // Surrounding whitespace is dropped first. Dots go through edIPKeyPress; every other character
    // is inserted at the cursor, where the field's mask decides what it accepts.
    for (QChar c : text)
        if (!edIPKeyPress(field, QString(c)))
            field->insert(QString(c));
}

void TfrmNetworkSettings::alignAddress(QLineEdit* field) {
    const QString aligned =
        QString::fromStdString(zelk::alignIPv4Groups(field->displayText().toStdString()));
    // Skips setText when nothing changes, because setText resets the cursor and the undo history.
    if (aligned != field->displayText())
        field->setText(aligned);
}

bool TfrmNetworkSettings::edMacKeyPress(const QString& typed) const {
    // One non-hex character discards the whole typed text.
    for (QChar c : typed)
        if (!isHexDigit(c))
            return true;
    return false;
}

bool TfrmNetworkSettings::edDevNameKeyPress(const QString&) const {
    // The decision looks only at the name already in the field, as UTF-8 bytes; the typed
    // character itself is not examined.
    return !zelk::deviceNameTakesTypedChar(toStd(ui->edDevName->text().toUtf8()));
}

void TfrmNetworkSettings::showAddress(QLineEdit* field, std::size_t offset) {
    // Each group behind leading blanks, as the field keeps a group's unfilled positions.
    field->setText(
        QString::fromStdString(zelk::formatIPv4Masked(proto::netAddress(buffer_, offset))));
}

bool TfrmNetworkSettings::storeAddress(const QLineEdit* field, bool maskMode, std::size_t offset) {
    proto::IPv4 address{};
    // Digits typed into a group stand at its left, before its blanks.
    const std::string text = zelk::alignIPv4Groups(field->displayText().toStdString());
    // buffer_ is left untouched when the text is rejected.
    if (!zelk::ParseIPv4(text, maskMode, address))
        return false;
    proto::setNetAddress(buffer_, offset, address);
    return true;
}

QByteArray TfrmNetworkSettings::nameBytes() const {
    const QString text = ui->edDevName->text();
    // If the text is edited and then restored exactly, the device's original bytes are sent.
    return text == shownName_ ? deviceName_ : text.toUtf8();
}

void TfrmNetworkSettings::Button1Click() {
    // Only a buffer the device filled is ever sent back.
    if (!haveSettings_)
        return;
    // Fields are written in order. The first rejected one shows its error and stops, leaving the
    // earlier ones already in buffer_; a later Save rewrites them all.
    buffer_[proto::kNetDhcp] = ui->rbDHCP->isChecked() ? 1 : 0;
    if (ui->rbHWMac->isChecked()) {
        buffer_[proto::kNetBuiltinMac] = 1;
    } else {
        proto::Mac mac{};
        if (!zelk::ParseMAC(ui->edMac->displayText().toStdString(), mac)) {
            showError(userText(zelk::TextId::InvalidMac));
            return;
        }
        proto::setNetMac(buffer_, mac);
        buffer_[proto::kNetBuiltinMac] = 0;
    }
    if (!storeAddress(ui->edIP, false, proto::kNetIp)) {
        showError(userText(zelk::TextId::InvalidIp));
        return;
    }
    if (!storeAddress(ui->edMask, true, proto::kNetMask)) {
        showError(userText(zelk::TextId::InvalidMask));
        return;
    }
    if (!storeAddress(ui->edGW, false, proto::kNetGateway)) {
        showError(userText(zelk::TextId::InvalidGateway));
        return;
    }
    if (!storeAddress(ui->edDNS, false, proto::kNetDns)) {
        showError(userText(zelk::TextId::InvalidDns));
        return;
    }
    // A name longer than the field is refused whole, never cut inside a character.
    if (!proto::setNetName(buffer_, toStd(nameBytes()))) {
        showError(userText(zelk::TextId::NameTooLong));
        return;
    }
    // The reset flag is stored as 0xFF or 0x00, unlike the 1 or 0 of the other flags.
    buffer_[proto::kNetReset] = ui->cbReset->isChecked() ? 0xFF : 0x00;
    // Only the header changes to the write command; every other byte is the read reply plus the
    // edits above.
    proto::putHeader(buffer_.data(), {proto::kCmdWriteNetwork, 0});

    // A separate reply buffer keeps buffer_ intact, so a failed write can be retried with another
    // Save.
    std::array<std::uint8_t, proto::kAckSize> reply{};
    const zelk::ExchangeResult write = zelk::exchange(record_->IP, proto::kCmdWriteNetwork,
                                                      buffer_.data(), buffer_.size(), reply.data());
    if (write.accepted) {
        accept();
        return;
    }
    // On a failed write the window stays open and only shows the error label.
    ui->lblErr->show();
}

void TfrmNetworkSettings::Button2Click() {
    reject();
}

void TfrmNetworkSettings::showError(const QString& text) {
    // Parented to this window and modal, so it blocks until OK is pressed.
    QMessageBox box(QMessageBox::Critical, kErrorTitle, text, QMessageBox::Ok, this);
    box.exec();
}
