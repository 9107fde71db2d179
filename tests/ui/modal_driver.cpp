/*
 * Watches every object of the application through an event filter that is installed for the
 * driver's lifetime, and records each modal top-level window when it receives its Show event. For
 * message boxes it also captures the text, icon and button texts at that moment. The answer waits
 * for a zero-delay timer, so it runs inside the window's own modal loop. The onWindow handler
 * answers when one is set. Otherwise a message box gets its first accept or yes button, or is
 * rejected, and other windows are left open.
 */
#include "modal_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zelk::test {

ModalDriver::ModalDriver() {
    qApp->installEventFilter(this);
}

ModalDriver::~ModalDriver() {
    qApp->removeEventFilter(this);
}

int ModalDriver::count(const QString& className) const {
    int n = 0;
    for (const Seen& s : seen_)
        n += s.className == className ? 1 : 0;
    return n;
}

QList<ModalDriver::Seen> ModalDriver::boxes() const {
    QList<Seen> result;
    for (const Seen& s : seen_)
        if (s.className == QLatin1String("QMessageBox"))
            result.append(s);
    return result;
}

bool ModalDriver::clickButton(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            button->click();
            return true;
        }
    }
    return false;
}

bool ModalDriver::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || !window->isModal())
        return false;
    Seen seen{QString::fromLatin1(window->metaObject()->className()),
              window->windowTitle(),
              {},
              QMessageBox::NoIcon,
              {}};
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen.buttons.append(button->text());
    }
    seen_.append(seen);
    if (shown_)
        shown_(window);
    // The modal run begins after the window is shown; answer from inside it.
    QPointer<QWidget> guard(window);
    // The QPointer guard skips the answer if the window was destroyed or already hidden before the
    // timer fired.
    QTimer::singleShot(0, this, [this, guard] {
        if (guard && guard->isVisible())
            answer(guard);
    });
    return false;
}

void ModalDriver::answer(QWidget* window) {
    if (handler_) {
        handler_(window);
        return;
    }
    auto* box = qobject_cast<QMessageBox*>(window);
    if (!box)
        return;
    // Buttons are tried in the box's own order, so the first accept or yes role wins; a box with
    // neither is closed through reject.
    for (QAbstractButton* button : box->buttons()) {
        const QMessageBox::ButtonRole role = box->buttonRole(button);
        if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) {
            button->click();
            return;
        }
    }
    box->reject();
}

} // namespace zelk::test
