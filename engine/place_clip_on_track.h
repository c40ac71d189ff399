#pragma once

#include "model/time_math.h"

#include <cstdint>

// Puts a clip of either model onto a track at iStart (-1: its current start)
// with the move mode. On its own track the clip moves by the difference
// (with -1 nothing changes and its order position is returned); onto another
// track it is taken over by that track. Returns the track's move result.
template <class ClipT, class TrackT>
int32_t placeClipOnTrack(ClipT* pClip, TrackT* pTrack, int32_t iStart, int32_t iMode)
{
    const int32_t iDelta = iStart == -1 ? 0 : clampToInt32(static_cast<int64_t>(iStart) - pClip->start);
    if (pClip->track == pTrack) {
        if (iStart == -1)
            return pTrack->orderPositionOf(pClip);
        return pTrack->shiftClipAt(static_cast<uint32_t>(pClip->index), iDelta, iMode, -1);
    }
    return pTrack->insertClipShifted(pClip, iDelta, iMode);
}
