#include "u_frmProgress.h"

#include "ui_u_frmProgress.h"

#include <QFontMetrics>
#include <algorithm>

namespace {

// The label's design font height, in pixels.
constexpr int kDesignFontPixels = 13;

// The largest pixel size at which text fits into a box of width x height in one line.
int fittingPixelSize(QFont font, const QString& text, int width, int height) {
    if (text.isEmpty())
        return kDesignFontPixels;
    for (int pixels = height; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(text) <= width && metrics.height() <= height)
            return pixels;
    }
    return 1;
}

} // namespace

TfrmProgress::TfrmProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TfrmProgress>()) {
    ui->setupUi(this);
    setFixedSize(size());
    QFont font = ui->lbl_message->font();
    font.setPixelSize(kDesignFontPixels);
    ui->lbl_message->setFont(font);
    connect(ui->Button1, &QPushButton::clicked, this, &TfrmProgress::Button1Click);
}

TfrmProgress::~TfrmProgress() = default;

void TfrmProgress::SetMax(int maximum) {
    ui->pb_progress->setMaximum(maximum);
    SetPosition(0);
}

void TfrmProgress::StepPosition() {
    SetPosition(Position + 1);
}

void TfrmProgress::SetPosition(int position) {
    Position = position;
    // The bar cannot show a value outside its range: past the maximum it is drawn full.
    const QProgressBar& bar = *ui->pb_progress;
    ui->pb_progress->setValue(std::clamp(position, bar.minimum(), bar.maximum()));
}

void TfrmProgress::SetMessage(const std::string& text) {
    QLabel& label = *ui->lbl_message;
    const QString message = QString::fromStdString(text);
    label.setText(message);
    QFont font = label.font();
    font.setPixelSize(fittingPixelSize(font, message, label.width(), label.height()));
    label.setFont(font);
    label.move((width() - label.width()) / 2, label.y());
}

void TfrmProgress::RunThread(QThread* worker) {
    Thread = worker;
    Terminated = false;
    // Queued, so that it runs on this thread after every update the worker handed over.
    connect(worker, &QThread::finished, this, &TfrmProgress::ThreadTerminated,
            Qt::QueuedConnection);
    worker->start();
    if (!Terminated)
        exec();
}

void TfrmProgress::ThreadTerminated() {
    // The worker frees itself from now on: it is not touched again.
    Thread = nullptr;
    Terminated = true;
    done(QDialog::Accepted);
}

void TfrmProgress::Button1Click() {
    if (Thread)
        Thread->requestInterruption();
}

void TfrmProgress::reject() {
    Button1Click();
}
