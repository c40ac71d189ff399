// ".peak" load, then what the program does next with the peaks: the timeline reads parts of
// every stream, a read merges a new segment in, and the cache is saved and loaded again.
#include "support/cache_media.h"
#include "support/input_tail.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

namespace {

// Sorted by start, disjoint and not touching, one pair per tick: what a merge promises.
bool isNormal(const PeakSegmentDeque& segments)
{
    for (size_t i = 0; i < segments.size(); ++i) {
        const PeakSegment& segment = segments[i];
        if (qint64(segment.iEnd) - segment.iStart != qint64(segment.pairs.size()))
            return false;
        if (i > 0 && segments[i - 1].iEnd >= segment.iStart)
            return false;
    }
    return true;
}

qint32 clampedTick(qint64 iTick)
{
    return qint32(std::clamp<qint64>(iTick, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// A segment placed by the last bytes of the input, so the fuzzer steers where the merge lands.
PeakSegment newSegment(const uint8_t* pData, size_t uSize)
{
    qint32 iStart = 0;
    quint16 uLength = 0;
    readInputTailT(pData, uSize, iStart, uLength);
    iStart = std::min(iStart, std::numeric_limits<qint32>::max() - 4096);
    PeakSegment segment(iStart, iStart + (uLength % 4096));
    for (size_t i = 0; i < segment.pairs.size(); ++i)
        segment.pairs[i] = PeakPair{quint8(i), quint8(255 - i)};
    return segment;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    static CacheMedia media(QStringLiteral("a.wav"));
    PeakCache& peaks = media.peaks();
    if (!CacheMedia::loadFrom(peaks, pData, uSize))
        return 0;

    const QList<int> streams = peaks.streamIndices();
    for (int iStream : streams) {
        const PeakSegmentDeque segments = peaks.segments(iStream);
        for (const PeakSegment& segment : segments) {
            // The parts a view of the segment's own span and of its neighbourhood would ask for.
            peaks.segmentsIn(iStream, segment.iStart, segment.iEnd);
            peaks.segmentsIn(iStream, clampedTick(qint64(segment.iStart) - 25), clampedTick(qint64(segment.iStart) + 25));
        }
        peaks.segmentsIn(iStream, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    }

    const int iStream = streams.isEmpty() ? 0 : streams.front();
    peaks.addSegment(iStream, newSegment(pData, uSize));
    if (!isNormal(peaks.segments(iStream)))
        std::abort();

    // What is saved loads back as it was.
    std::map<int, PeakSegmentDeque> before;
    for (int iIndex : peaks.streamIndices())
        before[iIndex] = peaks.segments(iIndex);
    if (!peaks.save() || !peaks.load())
        std::abort();
    for (int iIndex : peaks.streamIndices()) {
        if (peaks.segments(iIndex) != before[iIndex])
            std::abort();
    }
    if (std::size_t(peaks.streamIndices().size()) != before.size())
        std::abort();
    return 0;
}
