/*
 * Resolves a link cache's media file through its owning link.
 */
#include "matching/media_link_cache.h"

#include "model/media_link.h"

MediaFile* MediaLinkCache::mediaFile() const
{
    return m_pLink ? m_pLink->file() : nullptr;
}
