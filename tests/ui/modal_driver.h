// Answers the modal windows that a window under test opens, from inside their own event
// loops, and records what each showed.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

namespace zelk::test {

class ModalDriver : public QObject {
  public:
    struct Seen {
        QString className;
        QString title;
        QString text; // a message box's text
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons; // a message box's button texts
    };
    // Called once for each modal window when it first shows; returns when it has done its
    // part (it may close the window). Message boxes without a handler get their first
    // accepting button.
    using Handler = std::function<void(QWidget*)>;

    ModalDriver();

    void onWindow(Handler handler) { handler_ = std::move(handler); }
    const QList<Seen>& seen() const { return seen_; }
    // How many windows of this class were seen.
    int count(const QString& className) const;
    // The message boxes among them.
    QList<Seen> boxes() const;

    // Clicks the button of a message box whose text is given.
    static bool clickButton(QMessageBox* box, const QString& text);

  private:
    void poll();

    QTimer timer_;
    Handler handler_;
    QPointer<QWidget> current_;
    QList<Seen> seen_;
};

} // namespace zelk::test
