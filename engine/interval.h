#pragma once

#include "model/basic_track.h"

#include <cstdint>

// A stretch of the time line in ms, {start, end} in this order.
struct Interval {
    int32_t start = 0;
    int32_t end = 0;

    bool operator==(const Interval& other) const { return start == other.start && end == other.end; }
    bool operator!=(const Interval& other) const { return !(*this == other); }
};

// out := the common part of a and b; true when it is not negative (intervals
// that only touch intersect).
inline bool intersectIntervals(const Interval& a, const Interval& b, Interval& out)
{
    out.start = a.start > b.start ? a.start : b.start;
    out.end = a.end < b.end ? a.end : b.end;
    return out.start <= out.end;
}

// The free stretch after the clip at start-order position i: [0, start of
// clip 0] for i < 0, up to the track's limit after the last clip.
template <class TrackT> Interval gapAfterClip(const TrackT* pTrack, int32_t i)
{
    const TimeGap gap = pTrack->gapAfter(i);
    return {gap.from, gap.to};
}

// The free stretch before the clip at start-order position i: [0, start of
// clip 0] for i < 1, up to the track's limit for i at or past the count.
template <class TrackT> Interval gapBeforeClip(const TrackT* pTrack, int32_t i)
{
    const TimeGap gap = pTrack->gapBefore(i);
    return {gap.from, gap.to};
}

// The first start-order position whose clip ends after iTime; -1 when none.
template <class TrackT> int32_t findClipEndingAfter(const TrackT* pTrack, int32_t iTime)
{
    return pTrack->orderPositionAt(iTime);
}

// The first start-order position whose clip starts after iTime; -1 when none.
template <class TrackT> int32_t findClipStartingAfter(const TrackT* pTrack, int32_t iTime)
{
    int32_t iLo = 0;
    int32_t iHi = pTrack->clipCount();
    while (iLo < iHi) {
        const int32_t iMid = iLo + (iHi - iLo) / 2;
        if (pTrack->orderedClip(iMid)->start > iTime)
            iHi = iMid;
        else
            iLo = iMid + 1;
    }
    return iLo < pTrack->clipCount() ? iLo : -1;
}
