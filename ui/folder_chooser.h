// Choosing a folder: the dialogs ask through ChooseFolder, so tests can install a scripted
// chooser (SetFolderChooser) in place of the real folder dialog. GUI thread only.
#pragma once

#include <QString>

class QWidget;

class FolderChooser {
  public:
    virtual ~FolderChooser() = default;
    // The folder's path, or an empty text when the user cancelled or picked nothing that has a
    // file-system path.
    virtual QString Choose(QWidget* owner, const QString& title) = 0;
};

// The real chooser: the platform's folder dialog, folders only, starting at the root.
class QtFolderChooser : public FolderChooser {
  public:
    QString Choose(QWidget* owner, const QString& title) override;
};

// Installs `chooser` (not owned; null restores the real one); returns the previous one.
FolderChooser* SetFolderChooser(FolderChooser* chooser);

// Asks the installed chooser.
QString ChooseFolder(QWidget* owner, const QString& title);
