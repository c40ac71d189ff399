#pragma once

#include "model/sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Builds tracks from (start, duration) lists and checks a track's bookkeeping.
namespace trackfix {

using Span = std::pair<int32_t, int32_t>; // start, end
using Spans = std::vector<Span>;

// Places clips of the given (start, duration) on the track, unchecked.
inline std::vector<Clip*> fill(Track& track, const std::vector<std::pair<int32_t, int32_t>>& timing,
                               int32_t iType = ClipType::Video)
{
    std::vector<Clip*> made;
    for (const auto& entry : timing) {
        Clip* pClip = Clip::create(iType);
        pClip->start = entry.first;
        pClip->duration = entry.second;
        track.insertClipShifted(pClip, 0, InsertMode::Unchecked);
        made.push_back(pClip);
    }
    return made;
}

// The clips' [start, end) in start order.
inline Spans spansOf(const Track& track)
{
    Spans spans;
    for (int32_t i = 0; i < track.clipCount(); ++i) {
        const Clip* pClip = track.orderedClip(i);
        spans.emplace_back(pClip->start, pClip->end());
    }
    return spans;
}

// Every clip knows its track and index, the order table holds every index
// once and is sorted by (start, duration, address).
inline void expectConsistent(const Track& track)
{
    ASSERT_EQ(track.clips.size(), track.orderTable.size());
    std::vector<uint32_t> seen(track.orderTable.begin(), track.orderTable.end());
    std::sort(seen.begin(), seen.end());
    for (size_t u = 0; u < seen.size(); ++u)
        ASSERT_EQ(seen[u], u) << "order table is not a permutation";
    for (size_t u = 0; u < track.clips.size(); ++u) {
        EXPECT_EQ(track.clips[u]->track, &track);
        EXPECT_EQ(track.clips[u]->index, static_cast<int32_t>(u));
    }
    for (size_t u = 1; u < track.orderTable.size(); ++u) {
        const Clip* pA = track.clips[track.orderTable[u - 1]];
        const Clip* pB = track.clips[track.orderTable[u]];
        const bool bOrdered =
            pA->start != pB->start
                ? pA->start < pB->start
                : (pA->duration != pB->duration ? pA->duration < pB->duration : std::less<const Clip*>()(pA, pB));
        EXPECT_TRUE(bOrdered) << "order table unsorted at " << u;
    }
}

} // namespace trackfix
