#pragma once

#include "matching/synchro_cache.h"
#include "media/peak_cache.h"
#include "model/media_file.h"
#include "model/media_link.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// A stand-in medium of the work folder with a link and both of its caches, as an import makes
// them. The caches' files lie in the work folder, and saving is off, so they are written only
// where a target calls save() itself.
class CacheMedia {
public:
    explicit CacheMedia(const QString& sFileName);
    ~CacheMedia();
    CacheMedia(const CacheMedia&) = delete;
    CacheMedia& operator=(const CacheMedia&) = delete;

    MediaFile& file() { return m_file; }
    PeakCache& peaks() { return *m_pPeaks; }
    SynchroCache& fingerprints() { return *m_pFingerprints; }

    // Puts the bytes where the cache's own file lies, then loads it: load()'s answer, false
    // also when the bytes cannot be written.
    static bool loadFrom(BasicCache& cache, const uint8_t* pData, size_t uSize);

private:
    MediaFile m_file;
    MediaLink m_link;
    PeakCache* m_pPeaks;             // owned by the file's cache table
    SynchroCache* m_pFingerprints;   // owned by the link's cache table
};
