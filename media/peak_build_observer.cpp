/*
 * Turns the mono 16-bit samples of one read into a peak segment: readBegins maps the read's range
 * to ticks and marks the cache as building, samplesRead buffers samples and scans each completed
 * tick, and readEnded trims an unfinished segment and merges it into the stream's peaks.
 */
#include "media/peak_build_observer.h"

#include "media/peak_cache.h"
#include "model/media_file.h"

#include <algorithm>
#include <cmath>

bool PeakBuildObserver::readBegins(const ReadFormat& format)
{
    m_pCache = nullptr;
    // Declines reads without file or sample rate, and files with no peak cache or a range spanning
    // no tick.
    if (!format.pFile || format.iSampleRate <= 0) {
        return false;
    }
    auto* pCache = qobject_cast<PeakCache*>(format.pFile->cache(MediaFile::kPeakCacheTag));
    const qint32 startTick = peaks::tickOfMs(format.iStartMs);
    const qint32 endTick = peaks::tickOfMs(format.iEndMs);
    if (!pCache || endTick <= startTick) {
        return false;
    }
    m_pCache = pCache;
    m_iStreamIndex = format.iStreamIndex;
    m_segment = PeakSegment(startTick, endTick);
    // Example: 11025 Hz at 25 ticks per second gives 441 samples per tick.
    m_dSamplesPerTick = format.iSampleRate / static_cast<double>(peaks::ticksPerSecond);
    m_iNextTick = 0;
    m_pending.clear();
    // Room for about four ticks of samples, so appends rarely reallocate.
    m_pending.reserve(static_cast<size_t>(std::ceil(m_dSamplesPerTick)) * 4);
    m_iPendingFirst = 0;
    m_pCache->setBuilding(true);
    return true;
}

void PeakBuildObserver::samplesRead(const int16_t* pSamples, int iCount)
{
    const int tickCount = static_cast<int>(m_segment.pairs.size());
    // Samples after the segment's last tick are ignored.
    if (!m_pCache || m_iNextTick >= tickCount || iCount <= 0) {
        return;
    }
    m_pending.insert(m_pending.end(), pSamples, pSamples + iCount);
    m_iNextTick = peaks::scanTicks(m_segment, m_iNextTick, m_pending.data(), m_iPendingFirst,
                                   static_cast<qint64>(m_pending.size()), m_dSamplesPerTick);
    // Keep only what the next tick still reads (ticks of a fractional length share a sample).
    const qint64 keepFrom = std::min<qint64>(peaks::firstSampleOfTick(m_iNextTick, m_dSamplesPerTick) - m_iPendingFirst,
                                             static_cast<qint64>(m_pending.size()));
    if (keepFrom > 0) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + keepFrom);
        m_iPendingFirst += keepFrom;
    }
}

void PeakBuildObserver::readEnded(ReadEnd::Kind eEnd)
{
    PeakCache* pCache = m_pCache;
    m_pCache = nullptr;
    m_pending.clear();
    if (!pCache) {
        return;
    }
    // A read that failed or was stopped never saw the rest of its range: those ticks are unknown, not
    // silent, and must not overwrite peaks known from earlier reads.
    if (ReadEnd::isFailure(eEnd) || eEnd == ReadEnd::Stopped) {
        // Example: stopped after 30 of 100 ticks keeps ticks 0 to 29, in a segment ending at
        // iStart + 30.
        m_segment.iEnd = m_segment.iStart + m_iNextTick;
        m_segment.pairs.resize(static_cast<size_t>(m_iNextTick));
        if (m_iNextTick == 0) {
            // Nothing was built, so the cache only stops counting as building.
            pCache->setBuilding(false);
            return;
        }
    }
    pCache->addSegment(m_iStreamIndex, std::move(m_segment));
    // Left empty after the move, ready for the next read.
    m_segment = PeakSegment();
}
