/*
 * Keeps the media file list: addFile returns the held file for a known absolute path, else inserts
 * a new one in path order until a sort by other keys sends new files to the end. clear deletes
 * every file and restores path order and numbering.
 */
#include "media/media_cache_manager.h"

#include "media/peak_cache.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/settings/cache_settings.h"

#include <algorithm>

MediaCacheManager::MediaCacheManager(CacheSettings& settings) : m_settings(settings)
{
    applySettings();
    // Numbering of new files starts at 0.
    MediaFile::resetCounter();
}

MediaCacheManager::~MediaCacheManager()
{
    clear();
}

void MediaCacheManager::applySettings()
{
    if (m_settings.save) {
        peakCacheRoot = m_settings.folderPath;
        synchroCacheRoot = m_settings.folderPath;
        peakCacheOn = true;
        synchroCacheOn = true;
    } else {
        // The roots keep their last folder; only the flags turn caching off.
        peakCacheOn = false;
        synchroCacheOn = false;
    }
}

MediaFile* MediaCacheManager::addFile(const QString& sPath)
{
    auto* pFile = new MediaFile(sPath);
    const QString filePath = pFile->fileInfo().filePath();
    const bool bAbsolute = pFile->fileInfo().isAbsolute();
    if (bAbsolute) {
        if (MediaFile* pExisting = m_pathIndex.value(filePath)) {
            // The held file is returned and the probe object deleted.
            delete pFile;
            return pExisting;
        }
    }
    auto position = m_files.end();
    if (m_bPathOrder) {
        // A file goes before the first held file whose path is not smaller.
        position = std::lower_bound(
            m_files.begin(), m_files.end(), filePath,
            [](const MediaFile* pHeld, const QString& sPath) { return pHeld->fileInfo().filePath() < sPath; });
    }
    m_files.insert(position, pFile);
    if (bAbsolute) {
        m_pathIndex.insert(filePath, pFile);
    }
    auto* pPeaks = new PeakCache(pFile);
    if (peakCacheOn.load()) {
        pPeaks->loadIfExists();
    }
    return pFile;
}

void MediaCacheManager::clear()
{
    for (MediaFile* pFile : m_files) {
        delete pFile;
    }
    m_files.clear();
    m_pathIndex.clear();
    m_bPathOrder = true;
    MediaFile::resetCounter();
}

void MediaCacheManager::sortFiles(int iKeyCount, const int* pKeys)
{
    std::stable_sort(m_files.begin(), m_files.end(), [iKeyCount, pKeys](const MediaFile* a, const MediaFile* b) {
        return a->compare(b, iKeyCount, pKeys) < 0;
    });
    m_bPathOrder = false;
}
