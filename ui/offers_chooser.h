// Choosing the offers files: the main window asks through ChooseOffersFiles, so tests can
// install a scripted chooser (SetOffersChooser) in place of the real file dialog. GUI thread
// only.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The file dialog's filter.
inline constexpr const char* kOffersFilter = "Wszystkie Pliki Eksportu (*.txt *.xml *.zip *.csv)";

class OffersChooser {
  public:
    virtual ~OffersChooser() = default;
    // The full paths of the files picked, in the dialog's order; empty when cancelled. The
    // dialog opens in `startFolder` (the user's home when that is no folder) with `selected`
    // (files there) already picked, so that Enter takes them again.
    virtual QStringList Choose(QWidget* owner, const QString& startFolder,
                               const QStringList& selected) = 0;
};

// The real chooser: Qt's file-open dialog, which allows several files.
class QtOffersChooser : public OffersChooser {
  public:
    QStringList Choose(QWidget* owner, const QString& startFolder,
                       const QStringList& selected) override;
};

// Installs `chooser` (not owned; null restores the real one); returns the previous one.
OffersChooser* SetOffersChooser(OffersChooser* chooser);

// Asks the installed chooser.
QStringList ChooseOffersFiles(QWidget* owner, const QString& startFolder,
                              const QStringList& selected = {});
