#include <QApplication>
#include <QStyleFactory>

#include "app/export_app.h"
#include "cli/cli_export.h"
#include "cli/command_line.h"
#include "net/inet.h"
#include "start/start_up.h"
#include "ui/polish_locale.h"

int main(int argc, char** argv) {
    MakeStandardDescriptorsSafe();  // before anything opens a file
    // The command line runs without a display: it must come before any QApplication.
    if (WantsCommandLine(argc, argv)) return RunCommandLine(argc, argv);
    UsePolishLocale();  // before QApplication, which reads the locale
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ovr-eksport"));
    // The dialogs are drawn in their own colours; Fusion takes them everywhere.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Qt's own dialogs (the file dialog) speak Polish like the rest of the program.
    InstallPolishTranslations();
    return CExportApp(InternetGlobalInit).InitInstance();
}
