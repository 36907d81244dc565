#include "core/strings/qttranslations.h"

#include "base/uilanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void installQtTranslations(QCoreApplication& app)
{
    // Qt's texts are English as written; following the system locale instead would mix a third
    // language (German buttons in an English window) into ours.
    if (uiLanguage() != UiLanguage::Chinese)
        return;
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
