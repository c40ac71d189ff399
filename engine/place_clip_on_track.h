#pragma once

#include "model/basic_track.h"
#include "model/time_math.h"

#include <cstdint>

// Puts a clip of either model onto a track at iStart (-1: its current start)
// with the move mode. On its own track the clip moves by the difference
// (with -1 nothing changes: placed at its order position); onto another
// track it is taken over by that track. Returns the track's move result.
template <class ClipT, class TrackT>
InsertResult placeClipOnTrack(ClipT* pClip, TrackT* pTrack, int32_t iStart, InsertMode eMode)
{
    const int32_t iDelta = iStart == -1 ? 0 : clampToInt32(static_cast<int64_t>(iStart) - pClip->start);
    if (pClip->track == pTrack) {
        if (iStart == -1)
            return {InsertOutcome::Placed, pTrack->orderPositionOf(pClip)};
        return pTrack->shiftClipAt(static_cast<uint32_t>(pClip->index), iDelta, eMode, -1);
    }
    return pTrack->insertClipShifted(pClip, iDelta, eMode);
}
