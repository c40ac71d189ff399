/*
 * Keeps the program's folders on disk: it creates the configuration and cache folders, deletes old
 * cache files and log folders, and moves the cache to a new root. The cache operations walk
 * cacheSubFolders under caches.folderPath. createCacheFolders also creates the applied cache
 * folder held in sync.synchroParams. moveCaches ends by setting both caches.folderPath and the
 * applied cacheFolder to the new root, which keeps the two in step. cleanUpOnClose runs the
 * age-based deletions.
 */
#include "model/settings/app_settings.h"

#include "model/settings/cache_settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QFileInfoList cacheFiles(const QString& sFolder, const char* sPattern, QDir::SortFlags sort)
{
    // Only plain files that match the one pattern are listed. A folder that does not exist gives
    // an empty list, so callers simply do nothing for it.
    return QDir(sFolder).entryInfoList(QStringList{QLatin1String(sPattern)}, QDir::Files | QDir::NoDotAndDotDot, sort);
}

bool isSameFolder(const QString& sFirst, const QString& sSecond)
{
    // canonicalFilePath is empty for a path that does not exist, so two missing folders never
    // count as the same. Links and ".." are resolved before the comparison.
    const QString sCanonical = QFileInfo(sFirst).canonicalFilePath();
    return !sCanonical.isEmpty() && sCanonical == QFileInfo(sSecond).canonicalFilePath();
}

// A source file goes only once its copy exists: after a copy that succeeded, or when the target already
// held a file of that name (the cache of the same medium), which is left as it was.
void moveCacheFiles(const QString& sSource, const QString& sTarget, const char* sPattern)
{
    // If the target cannot be created, nothing is touched, so no source file is deleted without a
    // place for its copy.
    if (!QDir().mkpath(sTarget))
        return;
    const QFileInfoList files = cacheFiles(sSource, sPattern, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        // sTarget ends in "/", so "/new/dat/" plus "a.dat" gives "/new/dat/a.dat".
        const QString sTargetPath = sTarget + file.fileName();
        // This is checked before the copy because QFile::copy does not overwrite and fails when
        // the name already exists; in that case the source is still removed.
        const bool bTargetExisted = QFileInfo(sTargetPath).isFile();
        if (QFile::copy(file.absoluteFilePath(), sTargetPath) || bTargetExisted)
            QFile::remove(file.absoluteFilePath());
    }
    // Removes the folder only when nothing at all is left in it.
    QDir().rmdir(sSource);
}
} // namespace

QString AppSettings::logFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/log/");
}

QString AppSettings::configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QLatin1Char('/');
}

bool AppSettings::createFolders()
{
    // If the configuration folder cannot be made, the cache folders are not attempted.
    if (!QDir().mkpath(configFolder()))
        return false;
    return createCacheFolders();
}

bool AppSettings::createCacheFolders()
{
    const AppSettingsRecord& r = settingsRecord;
    QDir root;
    if (r.caches.save) {
        // Only the peak sub-folder is made here; "dat/" and "ml/" come from the applied pair
        // below, which normally names the same root.
        if (!root.mkpath(r.caches.folderPath) || !root.mkpath(r.caches.folderPath + QStringLiteral("peak/")))
            return false;
    }
    const SynchroParams& applied = r.sync.synchroParams;
    if (applied.useCaches) {
        if (!root.mkpath(applied.cacheFolder) || !root.mkpath(applied.cacheFolder + QStringLiteral("dat/")) ||
            !root.mkpath(applied.cacheFolder + QStringLiteral("ml/")))
            return false;
    }
    return true;
}

void AppSettings::clearCaches()
{
    // Only the matching files are deleted; the sub-folders and the root stay.
    for (const CacheSubFolder& sub : cacheSubFolders) {
        const QFileInfoList files = cacheFiles(settingsRecord.caches.folderPath + QLatin1String(sub.folder),
                                               sub.pattern, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& file : files)
            QFile::remove(file.absoluteFilePath());
    }
}

void AppSettings::removeOldCacheFiles()
{
    const CacheSettings& caches = settingsRecord.caches;
    for (const CacheSubFolder& sub : cacheSubFolders) {
        // Oldest first, so the walk ends at the first file young enough to stay.
        const QFileInfoList files =
            cacheFiles(caches.folderPath + QLatin1String(sub.folder), sub.pattern, QDir::Time | QDir::Reversed);
        for (const QFileInfo& file : files) {
            // daysTo counts calendar days. With daysToKeep 30, a file from 31 days ago is removed,
            // while one from 30 days ago stops the walk for this sub-folder.
            if (file.lastModified().daysTo(QDateTime::currentDateTime()) <= caches.daysToKeep)
                break;
            QFile::remove(file.absoluteFilePath());
        }
    }
}

void AppSettings::removeOldLogFolders()
{
    // NoSymLinks keeps linked folders out of the list, so removeRecursively runs only on real
    // sub-folders of the log folder.
    const QFileInfoList folders =
        QDir(logFolder())
            .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& folder : folders) {
        // With logRetentionDays 7, a folder last modified 8 days ago is removed and one from 7
        // days ago stays.
        if (folder.lastModified().daysTo(QDateTime::currentDateTime()) > settingsRecord.logRetentionDays)
            QDir(folder.absoluteFilePath()).removeRecursively();
    }
}

void AppSettings::cleanUpOnClose()
{
    // Cache files are pruned only when autoClear is set, but log folders are pruned on every
    // close.
    if (settingsRecord.caches.autoClear)
        removeOldCacheFiles();
    removeOldLogFolders();
}

bool AppSettings::moveCaches(const QString& sNewFolder)
{
    // An empty folder becomes the default root and a trailing "/" is added, so sub-folder names
    // can be appended directly.
    const QString sNewRoot = normalizedCacheFolder(sNewFolder);
    if (!QDir().mkpath(sNewRoot))
        return false;
    CacheSettings& caches = settingsRecord.caches;
    const QString sOldRoot = caches.folderPath;
    // For the same folder, each copy would fail on its own name and bTargetExisted would then
    // delete the only file, so only the settings change.
    if (!isSameFolder(sOldRoot, sNewRoot)) {
        for (const CacheSubFolder& sub : cacheSubFolders)
            moveCacheFiles(sOldRoot + QLatin1String(sub.folder), sNewRoot + QLatin1String(sub.folder), sub.pattern);
        // rmdir fails and leaves the old root in place while anything remains in it.
        QDir().rmdir(sOldRoot);
    }
    // Both roots are set together so that the applied cache settings keep following
    // caches.folderPath.
    caches.folderPath = sNewRoot;
    settingsRecord.sync.synchroParams.cacheFolder = sNewRoot;
    return true;
}
