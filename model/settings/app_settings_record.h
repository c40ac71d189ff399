#pragma once

#include "model/settings/cache_settings.h"
#include "model/settings/general_settings.h"
#include "model/settings/mail_account.h"
#include "model/settings/synchro_settings.h"

#include <QString>
#include <cstdint>

// "de_DE" -> "de"; a name without "_" is kept whole.
QString localeLanguage(const QString& sLocaleName);

// The system locale's language, the default interface language.
QString systemLanguage();

// The persisted user settings of the program, copied by value.
struct AppSettingsRecord {
    QString locale = systemLanguage(); // base name of a translation file, or a locale name
    uint16_t logRetentionDays = 7;     // log folders older than this many days are deleted; not persisted
    GeneralSettings general;
    CacheSettings caches;
    // The engine keeps a pointer to it. Its synchroParams.useCaches and cacheFolder (the applied
    // cache settings) always follow caches.save and caches.folderPath.
    SynchroSettings sync;
    QString lastImport; // the XML file imported last
    MailAccount mailAccount;
};
