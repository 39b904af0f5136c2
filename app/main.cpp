#include <QApplication>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTranslator>

#include "app/cli_export.h"
#include "app/command_line.h"
#include "app/export_app.h"
#include "net/inet.h"

int main(int argc, char** argv) {
    // The command line runs without a display: it must come before any QApplication.
    if (WantsCommandLine(argc, argv)) return RunCommandLine(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ovr-eksport"));
    // The dialogs are drawn in their own colours; Fusion takes them everywhere.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Qt's own dialogs (the file dialog) speak Polish like the rest of the program.
    QTranslator qtPolish;
    if (qtPolish.load(QStringLiteral("qtbase_pl"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtPolish);
    return CExportApp(InternetGlobalInit).InitInstance();
}
