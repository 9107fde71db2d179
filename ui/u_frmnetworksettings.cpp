#include "u_frmnetworksettings.h"

#include "address_text.h"
#include "exchange.h"
#include "u_ZelkInfo.h"
#include "ui_u_frmnetworksettings.h"
#include "user_text.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QShowEvent>
#include <array>
#include <string>

namespace {

namespace proto = zelk::proto;

const QString kErrorTitle = userText(zelk::TextId::ErrorBoxTitle);

bool isTypedCharacter(const QKeyEvent* key) {
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

std::string toStd(const QByteArray& bytes) {
    return std::string(bytes.constData(), bytes.size());
}

} // namespace

TfrmNetworkSettings::TfrmNetworkSettings(TZelkWebInfo* record, QWidget* parent)
    : QDialog(parent), record_(record), ui(std::make_unique<Ui::TfrmNetworkSettings>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());

    connect(ui->rbHWMac, &QRadioButton::toggled, this, &TfrmNetworkSettings::rbHWMacChange);
    connect(ui->rbUserMac, &QRadioButton::toggled, this, &TfrmNetworkSettings::rbUserMacChange);
    connect(ui->rbManualIP, &QRadioButton::toggled, this, &TfrmNetworkSettings::rbManualIPChange);
    ui->edMac->installEventFilter(this);
    ui->edDevName->installEventFilter(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TfrmNetworkSettings::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TfrmNetworkSettings::Button2Click);
}

TfrmNetworkSettings::~TfrmNetworkSettings() = default;

void TfrmNetworkSettings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        QMetaObject::invokeMethod(this, &TfrmNetworkSettings::FormShow, Qt::QueuedConnection);
}

void TfrmNetworkSettings::FormShow() {
    const auto request = proto::encodeShortRequest(proto::kCmdReadNetwork);
    std::copy(request.begin(), request.end(), buffer_.begin());
    const zelk::ExchangeResult read = zelk::exchange(
        record_->IP, proto::kCmdReadNetwork, buffer_.data(), request.size(), buffer_.data());
    if (read.accepted) {
        haveSettings_ = true;
        fillControls();
        return;
    }
    record_->Failed = true;
    showError(userText(zelk::TextId::SettingsReadFailed));
    reject();
}

void TfrmNetworkSettings::fillControls() {
    const bool builtinMac = proto::netBuiltinMac(buffer_);
    const QString macText = QString::fromStdString(zelk::FormatMAC(proto::netMac(buffer_)));
    ui->rbHWMac->setChecked(builtinMac);
    ui->lblDeviceMAC->setText(macText);
    ui->edMac->setText(macText);
    ui->rbUserMac->setChecked(!builtinMac);
    const std::string name = proto::netName(buffer_);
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

bool TfrmNetworkSettings::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isTypedCharacter(key)) {
            if (watched == ui->edMac && edMacKeyPress(key->text()))
                return true;
            if (watched == ui->edDevName && edDevNameKeyPress(key->text()))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmNetworkSettings::edMacKeyPress(const QString& typed) const {
    for (QChar c : typed)
        if (!isHexDigit(c))
            return true;
    return false;
}

bool TfrmNetworkSettings::edDevNameKeyPress(const QString&) const {
    return !zelk::DeviceNameTakesTypedChar(toStd(ui->edDevName->text().toUtf8()));
}

void TfrmNetworkSettings::showAddress(QLineEdit* field, std::size_t offset) {
    // Each group behind leading blanks, as the field keeps a group's unfilled positions.
    field->setText(
        QString::fromStdString(zelk::FormatIPv4Masked(proto::netAddress(buffer_, offset))));
}

bool TfrmNetworkSettings::storeAddress(const QLineEdit* field, bool maskMode, std::size_t offset) {
    proto::IPv4 address{};
    // Digits typed into a group stand at its left, before its blanks.
    const std::string text = zelk::AlignIPv4Groups(field->displayText().toStdString());
    if (!zelk::ParseIPv4(text, maskMode, address))
        return false;
    proto::setNetAddress(buffer_, offset, address);
    return true;
}

QByteArray TfrmNetworkSettings::nameBytes() const {
    const QString text = ui->edDevName->text();
    return text == shownName_ ? deviceName_ : text.toUtf8();
}

void TfrmNetworkSettings::Button1Click() {
    // Only a buffer the device filled is ever sent back.
    if (!haveSettings_)
        return;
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
    buffer_[proto::kNetReset] = ui->cbReset->isChecked() ? 0xFF : 0x00;
    proto::putHeader(buffer_.data(), {proto::kCmdWriteNetwork, 0});

    std::array<std::uint8_t, proto::kAckSize> reply{};
    const zelk::ExchangeResult write = zelk::exchange(record_->IP, proto::kCmdWriteNetwork,
                                                      buffer_.data(), buffer_.size(), reply.data());
    if (write.accepted) {
        accept();
        return;
    }
    ui->lblErr->show();
}

void TfrmNetworkSettings::Button2Click() {
    reject();
}

void TfrmNetworkSettings::showError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, kErrorTitle, text, QMessageBox::Ok, this);
    box.exec();
}
