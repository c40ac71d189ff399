#pragma once

#include "model/settings/app_settings_record.h"

#include <QString>
#include <QStringList>
#include <QTranslator>

// The one settings object of the program: the persisted settings record with its loading and saving,
// the size of the process-wide thread pool, the translators, the application fonts and the
// housekeeping of the cache and log folders. GUI thread only.
class AppSettings {
public:
    // Loads the settings, creates the folders, installs the translators and loads the fonts.
    // The assets folder holds "languages/" and "fonts/"; empty means the application folder.
    explicit AppSettings(const QString& sAssetsFolder = QString());
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    AppSettingsRecord& record() { return settingsRecord; }
    const AppSettingsRecord& record() const { return settingsRecord; }

    QString assetsFolder() const { return assets; }
    // Takes effect at the next installTranslators or loadFonts.
    void setAssetsFolder(const QString& sFolder);
    QString languagesFolder() const; // assets + "/languages/"
    QString fontsFolder() const;     // assets + "/fonts/"

    void load();
    void save();
    void saveCaches();
    void saveGeneral();
    // Everything back to its defaults but the user's name and e-mail and the last import.
    static void setDefaults(AppSettingsRecord& record);

    // Base names of the ".qm" files of the languages folder, by name ignoring case.
    void availableTranslations(QStringList& lsNames) const;
    void installTranslators();
    // Adds the ".ttf" fonts of the fonts folder; returns how many loaded.
    int loadFonts();

    bool createFolders();
    bool createCacheFolders();
    void clearCaches();
    void removeOldCacheFiles();
    void removeOldLogFolders();
    void cleanUpOnClose();
    // Moves every cache file to sNewFolder and makes it the cache folder; false (nothing moved, the
    // settings unchanged) when the new folder cannot be created.
    bool moveCaches(const QString& sNewFolder);

    static QString logFolder();    // per-user data location + "/log/"
    static QString configFolder(); // per-user configuration location + "/"

private:
    void dumpSettings() const;
    bool tryLoadTranslation(const QString& sName);

    AppSettingsRecord settingsRecord;
    QTranslator appTranslator;
    QTranslator qtTranslator;
    QTranslator qtBaseTranslator;
    QString assets;
};
