#include "ui/offers_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "ui/folder_chooser.h"

namespace {
QtOffersChooser g_realChooser;
OffersChooser* g_chooser = &g_realChooser;
}  // namespace

QStringList QtOffersChooser::Choose(QWidget* owner, const QString& startFolder,
                                    const QStringList& selected) {
    // Qt's own dialog, which speaks Polish (ui/polish_locale.h); a desktop's native one
    // follows the machine's language instead.
    QFileDialog dialog(owner, QString(), StartFolderOr(startFolder),
                       QString::fromUtf8(kOffersFilter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Several names go into the name field quoted, as the dialog writes them itself.
    QStringList names;
    for (const QString& path : selected) {
        const QFileInfo file(path);
        if (file.isFile() && file.absoluteDir() == dialog.directory()) names << file.fileName();
    }
    if (names.size() == 1)
        dialog.selectFile(names.front());
    else if (names.size() > 1)
        dialog.selectFile(QLatin1Char('"') + names.join(QStringLiteral("\" \"")) +
                          QLatin1Char('"'));
    if (dialog.exec() != QDialog::Accepted) return {};
    // Paths as the system writes them: they are shown, stored and compared as text.
    QStringList chosen;
    for (const QString& path : dialog.selectedFiles()) chosen << QDir::toNativeSeparators(path);
    return chosen;
}

OffersChooser* SetOffersChooser(OffersChooser* chooser) {
    OffersChooser* previous = g_chooser;
    g_chooser = chooser ? chooser : &g_realChooser;
    return previous;
}

QStringList ChooseOffersFiles(QWidget* owner, const QString& startFolder,
                              const QStringList& selected) {
    return g_chooser->Choose(owner, startFolder, selected);
}
