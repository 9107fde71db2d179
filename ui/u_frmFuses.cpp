/*
 * Edits the startup configuration of the device's pins, one byte per pin in the record's
 * StartupConfig. Each pin has two boxes found by object name: a three-state output box and a level
 * box. load() maps each byte to the boxes through pinMode and pinHigh, and Button1Click encodes
 * the boxes back and writes the whole array to the record's IP. A level box is disabled while its
 * pin's output box is indeterminate. A failed write sets the record's Failed flag.
 */
#include "u_frmFuses.h"

#include "pin_encoding.h"
#include "startup_exchange.h"
#include "tool_window.h"
#include "u_ZelkInfo.h"
#include "ui_u_frmFuses.h"

#include <QCheckBox>
#include <QKeyEvent>

namespace {

// The form must have a box cbOutN and a box cbPullUpN for every N from 0 to kPinCount-1, because
// the results of outBox and levelBox are used directly.
constexpr int kPinCount = static_cast<int>(zelk::proto::kStartupConfigSize);
const QString kOutBoxPrefix = QStringLiteral("cbOut");
const QString kLevelBoxPrefix = QStringLiteral("cbPullUp");

// Indeterminate stands for unconfigured and checked for output. Input, and any value outside the
// enum, falls through to unchecked.
Qt::CheckState outBoxState(zelk::PinMode mode) {
    switch (mode) {
    case zelk::PinMode::NotConfigured:
        return Qt::PartiallyChecked;
    case zelk::PinMode::Output:
        return Qt::Checked;
    case zelk::PinMode::Input:
        break;
    }
    return Qt::Unchecked;
}

// This is the inverse of outBoxState, so a load followed by OK gives every pin back its mode.
zelk::PinMode pinModeOf(Qt::CheckState state) {
    switch (state) {
    case Qt::PartiallyChecked:
        return zelk::PinMode::NotConfigured;
    case Qt::Checked:
        return zelk::PinMode::Output;
    case Qt::Unchecked:
        break;
    }
    return zelk::PinMode::Input;
}

} // namespace

TfrmFuses::TfrmFuses(TZelkWebInfo* record, QWidget* parent)
    : QDialog(parent), record_(record), ui(std::make_unique<Ui::TfrmFuses>()) {
    ui->setupUi(this);
    makeToolWindow(*this);

    // Qt's three-state cycle is the one wanted here: unchecked, indeterminate, checked.
    for (int pin = 0; pin < kPinCount; ++pin) {
        QCheckBox* box = outBox(pin);
        // Each box passes itself, and cbOut0Change reads the pin number from the box's name.
        connect(box, &QCheckBox::stateChanged, this, [this, box] { cbOut0Change(box); });
    }
    connect(ui->Button1, &QPushButton::clicked, this, &TfrmFuses::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TfrmFuses::Button2Click);
    load();
}

TfrmFuses::~TfrmFuses() = default;

QCheckBox* TfrmFuses::outBox(int pin) const {
    return findChild<QCheckBox*>(kOutBoxPrefix + QString::number(pin));
}

QCheckBox* TfrmFuses::levelBox(int pin) const {
    return findChild<QCheckBox*>(kLevelBoxPrefix + QString::number(pin));
}

void TfrmFuses::load() {
    for (int pin = 0; pin < kPinCount; ++pin) {
        const std::uint8_t byte = record_->StartupConfig[static_cast<std::size_t>(pin)];
        QCheckBox* out = outBox(pin);
        out->setTristate(true);
        out->setCheckState(outBoxState(zelk::pinMode(byte)));
        // Setting the state the box already has emits no change, so apply the rule here.
        cbOut0Change(out);
        levelBox(pin)->setChecked(zelk::pinHigh(byte));
    }
}

void TfrmFuses::cbOut0Change(QCheckBox* sender) {
    // The pin number is the part of the name after the prefix: cbOut7 gives "7", which leads to
    // cbPullUp7. A box that has no matching level box is left alone.
    const QString pin = sender->objectName().mid(kOutBoxPrefix.size());
    if (QCheckBox* level = findChild<QCheckBox*>(kLevelBoxPrefix + pin))
        level->setEnabled(sender->checkState() != Qt::PartiallyChecked);
}

void TfrmFuses::Button1Click() {
    // Every byte is built afresh from the boxes; the level bit goes in even when its box is
    // disabled.
    for (int pin = 0; pin < kPinCount; ++pin)
        record_->StartupConfig[static_cast<std::size_t>(pin)] =
            zelk::encodePin(pinModeOf(outBox(pin)->checkState()), levelBox(pin)->isChecked());
    // Success closes the dialog as Accepted. On failure the dialog stays open with the error label
    // shown, and the record already holds the new bytes.
    if (zelk::writeStartupConfig(record_->IP, record_->StartupConfig)) {
        accept();
        return;
    }
    ui->lblError->show();
    // With Failed set, the main window's usableDevice refuses this record from now on.
    record_->Failed = true;
}

void TfrmFuses::Button2Click() {
    reject();
}

void TfrmFuses::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape is swallowed; every other key, Escape with modifiers included, goes to
    // QDialog's own handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
