#include <QApplication>
#include <QStyleFactory>

#include "app/export_app.h"
#include "net/inet.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ovr-eksport"));
    // The dialogs are drawn in their own colours; Fusion takes them everywhere.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    return CExportApp(InternetGlobalInit).InitInstance();
}
