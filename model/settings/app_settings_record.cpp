/*
 * Derives a language from a locale name, which gives the default interface language of the
 * settings record.
 */
#include "model/settings/app_settings_record.h"

#include <QLocale>

QString localeLanguage(const QString& sLocaleName)
{
    const int iCut = sLocaleName.lastIndexOf(QLatin1Char('_'));
    return iCut < 0 ? sLocaleName : sLocaleName.left(iCut);
}

QString systemLanguage()
{
    return localeLanguage(QLocale::system().name());
}
