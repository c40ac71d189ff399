/*
 * Loads and saves a medium's cache only while the medium file still exists on disk.
 */
#include "model/basic_cache.h"

#include "model/media_file.h"

#include <QFileInfo>

BasicCache::BasicCache(QObject* pParent) : QObject(pParent) {}

BasicCache::~BasicCache() = default;

bool BasicCache::mediaExists() const
{
    const MediaFile* pFile = mediaFile();
    return pFile && QFileInfo::exists(pFile->fileInfo().absoluteFilePath());
}

bool BasicCache::loadIfExists()
{
    if (mediaExists())
        return load();
    // A missing medium leaves no stale data in memory.
    clear();
    return false;
}

bool BasicCache::saveIfExists()
{
    return mediaExists() && save();
}
