#include "media/media_file_cache.h"

#include "model/media_file.h"

#include <QFileInfo>

MediaFileCache::MediaFileCache(MediaFile* pFile) : m_pFile(pFile) {}

MediaFileCache::~MediaFileCache() = default;

bool MediaFileCache::mediaExists() const
{
    return m_pFile != nullptr && QFileInfo::exists(m_pFile->fileInfo().filePath());
}
