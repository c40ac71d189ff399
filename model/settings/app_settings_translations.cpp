/*
 * Finds and installs the interface translations and loads the bundled fonts from the assets
 * folder. installTranslators tries the saved locale first, then any translation whose name starts
 * with its language, then the system's UI languages, and finally "en". It writes the name that
 * loaded back into record().locale. The Qt translators then follow that name's language.
 */
#include "model/settings/app_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>

void AppSettings::availableTranslations(QStringList& lsNames) const
{
    const QStringList files =
        QDir(languagesFolder())
            .entryList(QStringList{QStringLiteral("*.qm")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& sFile : files)
        lsNames.append(sFile.left(sFile.lastIndexOf(QLatin1Char('.'))));
}

bool AppSettings::tryLoadTranslation(const QString& sName)
{
    // QTranslator::load also tries the name with ".qm" added and with trailing "_" parts cut off.
    return appTranslator.load(sName, languagesFolder());
}

void AppSettings::installTranslators()
{
    QCoreApplication::removeTranslator(&appTranslator);
    // Also the Qt translators, so that installing once more never stacks them twice.
    QCoreApplication::removeTranslator(&qtTranslator);
    QCoreApplication::removeTranslator(&qtBaseTranslator);

    QString& sLocale = settingsRecord.locale;
    bool bLoaded = tryLoadTranslation(sLocale);
    if (!bLoaded) {
        const QString sLanguage = localeLanguage(sLocale);
        QStringList lsNames;
        availableTranslations(lsNames);
        for (const QString& sName : qAsConst(lsNames)) {
            // Example: a saved "de_AT" with only "de_DE.qm" present fails the direct load. Its
            // language "de" then matches "de_DE", which loads and becomes the locale.
            if (sName.startsWith(sLanguage) && tryLoadTranslation(sName)) {
                sLocale = sName;
                bLoaded = true;
                break;
            }
        }
    }
    if (!bLoaded) {
        // The default QLocale is the system locale unless setDefault ran before, as it does at the
        // end of an earlier install.
        const QLocale defaultLocale;
        const QStringList lsUiLanguages = defaultLocale.uiLanguages();
        for (const QString& sName : lsUiLanguages) {
            if (sName != defaultLocale.name() && tryLoadTranslation(sName)) {
                sLocale = sName;
                bLoaded = true;
                break;
            }
        }
    }
    if (!bLoaded) {
        // If even "en" fails, no translator is installed and the Qt ones stay removed, while the
        // locale remains "en".
        sLocale = QStringLiteral("en");
        if (!tryLoadTranslation(sLocale))
            return;
    }

    const QString sLanguage = localeLanguage(sLocale);
    const QString sQtFolder = languagesFolder() + QStringLiteral("qt/");
    // The Qt files are looked up by language only, in "languages/qt/". Those translators are
    // installed even when their load fails.
    qtTranslator.load(QStringLiteral("qt_") + sLanguage + QStringLiteral(".qm"), sQtFolder);
    qtBaseTranslator.load(QStringLiteral("qtbase_") + sLanguage + QStringLiteral(".qm"), sQtFolder);

    QCoreApplication::installTranslator(&appTranslator);
    QCoreApplication::installTranslator(&qtTranslator);
    QCoreApplication::installTranslator(&qtBaseTranslator);
    // This also makes the chosen locale the default for later QLocale formatting.
    QLocale::setDefault(QLocale(sLocale));
}

int AppSettings::loadFonts()
{
    // Application fonts need the GUI application object.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const QString sFolder = fontsFolder();
    const QStringList files =
        QDir(sFolder).entryList(QStringList{QStringLiteral("*.ttf")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    int iLoaded = 0;
    for (const QString& sFile : files) {
        // addApplicationFont returns -1 on failure, so only fonts that loaded are counted.
        if (QFontDatabase::addApplicationFont(sFolder + sFile) >= 0)
            ++iLoaded;
    }
    return iLoaded;
}
