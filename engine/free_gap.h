#pragma once

#include "engine/interval.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

// Searches for free time common to the tracks of a sequence. Both walk the
// considered tracks (all, or only those with the main flag `enabled`) with
// one gap cursor per track and narrow a candidate interval until every track
// agrees: findPlaceOnTracks at or after a time, findFreeGap at or before it.
// Both return {start, end}.

// What a search does when the tracks agree only on an empty interval (start = end).
enum class EmptyGap {
    Return,   // that empty interval is the answer
    StepPast, // the search goes on beyond it
};

// Which tracks a search considers.
enum class GapTracks {
    All,
    MainOnly, // those with the main flag `enabled`
};

namespace freegap_detail {

template <class TrackT> struct Cursor {
    const TrackT* pTrack;
    int32_t iGap; // start-order position: the gap ends where this clip starts
    bool bPassedOver;
};

template <class SequenceT> auto makeCursors(const SequenceT* pSequence, GapTracks eTracks, size_t& uRestartBound)
{
    using TrackT = std::remove_const_t<std::remove_pointer_t<typename SequenceT::TrackList::value_type>>;
    std::vector<Cursor<TrackT>> cursors;
    // Gap starts are finite: a walk that restarts more often than there are
    // gaps has met overlapping clips and stops.
    uRestartBound = 1;
    for (const TrackT* pTrack : pSequence->allTracks) {
        if (eTracks == GapTracks::MainOnly && !pTrack->enabled)
            continue;
        cursors.push_back({pTrack, 0, false});
        uRestartBound += static_cast<size_t>(pTrack->clipCount()) + 1;
    }
    return cursors;
}

} // namespace freegap_detail

template <class SequenceT>
Interval findPlaceOnTracks(const SequenceT* pSequence, int32_t iTime, EmptyGap eEmpty, GapTracks eTracks)
{
    const int32_t iMax = pSequence->settings.maxEnd;
    size_t uRestartBound = 0;
    auto cursors = freegap_detail::makeCursors(pSequence, eTracks, uRestartBound);
    for (;;) {
        for (auto& cursor : cursors) {
            const int32_t iCount = cursor.pTrack->clipCount();
            int32_t g = findClipEndingAfter(cursor.pTrack, iTime);
            if (g == -1)
                g = iCount;
            else if (cursor.pTrack->orderedClip(g)->start < iTime)
                ++g;
            cursor.iGap = g;
            cursor.bPassedOver = false;
        }
        Interval candidate{0, iMax};
        size_t uRestarts = 0;
        for (size_t k = 0; k < cursors.size();) {
            auto& cursor = cursors[k];
            const int32_t iCount = cursor.pTrack->clipCount();
            Interval gap = gapBeforeClip(cursor.pTrack, cursor.iGap);
            while (!cursor.bPassedOver && gap.end < candidate.start) {
                if (++cursor.iGap > iCount)
                    cursor.bPassedOver = true;
                else
                    gap = gapBeforeClip(cursor.pTrack, cursor.iGap);
            }
            if (cursor.bPassedOver) {
                ++k;
                continue;
            }
            if (gap.start > candidate.end && gap.end > candidate.end && uRestarts < uRestartBound) {
                // The gap lies wholly after the candidate: it becomes the candidate.
                candidate = gap;
                ++uRestarts;
                k = 0;
                continue;
            }
            candidate = {std::max(candidate.start, gap.start), std::min(candidate.end, gap.end)};
            ++k;
        }
        if (candidate.start != candidate.end || eEmpty == EmptyGap::Return)
            return candidate;
        // Step past the empty candidate; always forward, never past the limit.
        const int64_t iNext = static_cast<int64_t>(std::max(candidate.end, iTime)) + 1;
        if (iNext > iMax)
            return candidate;
        iTime = static_cast<int32_t>(iNext);
    }
}

template <class SequenceT>
Interval findFreeGap(const SequenceT* pSequence, int32_t iTime, EmptyGap eEmpty, GapTracks eTracks)
{
    const int32_t iMax = pSequence->settings.maxEnd;
    size_t uRestartBound = 0;
    auto cursors = freegap_detail::makeCursors(pSequence, eTracks, uRestartBound);
    for (;;) {
        for (auto& cursor : cursors) {
            const int32_t g = findClipEndingAfter(cursor.pTrack, iTime);
            cursor.iGap = g == -1 ? cursor.pTrack->clipCount() : g;
            cursor.bPassedOver = false;
        }
        Interval candidate{0, iMax};
        size_t uRestarts = 0;
        for (size_t k = 0; k < cursors.size();) {
            auto& cursor = cursors[k];
            Interval gap = gapBeforeClip(cursor.pTrack, cursor.iGap);
            while (!cursor.bPassedOver && gap.start > candidate.end) {
                if (--cursor.iGap < 0)
                    cursor.bPassedOver = true;
                else
                    gap = gapBeforeClip(cursor.pTrack, cursor.iGap);
            }
            if (cursor.bPassedOver) {
                ++k;
                continue;
            }
            if (gap.end < candidate.start && uRestarts < uRestartBound) {
                // The gap lies wholly before the candidate: it becomes the candidate.
                candidate = gap;
                ++uRestarts;
                k = 0;
                continue;
            }
            candidate = {std::max(candidate.start, gap.start), std::min(candidate.end, gap.end)};
            ++k;
        }
        if (candidate.start != candidate.end || eEmpty == EmptyGap::Return)
            return candidate;
        // Step back past the empty candidate; always backward, never below 0.
        const int64_t iNext = static_cast<int64_t>(std::min(candidate.start, iTime)) - 1;
        if (iNext < 0)
            return candidate;
        iTime = static_cast<int32_t>(iNext);
    }
}
