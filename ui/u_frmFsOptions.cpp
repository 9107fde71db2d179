/*
 * Builds the file-system options dialog and turns its controls into an FsOptionsWindowState for
 * the caller to read after exec returns. The gzip and size boxes drive the enabling of the
 * controls that depend on them, and the two buttons close the dialog with accept or reject.
 */
#include "u_frmFsOptions.h"

#include "tool_window.h"
#include "ui_u_frmFsOptions.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

TfrmFSOptions::TfrmFSOptions(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmFSOptions>()) {
    ui->setupUi(this);
    makeToolWindow(*this);

    // Only digits, or nothing, pass the validator, so sizeText is either empty or an unsigned
    // decimal.
    ui->edSize->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui->edSize));

    connect(ui->cbGzip, &QCheckBox::toggled, this, &TfrmFSOptions::cbGzipChange);
    connect(ui->cbUseSize, &QCheckBox::toggled, this, &TfrmFSOptions::cbUseSizeChange);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmFSOptions::~TfrmFSOptions() = default;

zelk::FsOptionsWindowState TfrmFSOptions::state() const {
    zelk::FsOptionsWindowState s;
    s.gzip = ui->cbGzip->isChecked();
    s.js = ui->cbJs->isChecked();
    s.css = ui->cbCSS->isChecked();
    s.otherExts = ui->edExts->text().toStdString();
    s.useSize = ui->cbUseSize->isChecked();
    s.sizeText = ui->edSize->text().toStdString();
    s.minify = ui->cbMinify->isChecked();
    return s;
}

void TfrmFSOptions::cbGzipChange() {
    ui->cbCSS->setEnabled(ui->cbGzip->isChecked());
    // The CSS box's new enabled state serves as the compression switch. The size field opens only
    // when compression is on and its own box is ticked, so unticking gzip closes it even while the
    // size box stays checked.
    const bool compression = ui->cbCSS->isEnabled();
    ui->cbJs->setEnabled(compression);
    ui->edExts->setEnabled(compression);
    ui->cbUseSize->setEnabled(compression);
    ui->edSize->setEnabled(compression && ui->cbUseSize->isChecked());
}

void TfrmFSOptions::cbUseSizeChange() {
    ui->edSize->setEnabled(ui->cbUseSize->isChecked());
}
