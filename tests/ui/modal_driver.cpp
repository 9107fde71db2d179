#include "modal_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

namespace zelk::test {

ModalDriver::ModalDriver() {
    // The timer also fires inside the modal windows' own event loops.
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &ModalDriver::poll);
    timer_.start();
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

void ModalDriver::poll() {
    QWidget* window = QApplication::activeModalWidget();
    if (!window || !window->isVisible()) {
        current_ = nullptr; // the same window shown again counts again
        return;
    }
    if (window == current_)
        return;
    current_ = window;
    Seen seen{QString::fromLatin1(window->metaObject()->className()),
              window->windowTitle(),
              {},
              QMessageBox::NoIcon,
              {}};
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box) {
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen.buttons.append(button->text());
    }
    seen_.append(seen);
    if (handler_) {
        handler_(window);
        return;
    }
    if (box) {
        for (QAbstractButton* button : box->buttons()) {
            const QMessageBox::ButtonRole role = box->buttonRole(button);
            if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) {
                button->click();
                return;
            }
        }
        box->reject();
    }
}

} // namespace zelk::test
