#pragma once

#include <QtGlobal>

#include <cstdint>
#include <deque>
#include <vector>

// Waveform peaks of one tick: the largest positive and negative excursion, each scaled to 0..255.
struct PeakPair {
    quint8 uPositive = 0;
    quint8 uNegative = 0;

    bool operator==(const PeakPair& other) const
    {
        return uPositive == other.uPositive && uNegative == other.uNegative;
    }
    bool operator!=(const PeakPair& other) const { return !(*this == other); }
};

// A run of ticks [iStart, iEnd) of 1/25 s each, one peak pair per tick.
struct PeakSegment {
    qint32 iStart = 0;
    qint32 iEnd = 0;
    std::vector<PeakPair> pairs;

    PeakSegment() = default;
    // All ticks at (0, 0): ticks a read never reaches keep that value.
    PeakSegment(qint32 iStartTick, qint32 iEndTick);

    bool operator==(const PeakSegment& other) const
    {
        return iStart == other.iStart && iEnd == other.iEnd && pairs == other.pairs;
    }
    bool operator!=(const PeakSegment& other) const { return !(*this == other); }
};

using PeakSegmentDeque = std::deque<PeakSegment>;

namespace peaks {

constexpr int ticksPerSecond = 25;

// Tick that holds the time iMs (truncated towards zero).
qint32 tickOfMs(qint64 iMs);

// Sorts by start and folds every segment that lies inside, overlaps or touches its predecessor into it.
// The predecessor's pairs win where both hold data.
void normalise(PeakSegmentDeque& segments);

// Joins every segment that overlaps or touches segment into it (the new pairs win in the overlap)
// and files the result in start order.
void merge(PeakSegmentDeque& segments, PeakSegment segment);

// Scans ticks of segment from iFirstTick on, where dSamplesPerTick samples make one tick and tick k reads
// the samples trunc(k * dSamplesPerTick) + i for 0 <= i < dSamplesPerTick. The mono 16-bit samples at hand
// are pSamples[0, iCount), pSamples[0] being sample number iFirstSample of the read; they must include the
// first sample of iFirstTick. Only complete ticks are scanned; returns the first tick not yet scanned.
int scanTicks(PeakSegment& segment, int iFirstTick, const qint16* pSamples, qint64 iFirstSample, qint64 iCount,
              double dSamplesPerTick);

// First sample that tick iTick reads.
qint64 firstSampleOfTick(int iTick, double dSamplesPerTick);

} // namespace peaks
