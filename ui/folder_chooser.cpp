#include "ui/folder_chooser.h"

#include <QAction>
#include <QFileDialog>
#include <QToolButton>

namespace {

QtFolderChooser g_qtChooser;
FolderChooser* g_chooser = nullptr;

}  // namespace

QString QtFolderChooser::Choose(QWidget* owner, const QString& title) {
    // Qt's own dialog, which speaks Polish (ui/polish_locale.h). It only picks a folder: no
    // folder is made, renamed or deleted from here (ReadOnly), and the "new folder" button
    // and menu entry are gone rather than greyed.
    QFileDialog dialog(owner, title, QStringLiteral("/"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog |
                      QFileDialog::ReadOnly);
    if (auto* button = dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton")))
        button->hide();
    for (QAction* action : dialog.findChildren<QAction*>(QStringLiteral("qt_new_folder_action")))
        action->setVisible(false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

FolderChooser* SetFolderChooser(FolderChooser* chooser) {
    FolderChooser* previous = g_chooser;
    g_chooser = chooser;
    return previous;
}

QString ChooseFolder(QWidget* owner, const QString& title) {
    return (g_chooser ? *g_chooser : static_cast<FolderChooser&>(g_qtChooser)).Choose(owner, title);
}
