#include "matching/media_link_cache.h"

#include "model/media_file.h"
#include "model/media_link.h"

#include <QFileInfo>

MediaFile* MediaLinkCache::mediaFile() const
{
    return m_pLink ? m_pLink->file() : nullptr;
}

bool MediaLinkCache::mediaExists() const
{
    const MediaFile* pFile = mediaFile();
    return pFile && QFileInfo::exists(pFile->fileInfo().absoluteFilePath());
}
