#include "ui/folder_chooser.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QToolButton>

namespace {

QtFolderChooser g_qtChooser;
FolderChooser* g_chooser = nullptr;

}  // namespace

QString StartFolderOr(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QString QtFolderChooser::Choose(QWidget* owner, const QString& title, const QString& startFolder) {
    // Qt's own dialog, which speaks Polish (ui/polish_locale.h). It only picks a folder: no
    // folder is made, renamed or deleted from here (ReadOnly), and the "new folder" button
    // and menu entry are gone rather than greyed.
    QFileDialog dialog(owner, title, StartFolderOr(startFolder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog |
                      QFileDialog::ReadOnly);
    if (auto* button = dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton")))
        button->hide();
    for (QAction* action : dialog.findChildren<QAction*>(QStringLiteral("qt_new_folder_action")))
        action->setVisible(false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

FolderChooser* SetFolderChooser(FolderChooser* chooser) {
    FolderChooser* previous = g_chooser;
    g_chooser = chooser;
    return previous;
}

QString ChooseFolder(QWidget* owner, const QString& title, const QString& startFolder) {
    return (g_chooser ? *g_chooser : static_cast<FolderChooser&>(g_qtChooser))
        .Choose(owner, title, startFolder);
}
