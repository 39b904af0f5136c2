#include "ui/folder_chooser.h"

#include <QFileDialog>

namespace {

QtFolderChooser g_qtChooser;
FolderChooser* g_chooser = nullptr;

}  // namespace

QString QtFolderChooser::Choose(QWidget* owner, const QString& title) {
    // Qt's own dialog, which speaks Polish (ui/polish_locale.h).
    return QFileDialog::getExistingDirectory(
        owner, title, QStringLiteral("/"),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

FolderChooser* SetFolderChooser(FolderChooser* chooser) {
    FolderChooser* previous = g_chooser;
    g_chooser = chooser;
    return previous;
}

QString ChooseFolder(QWidget* owner, const QString& title) {
    return (g_chooser ? *g_chooser : static_cast<FolderChooser&>(g_qtChooser)).Choose(owner, title);
}
