#include "ui/polish_locale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void UsePolishLocale() {
    // LC_ALL outranks the other locale variables. The C library follows it too where the
    // machine has a Polish locale, as the agencies' machines do.
    qputenv("LC_ALL", "pl_PL.UTF-8");
    // The file types' names follow the default locale rather than the system one.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
}

bool InstallPolishTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_pl"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
