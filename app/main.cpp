// Zelk Tool: finds Zelk boards on the local network, shows their properties, reboots them
// and uploads firmware, web content and settings to them.
#include "u_frmFsOptions.h"
#include "u_frmMain.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <exception>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelk Tool"));
    // The windows speak Russian; Qt's own dialogs and buttons should too. Without the
    // translation installed they stay in English.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ru"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    try {
        TfrmMain frmMain;
        QApplication::setWindowIcon(frmMain.windowIcon());
        // Lives for the whole run, so the user's choices are offered again next time.
        frmMain.setFsOptionsWindow(new TfrmFSOptions(&frmMain));
        frmMain.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Zelk Tool"),
                              QString::fromStdString(error.what()));
        return EXIT_FAILURE;
    }
}
