// ".peak" load: any bytes either load or leave the cache empty and unsaved.
#include "support/cache_media.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    static CacheMedia media(QStringLiteral("a.wav"));
    PeakCache& peaks = media.peaks();
    const bool bLoaded = CacheMedia::loadFrom(peaks, pData, uSize);
    if (bLoaded != peaks.isSaved() || (!bLoaded && !peaks.streamIndices().isEmpty()))
        std::abort();
    return 0;
}
