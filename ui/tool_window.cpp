#include "tool_window.h"

#include <QDialog>
#include <QEvent>
#include <QTimer>

namespace {

class ActivateWhenShown : public QObject {
  public:
    explicit ActivateWhenShown(QDialog& window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once the show has gone through the window system, as a click into it would.
        if (watched == &window_ && event->type() == QEvent::Show)
            QTimer::singleShot(0, &window_, [w = &window_] {
                // Unless it was closed again in the meantime.
                if (!w->isVisible())
                    return;
                w->raise();
                w->activateWindow();
            });
        return false;
    }

  private:
    QDialog& window_;
};

} // namespace

void makeToolWindow(QDialog& window) {
    window.setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    window.setFixedSize(window.size());
    window.installEventFilter(new ActivateWhenShown(window));
}
