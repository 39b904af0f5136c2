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
    // `startFolder`: where it opens; the user's home when empty or no folder.
    virtual QString Choose(QWidget* owner, const QString& title, const QString& startFolder) = 0;
};

// The real chooser: Qt's folder dialog, folders only.
class QtFolderChooser : public FolderChooser {
  public:
    QString Choose(QWidget* owner, const QString& title, const QString& startFolder) override;
};

// Installs `chooser` (not owned; null restores the real one); returns the previous one.
FolderChooser* SetFolderChooser(FolderChooser* chooser);

// Asks the installed chooser.
QString ChooseFolder(QWidget* owner, const QString& title, const QString& startFolder);

// `folder` when it is an existing folder, else the user's home: where a file dialog opens.
QString StartFolderOr(const QString& folder);
