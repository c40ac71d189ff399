#pragma once

#include "model/basic_cache.h"

class MediaFile;
class MediaLink;

// A cache that belongs to one media link (one use of a media file as the imported XML
// describes it). The link owns the cache through its cache table.
class MediaLinkCache : public BasicCache {
    Q_OBJECT

public:
    explicit MediaLinkCache(MediaLink* pLink) : m_pLink(pLink) {}

    MediaLink* mediaLink() const { return m_pLink; }
    // The link's media file; null without a link.
    MediaFile* mediaFile() const override;

private:
    MediaLink* m_pLink;
};
