#include "engine/synchro_clip_group.h"

#include "matching/synchro_cache.h"
#include "matching/synchro_fragment_former.h"

#include <algorithm>

namespace {

// True when the media stretch [iFrom, iTo] (ms of the link) lies inside one
// formed record and not wholly inside one silent stretch.
bool cacheHasAudio(const SynchroCache& cache, int64_t iFrom, int64_t iTo)
{
    const double dStepMs = SynchroFragmentFormer::currentFrameStepMs();
    const bool bFormed = std::any_of(cache.records().begin(), cache.records().end(), [&](const FingerprintRecord& r) {
        return r.from * dStepMs <= static_cast<double>(iFrom) && static_cast<double>(iTo) <= r.to * dStepMs;
    });
    if (!bFormed)
        return false;
    return std::none_of(cache.silentRanges().begin(), cache.silentRanges().end(),
                        [&](const SilentRange& s) { return s.startMs <= iFrom && iTo <= s.endMs; });
}

} // namespace

bool SynchroClipGroup::hasAudioIn(int32_t iFrom, int32_t iTo) const
{
    for (const SynchroClip* pClip : m_items) {
        if (pClip->end() <= iFrom)
            continue;
        if (pClip->start >= iTo)
            return false;
        const SynchroCache* pCache = pClip->synchroCache();
        if (!pCache)
            continue;
        // The covered part of the interval, in the clip's media time.
        const int64_t iMediaFrom = static_cast<int64_t>(std::max(iFrom, pClip->start)) - pClip->start + pClip->inOffset;
        const int64_t iMediaTo = static_cast<int64_t>(std::min(iTo, pClip->end())) - pClip->start + pClip->inOffset;
        if (cacheHasAudio(*pCache, iMediaFrom, iMediaTo))
            return true;
    }
    return false;
}

int32_t SynchroClipGroup::firstStart() const
{
    return m_items.empty() ? 0 : m_items.front()->start;
}

int32_t SynchroClipGroup::latestEnd() const
{
    int32_t iEnd = 0;
    for (const SynchroClip* pClip : m_items)
        iEnd = std::max(iEnd, pClip->end());
    return iEnd;
}
