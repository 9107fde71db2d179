// The small modal window under which a worker runs: one line of message, a progress bar
// and "Прервать". It closes by itself when its worker ends.
#pragma once

#include "sinks.h"

#include <QDialog>
#include <QPointer>
#include <QThread>
#include <memory>
#include <string>

namespace Ui {
class TfrmProgress;
}

class TfrmProgress : public QDialog, public zelk::ProgressSink {
    Q_OBJECT
  public:
    explicit TfrmProgress(QWidget* parent = nullptr);
    ~TfrmProgress() override;

    // Progress sink; the worker's calls from its own thread arrive through the hand-off.
    void SetMax(int maximum) override;
    void StepPosition() override;
    int GetPosition() override { return Position; }
    void SetPosition(int position) override;
    void SetMessage(const std::string& text) override;

    // Attaches ThreadTerminated to the worker's end, only then starts it, and shows the
    // window modally until the worker has ended. The worker is not owned.
    void RunThread(QThread* worker);

  public slots:
    // The worker has ended: ends the modal run, or keeps it from beginning.
    void ThreadTerminated();
    // Asks the worker to stop; the window stays until the worker has ended.
    void Button1Click();

  protected:
    // Esc, and any other attempt to dismiss the window, only asks the worker to stop.
    void reject() override;

  private:
    std::unique_ptr<Ui::TfrmProgress> ui;
    // The worker being run; cleared when it has ended, as it then frees itself.
    QPointer<QThread> Thread;
    // The position as last set through the sink; the bar only draws it.
    int Position = 0;
    bool Terminated = false;
};
