/*
 * Stores the owning media file pointer for mediaFile to return.
 */
#include "media/media_file_cache.h"

MediaFileCache::MediaFileCache(MediaFile* pFile) : m_pFile(pFile) {}

MediaFileCache::~MediaFileCache() = default;
