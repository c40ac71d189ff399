#include "cache_media.h"

#include "fuzz_workspace.h"

CacheMedia::CacheMedia(const QString& sFileName)
    : m_file(fuzzws::mediaPath(sFileName)), m_link(&m_file), m_pPeaks(new PeakCache(&m_file)),
      m_pFingerprints(new SynchroCache(&m_link))
{
    // A minute of media, so what remains to be formed is measured against something.
    m_link.info.duration = 60000;
}

CacheMedia::~CacheMedia() = default;

bool CacheMedia::loadFrom(BasicCache& cache, const uint8_t* pData, size_t uSize)
{
    return fuzzws::writeFile(cache.filePath(), pData, uSize) && cache.load();
}
