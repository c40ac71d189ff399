#pragma once

#include "model/basic_cache.h"

class MediaFile;

// A cache that belongs to one media file (which owns it once registered in the file's cache table).
class MediaFileCache : public BasicCache {
    Q_OBJECT
public:
    explicit MediaFileCache(MediaFile* pFile);
    ~MediaFileCache() override;

    MediaFile* mediaFile() const override { return m_pFile; }

private:
    MediaFile* m_pFile;
};
