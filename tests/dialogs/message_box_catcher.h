// Answers the modal message boxes a window opens while a test drives it, so that their
// exec() returns, and records what each box said.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

namespace zelk::test {

class MessageBoxCatcher : public QObject {
  public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
    };

    // Starts watching at once; each box is answered with its OK button.
    MessageBoxCatcher();

    const QList<Box>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }

  private:
    void answerOpenBox();

    QTimer timer_;
    QList<Box> boxes_;
};

} // namespace zelk::test
