/*
 * Builds waveform peak segments and keeps a stream's list of them in order. scanTicks fills a
 * segment's per-tick byte pairs from 16-bit samples as a read goes on, and keeps the larger value
 * when a tick is seen again. normalise and merge keep the list sorted by start, with no two
 * segments overlapping or touching. merge is how a newly built segment joins the list.
 */
#include "media/peak_segment.h"

#include <algorithm>
#include <cmath>

// A range whose end lies before its start gives no pairs, not a huge size_t count.
PeakSegment::PeakSegment(qint32 iStartTick, qint32 iEndTick)
    : iStart(iStartTick), iEnd(iEndTick), pairs(static_cast<size_t>(std::max(0, iEndTick - iStartTick)))
{
}

namespace peaks {
namespace {

void sortByStart(PeakSegmentDeque& segments)
{
    std::stable_sort(segments.begin(), segments.end(),
                     [](const PeakSegment& a, const PeakSegment& b) { return a.iStart < b.iStart; });
}

// The mapping of a sample to its peak byte is monotonic, so the peak of a tick is the mapping of its
// extreme sample: one conversion per tick instead of one per sample.
quint8 positivePeak(qint16 iSample)
{
    // Full scale 32767 maps to 255; the cast truncates, so 16384 gives 127.
    const float f = static_cast<float>(iSample) / 32767.0f;
    return static_cast<quint8>(f * 255.0f);
}

quint8 negativePeak(qint16 iSample)
{
    const float f = static_cast<float>(iSample) / 32767.0f;
    return static_cast<quint8>(-f * 255.0f);
}

} // namespace

qint32 tickOfMs(qint64 iMs)
{
    // Example: 1999 ms gives 1999 * 25 / 1000 = 49.
    return static_cast<qint32>(iMs * ticksPerSecond / 1000);
}

void normalise(PeakSegmentDeque& segments)
{
    if (segments.size() < 2) {
        return;
    }
    sortByStart(segments);
    PeakSegmentDeque kept;
    kept.push_back(std::move(segments.front()));
    for (size_t i = 1; i < segments.size(); ++i) {
        PeakSegment& previous = kept.back();
        PeakSegment& current = segments[i];
        // The segment lies wholly inside the previous one, so it adds nothing and is dropped.
        if (current.iEnd <= previous.iEnd) {
            continue;
        }
        if (current.iStart <= previous.iEnd) {
            // Only the pairs past previous.iEnd are appended. Example: previous [0, 10) and
            // current [8, 15) give [0, 15), with 5 pairs added.
            const auto from = current.pairs.begin() + (previous.iEnd - current.iStart);
            previous.pairs.insert(previous.pairs.end(), from, current.pairs.end());
            previous.iEnd = current.iEnd;
            continue;
        }
        kept.push_back(std::move(current));
    }
    segments.swap(kept);
}

void merge(PeakSegmentDeque& segments, PeakSegment segment)
{
    normalise(segments);
    PeakSegmentDeque kept;
    for (PeakSegment& existing : segments) {
        // Strictly apart on either side. A segment ending exactly at segment.iStart touches it and
        // is joined.
        if (existing.iEnd < segment.iStart || existing.iStart > segment.iEnd) {
            kept.push_back(std::move(existing));
            continue;
        }
        if (existing.iStart < segment.iStart) {
            // Example: existing [0, 10) and new [6, 12): 6 pairs are prepended, giving [0, 12).
            const auto head = existing.pairs.begin() + (segment.iStart - existing.iStart);
            segment.pairs.insert(segment.pairs.begin(), existing.pairs.begin(), head);
            segment.iStart = existing.iStart;
        }
        if (existing.iEnd > segment.iEnd) {
            const auto tail = existing.pairs.end() - (existing.iEnd - segment.iEnd);
            segment.pairs.insert(segment.pairs.end(), tail, existing.pairs.end());
            segment.iEnd = existing.iEnd;
        }
    }
    kept.push_back(std::move(segment));
    sortByStart(kept);
    segments.swap(kept);
}

qint64 firstSampleOfTick(int iTick, double dSamplesPerTick)
{
    return static_cast<qint64>(iTick * dSamplesPerTick);
}

int scanTicks(PeakSegment& segment, int iFirstTick, const qint16* pSamples, qint64 iFirstSample, qint64 iCount,
              double dSamplesPerTick)
{
    const int tickCount = static_cast<int>(segment.pairs.size());
    // A non-positive rate gives 0. Then every tick passes as complete without being read, so the
    // pair count is returned.
    const qint64 samplesPerTick = dSamplesPerTick > 0.0 ? static_cast<qint64>(std::ceil(dSamplesPerTick)) : 0;
    int tick = std::max(0, iFirstTick);
    for (; tick < tickCount; ++tick) {
        // Stops at the first incomplete tick. Example: at 1920 samples per tick, tick 2 needs 5760
        // samples to be at hand.
        if (static_cast<double>(iFirstSample + iCount) < (tick + 1) * dSamplesPerTick) {
            break;
        }
        if (samplesPerTick == 0) {
            continue;
        }
        const qint16* first = pSamples + (firstSampleOfTick(tick, dSamplesPerTick) - iFirstSample);
        // A plain min/max loop: compilers vectorise it, unlike std::minmax_element.
        qint16 low = first[0];
        qint16 high = first[0];
        for (qint64 i = 1; i < samplesPerTick; ++i) {
            low = std::min(low, first[i]);
            high = std::max(high, first[i]);
        }
        // Peaks only grow, so a rescanned tick never drops. A tick with no sample of one sign
        // keeps that byte.
        PeakPair& pair = segment.pairs[static_cast<size_t>(tick)];
        if (high >= 0) {
            pair.uPositive = std::max(pair.uPositive, positivePeak(high));
        }
        if (low < 0) {
            pair.uNegative = std::max(pair.uNegative, negativePeak(low));
        }
    }
    return tick;
}

} // namespace peaks
