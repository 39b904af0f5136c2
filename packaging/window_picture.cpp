// Draws the program's main window, idle as the user first meets it, into a PNG file: the
// screenshot of the package's AppStream data.
//
//   ovr-window-picture FILE.png
#include <QApplication>
#include <QStyleFactory>
#include <cstdio>

#include "ui/export_dlg.h"
#include "ui/polish_locale.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Set up as the program is (app/main.cpp).
    UsePolishLocale();
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    InstallPolishTranslations();
    CExportDlg window;
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
