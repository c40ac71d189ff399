/*
 * Loads and saves the application's settings record through QSettings, group by group, and sets up
 * the assets folder, thread pool, folders, translators and fonts at construction. load reads each
 * key with the record's current value as its default, then logs a summary. save writes the cache
 * and general keys in two passes, each opening its own QSettings. setDefaults fills a record
 * without touching the store.
 */
#include "model/settings/app_settings.h"

#include "model/settings/settings_group.h"
#include "model/settings/settings_keys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

namespace keys = settingsKeys;

namespace {
// Reads a key with the field's current value as default, so a missing key keeps the default.
template <typename T> QVariant valueOr(const QSettings& store, const char* sKey, const T& current)
{
    return store.value(QLatin1String(sKey), QVariant::fromValue(current));
}
} // namespace

AppSettings::AppSettings(const QString& sAssetsFolder)
{
    // The assets folder is set first because languagesFolder and fontsFolder build on it. The
    // global thread pool gets at least 8 threads, or more when the machine reports more.
    setAssetsFolder(sAssetsFolder);
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(QThread::idealThreadCount(), 8));
    load();
    createFolders();
    installTranslators();
    loadFonts();
}

void AppSettings::setAssetsFolder(const QString& sFolder)
{
    // An empty folder means the executable's directory. One trailing slash is dropped so the
    // folder getters can append "/languages/" and "/fonts/" without doubling it.
    assets = sFolder.isEmpty() ? QCoreApplication::applicationDirPath() : sFolder;
    if (assets.endsWith(QLatin1Char('/')))
        assets.chop(1);
}

QString AppSettings::languagesFolder() const
{
    return assets + QStringLiteral("/languages/");
}

QString AppSettings::fontsFolder() const
{
    return assets + QStringLiteral("/fonts/");
}

void AppSettings::load()
{
    AppSettingsRecord& r = settingsRecord;
    QSettings store;

    // Keys live in named groups, and each read must sit between its group's beginGroup and
    // endGroup to find its key.
    store.beginGroup(storedGroup(keys::general));
    r.lastImport = valueOr(store, keys::lastImport, r.lastImport).toString();
    r.general.rectMainWindow = valueOr(store, keys::rectMainWindow, r.general.rectMainWindow).toRect();
    r.general.autoScaleHighDpi = valueOr(store, keys::autoScaleHighDpi, r.general.autoScaleHighDpi).toBool();
    r.locale = valueOr(store, keys::locale, r.locale).toString();
    r.mailAccount.userName = valueOr(store, keys::userName, r.mailAccount.userName).toString();
    r.mailAccount.userEmail = valueOr(store, keys::userEmail, r.mailAccount.userEmail).toString();
    store.endGroup();

    store.beginGroup(storedGroup(keys::caches));
    r.caches.save = valueOr(store, keys::save, r.caches.save).toBool();
    // The folder is normalized as it is read. The sync parameters are refreshed from the cache
    // settings right away, so the engine's copy matches what was loaded.
    r.caches.folderPath = normalizedCacheFolder(valueOr(store, keys::folderPath, r.caches.folderPath).toString());
    r.sync.synchroParams.useCaches = r.caches.save ? 1 : 0;
    r.sync.synchroParams.cacheFolder = r.caches.folderPath;
    r.caches.autoClear = valueOr(store, keys::autoClear, r.caches.autoClear).toBool();
    r.caches.daysToKeep = static_cast<uint16_t>(valueOr(store, keys::daysToKeep, int(r.caches.daysToKeep)).toUInt());
    store.endGroup();

    ExportOptions& io = r.sync.exportOptions;
    store.beginGroup(storedGroup(keys::io));
    io.seqNameSuffix = valueOr(store, keys::seqNameSuffix, io.seqNameSuffix).toString();
    io.labelSynced = valueOr(store, keys::labelSynced, io.labelSynced).toBool();
    io.labelUnsynced = valueOr(store, keys::labelUnsynced, io.labelUnsynced).toBool();
    io.colorLabelSynced = valueOr(store, keys::colorLabelSynced, io.colorLabelSynced).toInt();
    io.colorLabelUnsynced = valueOr(store, keys::colorLabelUnsynced, io.colorLabelUnsynced).toInt();
    io.trimAllMedia = valueOr(store, keys::trimAllMedia, io.trimAllMedia).toBool();
    store.endGroup();

    store.beginGroup(storedGroup(keys::synchroEngine));
    r.sync.qualityLevel = static_cast<int16_t>(valueOr(store, keys::qualityLevel, int(r.sync.qualityLevel)).toInt());
    // The placing order is stored as its integer value and cast back to the enum.
    r.sync.placingSettings.order = static_cast<PlacingOrder>(
        valueOr(store, keys::order, static_cast<int32_t>(r.sync.placingSettings.order)).toInt());
    store.endGroup();

    // Read only: the account is never saved, never dumped.
    store.beginGroup(storedGroup(keys::mail));
    r.mailAccount.host = valueOr(store, keys::mailHost, r.mailAccount.host).toString();
    r.mailAccount.sender = valueOr(store, keys::mailSender, r.mailAccount.sender).toString();
    r.mailAccount.password = valueOr(store, keys::mailPassword, r.mailAccount.password).toString();
    r.mailAccount.recipient = valueOr(store, keys::mailRecipient, r.mailAccount.recipient).toString();
    r.mailAccount.port = valueOr(store, keys::mailPort, r.mailAccount.port).toInt();
    store.endGroup();

    // The summary is logged after every read, so it shows the values in effect, including defaults
    // kept for missing keys.
    dumpSettings();
}

void AppSettings::dumpSettings() const
{
    const AppSettingsRecord& r = settingsRecord;
    qDebug() << "---Settings begin---";
    qDebug() << "general: locale = " << r.locale;
    qDebug() << "caches: save caches = " << r.caches.save;
    // The folder and the days to keep are printed only when the option they belong to is on.
    if (r.caches.save)
        qDebug() << "caches: save caches to = " << r.caches.folderPath;
    qDebug() << "caches: auto clear = " << r.caches.autoClear;
    if (r.caches.autoClear)
        qDebug() << "caches: days to keep = " << r.caches.daysToKeep;
    qDebug() << "synchroEngine: qualityLevel = " << r.sync.qualityLevel;
    qDebug() << "synchroEngine: order = " << static_cast<int32_t>(r.sync.placingSettings.order);
    qDebug() << "---Settings end---";
}

void AppSettings::save()
{
    // The record is split between two writers. saveCaches writes the cache keys plus the high-DPI
    // and locale keys of the general group; saveGeneral writes the rest of the general group, the
    // io group and the synchroEngine group. The mail group is never written.
    saveCaches();
    saveGeneral();
}

void AppSettings::saveCaches()
{
    const AppSettingsRecord& r = settingsRecord;
    QSettings store;
    store.beginGroup(storedGroup(keys::caches));
    store.setValue(QLatin1String(keys::save), r.caches.save);
    store.setValue(QLatin1String(keys::folderPath), r.caches.folderPath);
    store.setValue(QLatin1String(keys::autoClear), r.caches.autoClear);
    // Writes mirror the casts used when loading: daysToKeep and the placing order are stored as
    // ints.
    store.setValue(QLatin1String(keys::daysToKeep), int(r.caches.daysToKeep));
    store.endGroup();

    store.beginGroup(storedGroup(keys::general));
    store.setValue(QLatin1String(keys::autoScaleHighDpi), r.general.autoScaleHighDpi);
    store.setValue(QLatin1String(keys::locale), r.locale);
    store.endGroup();

    // The settings dialog edits the record and then saves. Caching switched on there gets its folders
    // here: its own call comes before the new values are in the record.
    createCacheFolders();
}

void AppSettings::saveGeneral()
{
    const AppSettingsRecord& r = settingsRecord;
    QSettings store;
    store.beginGroup(storedGroup(keys::general));
    store.setValue(QLatin1String(keys::lastImport), r.lastImport);
    store.setValue(QLatin1String(keys::rectMainWindow), r.general.rectMainWindow);
    // The mail account's user name and email are kept in the general group, unlike the rest of the
    // account.
    store.setValue(QLatin1String(keys::userName), r.mailAccount.userName);
    store.setValue(QLatin1String(keys::userEmail), r.mailAccount.userEmail);
    store.endGroup();

    const ExportOptions& io = r.sync.exportOptions;
    store.beginGroup(storedGroup(keys::io));
    store.setValue(QLatin1String(keys::seqNameSuffix), io.seqNameSuffix);
    store.setValue(QLatin1String(keys::labelSynced), io.labelSynced);
    store.setValue(QLatin1String(keys::labelUnsynced), io.labelUnsynced);
    store.setValue(QLatin1String(keys::colorLabelSynced), io.colorLabelSynced);
    store.setValue(QLatin1String(keys::colorLabelUnsynced), io.colorLabelUnsynced);
    store.setValue(QLatin1String(keys::trimAllMedia), io.trimAllMedia);
    store.endGroup();

    store.beginGroup(storedGroup(keys::synchroEngine));
    store.setValue(QLatin1String(keys::qualityLevel), int(r.sync.qualityLevel));
    store.setValue(QLatin1String(keys::order), static_cast<int32_t>(r.sync.placingSettings.order));
    store.endGroup();
}

void AppSettings::setDefaults(AppSettingsRecord& record)
{
    // Only the passed record changes; nothing is read from or written to the store. The sync
    // parameters are derived from the fresh cache settings, as load does.
    record.general.setDefaults();
    record.caches = CacheSettings();
    setSyncSettingsDefaults(record.sync);
    setMailAccountDefaults(record.mailAccount);
    record.sync.synchroParams.useCaches = record.caches.save ? 1 : 0;
    record.sync.synchroParams.cacheFolder = record.caches.folderPath;
    record.locale = systemLanguage();
    // Log retention defaults to 7 days and is not among the keys loaded or saved here.
    record.logRetentionDays = 7;
}
