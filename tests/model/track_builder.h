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

// Every clip knows its track and index and is found by its key, the time
// order holds every index once and is sorted by (start, duration, address).
inline void expectConsistent(const Track& track)
{
    const int32_t iCount = track.clipCount();
    ASSERT_EQ(track.clips().size(), static_cast<size_t>(iCount));
    std::vector<uint32_t> seen;
    for (int32_t i = 0; i < iCount; ++i)
        seen.push_back(track.orderIndex(i));
    std::sort(seen.begin(), seen.end());
    for (size_t u = 0; u < seen.size(); ++u)
        ASSERT_EQ(seen[u], u) << "order table is not a permutation";
    for (int32_t i = 0; i < iCount; ++i) {
        const Clip* pClip = track.clipAt(static_cast<uint32_t>(i));
        EXPECT_EQ(pClip->track, &track);
        EXPECT_EQ(pClip->index, i);
        const int32_t iPos = track.orderPositionOf(pClip);
        ASSERT_GE(iPos, 0) << "clip " << i << " not found by its key";
        EXPECT_EQ(track.orderedClip(iPos), pClip);
    }
    for (int32_t i = 1; i < iCount; ++i) {
        const Clip* pA = track.orderedClip(i - 1);
        const Clip* pB = track.orderedClip(i);
        const bool bOrdered =
            pA->start != pB->start
                ? pA->start < pB->start
                : (pA->duration != pB->duration ? pA->duration < pB->duration : std::less<const Clip*>()(pA, pB));
        EXPECT_TRUE(bOrdered) << "order table unsorted at " << i;
    }
}

inline InsertResult placedAt(int32_t iPos)
{
    return {InsertOutcome::Placed, iPos};
}
const InsertResult kRefused{InsertOutcome::Refused, -1};
const InsertResult kPlacedByRule{InsertOutcome::PlacedByRule, -1};

} // namespace trackfix

inline void PrintTo(const InsertResult& result, std::ostream* pOut)
{
    *pOut << "{outcome " << static_cast<int>(result.outcome) << ", position " << result.orderPos << "}";
}
