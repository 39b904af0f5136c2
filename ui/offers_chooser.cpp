#include "ui/offers_chooser.h"

#include <QFileDialog>

namespace {
QtOffersChooser g_realChooser;
OffersChooser* g_chooser = &g_realChooser;
}  // namespace

QStringList QtOffersChooser::Choose(QWidget* owner, const QString& startFolder) {
    // Qt's own dialog, which speaks Polish (ui/polish_locale.h); a desktop's native one
    // follows the machine's language instead.
    return QFileDialog::getOpenFileNames(owner, QString(), startFolder,
                                         QString::fromUtf8(kOffersFilter), nullptr,
                                         QFileDialog::DontUseNativeDialog);
}

OffersChooser* SetOffersChooser(OffersChooser* chooser) {
    OffersChooser* previous = g_chooser;
    g_chooser = chooser ? chooser : &g_realChooser;
    return previous;
}

QStringList ChooseOffersFiles(QWidget* owner, const QString& startFolder) {
    return g_chooser->Choose(owner, startFolder);
}
