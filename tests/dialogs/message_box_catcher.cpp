/*
 * Polls every 10 ms, including inside a box's own modal loop, for the active modal widget; when it
 * is a visible QMessageBox, records its title, text, icon and buttons, then clicks OK, or rejects
 * the box when it has no OK button, so that its exec() returns.
 */
#include "message_box_catcher.h"

#include <QAbstractButton>
#include <QApplication>

namespace zelk::test {

MessageBoxCatcher::MessageBoxCatcher() {
    // The timer also fires inside the box's own modal event loop.
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &MessageBoxCatcher::answerOpenBox);
    timer_.start();
}

void MessageBoxCatcher::answerOpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    boxes_.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->reject();
}

} // namespace zelk::test
