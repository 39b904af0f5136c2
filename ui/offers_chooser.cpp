#include "ui/offers_chooser.h"

#include <QFileDialog>

namespace {
QtOffersChooser g_realChooser;
OffersChooser* g_chooser = &g_realChooser;
}  // namespace

QStringList QtOffersChooser::Choose(QWidget* owner, const QString& startFolder) {
    return QFileDialog::getOpenFileNames(owner, QString(), startFolder,
                                         QString::fromUtf8(kOffersFilter));
}

OffersChooser* SetOffersChooser(OffersChooser* chooser) {
    OffersChooser* previous = g_chooser;
    g_chooser = chooser ? chooser : &g_realChooser;
    return previous;
}

QStringList ChooseOffersFiles(QWidget* owner, const QString& startFolder) {
    return g_chooser->Choose(owner, startFolder);
}
