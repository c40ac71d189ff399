// ".dat" (fingerprint cache) load: any bytes either load consistent records or leave the cache
// empty, as if there were no file.
#include "support/cache_media.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    static CacheMedia media(QStringLiteral("a.wav"));
    SynchroCache& cache = media.fingerprints();
    const bool bLoaded = CacheMedia::loadFrom(cache, pData, uSize);
    if (bLoaded != cache.isSaved())
        std::abort();
    if (!bLoaded && (!cache.records().empty() || !cache.silentRanges().empty() || cache.audioStreamIndex() != -1))
        std::abort();
    for (const FingerprintRecord& record : cache.records()) {
        if (record.from >= record.to || qint64(record.words.size()) != qint64(record.to) - record.from)
            std::abort();
    }
    return 0;
}
