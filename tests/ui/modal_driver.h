// Answers the modal windows that a window under test opens, from inside their own event
// loops, and records what each showed. Every modal window is seen when it is shown, however
// briefly it stays.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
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
    using Handler = std::function<void(QWidget*)>;

    ModalDriver();
    ~ModalDriver() override;

    // Runs at once when a modal window is shown, before its event loop starts: it may look,
    // but must not close the window.
    void onShown(Handler handler) { shown_ = std::move(handler); }
    // Runs inside the modal window's event loop and may close it. Message boxes without a
    // handler get their first accepting button; other windows are left alone.
    void onWindow(Handler handler) { handler_ = std::move(handler); }

    const QList<Seen>& seen() const { return seen_; }
    // How many windows of this class were shown.
    int count(const QString& className) const;
    // The message boxes among them.
    QList<Seen> boxes() const;

    // Clicks the button of a message box whose text is given.
    static bool clickButton(QMessageBox* box, const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void answer(QWidget* window);

    Handler shown_;
    Handler handler_;
    QList<Seen> seen_;
};

} // namespace zelk::test
