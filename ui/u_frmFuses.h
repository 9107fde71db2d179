// The startup settings of the device's 14 GPIO pins: for each pin whether it starts as
// output, as input or unconfigured, and whether its level is high. Shows the configuration
// the device record holds and writes the new one through the record.
#pragma once

#include <QDialog>
#include <memory>

class QCheckBox;
class QKeyEvent;
class TZelkWebInfo;

namespace Ui {
class TfrmFuses;
}

class TfrmFuses : public QDialog {
    Q_OBJECT

  public:
    // The record is used, not owned; it must outlive the window.
    explicit TfrmFuses(TZelkWebInfo* record, QWidget* parent = nullptr);
    ~TfrmFuses() override;

  protected:
    // The window has no cancel button: Escape does not close it.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QCheckBox* outBox(int pin) const;
    QCheckBox* levelBox(int pin) const;
    void load();
    void cbOut0Change(QCheckBox* sender);
    void Button1Click();
    void Button2Click();

    TZelkWebInfo* record_;
    std::unique_ptr<Ui::TfrmFuses> ui;
};
