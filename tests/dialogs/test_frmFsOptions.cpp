// The file-system options window: its design, the enablement rules, what it hands to the
// file-system command, and that one instance keeps the user's choices.
#include "u_frmFsOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>

namespace {

// Finds a control by object name and stops the whole run with qFatal when it is missing, so
// callers never dereference null.
template <typename T> T* child(QWidget& window, const char* name) {
    T* widget = window.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// Shows the window modelessly and waits until it has the focus.
void showActive(QDialog& window) {
    // Key clicks go to the focus widget, so the tests that type or tab need the window shown and
    // active first.
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// The dialog's result once it has been closed by one user action.
int resultAfter(QDialog& window, const std::function<void()>& action) {
    // The spy exists before the window is shown, so a finished signal emitted during the action is
    // counted.
    QSignalSpy finished(&window, &QDialog::finished);
    showActive(window);
    action();
    // -1 matches no dialog result, since Rejected is 0 and Accepted is 1. So an action that closed
    // nothing, or closed the window twice, fails the comparison.
    if (finished.count() != 1)
        return -1;
    return finished.takeFirst().at(0).toInt();
}

} // namespace

// Each private slot is one test; QTest runs a slot's _data function first and then the slot once
// for each row it adds.
class TestFrmFsOptions : public QObject {
    Q_OBJECT

  private slots:
    void design_data();
    void design();
    void designWindow();
    void tabOrder();
    void defaultsGiveJsCssAnd512();
    void unTickingGzipDisablesTheCompressionControls();
    void reTickingGzipEnablesSizeOnlyWithUseSize();
    void useSizeSwitchesSize();
    void sizeTakesDigitsOnly();
    void results_data();
    void results();
    void choicesStayBetweenShowings();
};

// One row per control: object name, geometry in window coordinates, and the caption or initial
// text; edExts starts empty.
void TestFrmFsOptions::design_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::newRow("cbGzip") << "cbGzip" << QRect(8, 8, 209, 26) << "Использовать gzip-сжатие";
    QTest::newRow("cbJs") << "cbJs" << QRect(40, 40, 125, 26) << "JS файлы (.js)";
    QTest::newRow("cbCSS") << "cbCSS" << QRect(40, 72, 148, 26) << "CSS файлы (.css)";
    QTest::newRow("Label1") << "Label1" << QRect(40, 106, 46, 16) << "другие";
    QTest::newRow("edExts") << "edExts" << QRect(96, 104, 304, 22) << "";
    QTest::newRow("Label2") << "Label2" << QRect(120, 128, 265, 16)
                            << "указать с лидирующей точкой через ;";
    QTest::newRow("cbUseSize") << "cbUseSize" << QRect(40, 151, 121, 26) << "Размер более";
    QTest::newRow("edSize") << "edSize" << QRect(168, 154, 57, 22) << "512";
    QTest::newRow("Label4") << "Label4" << QRect(226, 156, 31, 16) << "байт";
    QTest::newRow("cbMinify") << "cbMinify" << QRect(8, 184, 143, 26) << "Уменьшать HTML";
    QTest::newRow("Button1") << "Button1" << QRect(267, 213, 75, 25) << "OK";
    QTest::newRow("Button2") << "Button2" << QRect(340, 213, 75, 25) << "Отмена";
}

// Every listed control must start enabled and every check box ticked; Label2 alone is italic. A
// line edit's caption column is compared with its text.
void TestFrmFsOptions::design() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    TfrmFSOptions window;
    auto* widget = window.findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->geometry(), geometry);
    QVERIFY(widget->isEnabled());
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        QCOMPARE(box->text(), caption);
        QVERIFY(box->isChecked());
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        QCOMPARE(button->text(), caption);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->font().italic(), name == "Label2");
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QCOMPARE(edit->text(), caption);
    }
}

// Equal minimum and maximum sizes mean the window cannot be resized. Button1 being the default is
// what lets Enter accept the dialog in the results test.
void TestFrmFsOptions::designWindow() {
    TfrmFSOptions window;
    QCOMPARE(window.windowTitle(), QString("Параметры файловой системы"));
    QCOMPARE(window.size(), QSize(425, 242));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(window.windowFlags().testFlag(Qt::Tool));
    QVERIFY(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(child<QPushButton>(window, "Button1")->isDefault());
    QVERIFY(!child<QPushButton>(window, "Button2")->isDefault());
}

// The list ends with cbGzip again, so the last Tab must wrap round to the first control. The order
// is the window's own rather than the layout's; for example, Button1 follows edExts and comes
// before cbUseSize.
void TestFrmFsOptions::tabOrder() {
    TfrmFSOptions window;
    showActive(window);
    const QStringList order{"cbGzip",    "cbJs",   "cbCSS",   "edExts",   "Button1",
                            "cbUseSize", "edSize", "Button2", "cbMinify", "cbGzip"};
    child<QCheckBox>(window, "cbGzip")->setFocus();
    for (const QString& name : order) {
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

// With JS and CSS ticked and no other extensions, the list is each ticked extension followed by
// ';'. The threshold is the number read from "512".
void TestFrmFsOptions::defaultsGiveJsCssAnd512() {
    TfrmFSOptions window;
    const zelk::FsOptionsWindowState state = window.state();
    QVERIFY(state.gzip && state.js && state.css && state.useSize && state.minify);
    QCOMPARE(state.otherExts, std::string());
    QCOMPARE(state.sizeText, std::string("512"));
    const zelk::FsUploadOptions options = zelk::assembleOptions(state);
    QCOMPARE(options.extensionList, std::string(".js;.css;"));
    QCOMPARE(options.sizeThreshold, 512);
    QVERIFY(options.reduceHtml);
}

// Unticking gzip disables exactly the five compression controls; the labels, minify and both
// buttons stay enabled.
void TestFrmFsOptions::unTickingGzipDisablesTheCompressionControls() {
    TfrmFSOptions window;
    showActive(window);
    QTest::mouseClick(child<QCheckBox>(window, "cbGzip"), Qt::LeftButton);
    QVERIFY(!child<QCheckBox>(window, "cbGzip")->isChecked());
    for (const char* name : {"cbJs", "cbCSS", "edExts", "cbUseSize", "edSize"})
        QVERIFY2(!child<QWidget>(window, name)->isEnabled(), name);
    for (const char* name :
         {"cbGzip", "cbMinify", "Label1", "Label2", "Label4", "Button1", "Button2"})
        QVERIFY2(child<QWidget>(window, name)->isEnabled(), name);
    // Disabling keeps ticks and texts.
    for (const char* name : {"cbJs", "cbCSS", "cbUseSize"})
        QVERIFY2(child<QCheckBox>(window, name)->isChecked(), name);
    QCOMPARE(child<QLineEdit>(window, "edSize")->text(), QString("512"));
}

// Two clicks return gzip to ticked and re-enable all five controls. Once useSize is unticked,
// another gzip off/on round enables everything except edSize, which follows useSize.
void TestFrmFsOptions::reTickingGzipEnablesSizeOnlyWithUseSize() {
    TfrmFSOptions window;
    showActive(window);
    auto* gzip = child<QCheckBox>(window, "cbGzip");
    auto* useSize = child<QCheckBox>(window, "cbUseSize");
    auto* size = child<QLineEdit>(window, "edSize");

    QTest::mouseClick(gzip, Qt::LeftButton);
    QTest::mouseClick(gzip, Qt::LeftButton);
    for (const char* name : {"cbJs", "cbCSS", "edExts", "cbUseSize", "edSize"})
        QVERIFY2(child<QWidget>(window, name)->isEnabled(), name);

    QTest::mouseClick(useSize, Qt::LeftButton);
    QVERIFY(!size->isEnabled());
    QTest::mouseClick(gzip, Qt::LeftButton);
    QTest::mouseClick(gzip, Qt::LeftButton);
    for (const char* name : {"cbJs", "cbCSS", "edExts", "cbUseSize"})
        QVERIFY2(child<QWidget>(window, name)->isEnabled(), name);
    QVERIFY(!size->isEnabled());
}

// useSize alone switches edSize, in both directions.
void TestFrmFsOptions::useSizeSwitchesSize() {
    TfrmFSOptions window;
    showActive(window);
    auto* useSize = child<QCheckBox>(window, "cbUseSize");
    auto* size = child<QLineEdit>(window, "edSize");
    QTest::mouseClick(useSize, Qt::LeftButton);
    QVERIFY(!useSize->isChecked());
    QVERIFY(!size->isEnabled());
    QTest::mouseClick(useSize, Qt::LeftButton);
    QVERIFY(size->isEnabled());
}

// selectAll makes the typed text replace "512". Every non-digit is dropped, so "1a0-2 4.x" leaves
// "1024". edExts takes any text, including blanks and upper case.
void TestFrmFsOptions::sizeTakesDigitsOnly() {
    TfrmFSOptions window;
    showActive(window);
    auto* size = child<QLineEdit>(window, "edSize");
    size->selectAll();
    QTest::keyClicks(size, "1a0-2 4.x");
    QCOMPARE(size->text(), QString("1024"));
    auto* exts = child<QLineEdit>(window, "edExts");
    QTest::keyClicks(exts, ".svg; .TXT");
    QCOMPARE(exts->text(), QString(".svg; .TXT"));
}

// The action is either a button's object name or one of the keywords Enter, Escape and close,
// which the test turns into input.
void TestFrmFsOptions::results_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("OK button") << "Button1" << int(QDialog::Accepted);
    QTest::newRow("Enter") << "Enter" << int(QDialog::Accepted);
    QTest::newRow("Отмена button") << "Button2" << int(QDialog::Rejected);
    QTest::newRow("Escape") << "Escape" << int(QDialog::Rejected);
    QTest::newRow("close button") << "close" << int(QDialog::Rejected);
}

// Enter and Escape are sent to edExts, so they reach the dialog through a focused line edit, as
// they would while the user types.
void TestFrmFsOptions::results() {
    QFETCH(QString, action);
    QFETCH(int, result);
    TfrmFSOptions window;
    const int got = resultAfter(window, [&] {
        if (action == "Enter")
            QTest::keyClick(child<QLineEdit>(window, "edExts"), Qt::Key_Return);
        else if (action == "Escape")
            QTest::keyClick(child<QLineEdit>(window, "edExts"), Qt::Key_Escape);
        else if (action == "close")
            window.close();
        else
            QTest::mouseClick(child<QPushButton>(window, qPrintable(action)), Qt::LeftButton);
    });
    QCOMPARE(got, result);
    // Every way of finishing also hides the window.
    QVERIFY(!window.isVisible());
}

// The same window object is shown twice. Before OK, js, useSize, minify and gzip are unticked and
// ".svg" is typed, and the second showing must present exactly that state.
void TestFrmFsOptions::choicesStayBetweenShowings() {
    TfrmFSOptions window;
    showActive(window);
    QTest::mouseClick(child<QCheckBox>(window, "cbJs"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(window, "edExts"), ".svg");
    QTest::mouseClick(child<QCheckBox>(window, "cbUseSize"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(window, "cbMinify"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(window, "cbGzip"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(window, "Button1"), Qt::LeftButton);
    QVERIFY(!window.isVisible());

    showActive(window);
    const zelk::FsOptionsWindowState state = window.state();
    QVERIFY(!state.gzip);
    QVERIFY(!state.js);
    QVERIFY(state.css);
    QCOMPARE(state.otherExts, std::string(".svg"));
    QVERIFY(!state.useSize);
    // Unticking useSize leaves the size text as it was.
    QCOMPARE(state.sizeText, std::string("512"));
    QVERIFY(!state.minify);
    for (const char* name : {"cbJs", "cbCSS", "edExts", "cbUseSize", "edSize"})
        QVERIFY2(!child<QWidget>(window, name)->isEnabled(), name);

    // Cancel undoes nothing either: the next showing has the controls as they were left.
    QTest::mouseClick(child<QCheckBox>(window, "cbGzip"), Qt::LeftButton);
    // Escape here goes to the window itself rather than to a child control.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    showActive(window);
    QVERIFY(window.state().gzip);
    // Re-ticking gzip before the cancel kept it ticked, yet edSize stays disabled because useSize
    // is still unticked.
    QVERIFY(!child<QLineEdit>(window, "edSize")->isEnabled());
}

QTEST_MAIN(TestFrmFsOptions)
#include "test_frmFsOptions.moc"
