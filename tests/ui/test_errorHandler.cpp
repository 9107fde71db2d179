// The general error handler's second choice: ending the program. It ends every event loop
// for good, so it has a test program of its own.
#include "driven_main_window.h"
#include "modal_driver.h"
#include "temp_dir.h"

#include <QEventLoop>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using zelk::test::DrivenMainWindow;
using zelk::test::ModalDriver;

class TestErrorHandler : public QObject {
    Q_OBJECT
  private slots:
    void endTheProgram();
};

void TestErrorHandler::endTheProgram() {
    zelk::test::TempDir home;
    qputenv("HOME", QByteArray::fromStdString(home.path()));
    DrivenMainWindow window;
    window.show();
    window.appendDevice("02:5A:00:00:00:01", zelk::test::makeRecord({}));
    window.findChild<QListWidget*>("lv_devices")->setCurrentRow(0);
    window.firmwareFile = QString::fromStdString(home.file("missing.bin"));

    ModalDriver driver;
    driver.onWindow([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // Going on is what Enter and Esc choose; ending is asked for explicitly.
            QCOMPARE(box->defaultButton()->text(), QStringLiteral("Продолжить"));
            QCOMPARE(box->escapeButton()->text(), QStringLiteral("Продолжить"));
            ModalDriver::clickButton(box, QStringLiteral("Завершить программу"));
        }
    });
    auto* button = window.findChild<QToolBar*>("ToolBar1")->findChild<QToolButton*>("ToolButton2");
    QEventLoop loop; // stands for the program's event loop
    QTimer::singleShot(0, &window, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(100); });
    QCOMPARE(loop.exec(), EXIT_FAILURE);
    QCOMPARE(driver.boxes().size(), 1);
    QCOMPARE(driver.boxes().constFirst().title, QStringLiteral("Zelk Tool"));
}

QTEST_MAIN(TestErrorHandler)
#include "test_errorHandler.moc"
