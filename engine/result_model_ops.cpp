/*
 * Moves clips on a result sequence, measures it, and shifts or snaps its timeline. moveClipOnTrack
 * forwards to the shared placement template, and sequenceLength reads the last clip in each
 * track's order. shiftContentFrom moves each track's tail. roundPositionsToFrames snaps each
 * synchronization group's clips to frames and drags their sync partners along, using each clip's
 * mark field to move a clip only once.
 */
#include "engine/result_model_ops.h"

#include "engine/place_clip_on_track.h"
#include "engine/synchro_sequence.h"

#include <algorithm>
#include <cmath>

InsertResult moveClipOnTrack(SynchroClip* pClip, SynchroTrack* pTrack, int32_t iStart, InsertMode eMode)
{
    return placeClipOnTrack(pClip, pTrack, iStart, eMode);
}

int32_t sequenceLength(const SynchroSequence* pSequence)
{
    // The stored duration is the lower bound. Each track contributes only the end of the last clip
    // in its order.
    int32_t iLength = pSequence->settings.duration;
    for (const SynchroTrack* pTrack : pSequence->allTracks) {
        if (pTrack->clipCount() > 0)
            iLength = std::max(iLength, pTrack->orderedClip(pTrack->clipCount() - 1)->end());
    }
    // A negative stored duration on a sequence without clips gives 0.
    return std::max(iLength, 0);
}

void shiftContentFrom(SynchroSequence* pSequence, int32_t iTime, int32_t iOffset)
{
    for (SynchroTrack* pTrack : pSequence->allTracks) {
        // -1 means no clip on this track reaches past iTime, so the track is left as it is.
        const int32_t iFirst = pTrack->orderPositionAt(iTime);
        if (iFirst != -1)
            shiftClips(pTrack, iFirst, iOffset, InsertMode::Unchecked);
    }
}

namespace {

// The clip's start on the nearest frame of its own rate, expressed on the
// sequence's frame grid; unchanged when either rate is unknown.
int32_t frameAlignedStart(const SynchroClip* pClip, double dSequenceRate)
{
    const double dClipRate = pClip->frameRate();
    if (dClipRate <= 0.0 || dSequenceRate <= 0.0)
        return pClip->start;
    // Example: a start of 1020 ms at 25 fps is 25.5 frames, rounded to 26. At a sequence rate of
    // 24 that is 26*1000/24 = 1083.33, truncated to 1083 ms.
    const double dFrames = std::round(pClip->start * dClipRate / 1000.0);
    return clampToInt32(std::trunc(dFrames * 1000.0 / dSequenceRate));
}

} // namespace

void roundPositionsToFrames(SynchroSequence* pSequence)
{
    const double dSequenceRate = pSequence->settings.frameRate();
    for (SynchroClipGroup* pGroup : pSequence->syncGroups.groups()) {
        const std::vector<SynchroClip*> clips = pGroup->items();
        // Clearing the group's marks first lets the partner loop below tell which clips this pass
        // has already moved.
        for (SynchroClip* pClip : clips)
            pClip->mark = 0;
        for (SynchroClip* pClip : clips) {
            const int32_t iNewStart = frameAlignedStart(pClip, dSequenceRate);
            const int32_t iDelta = clampToInt32(static_cast<int64_t>(iNewStart) - pClip->start);
            // A clip on a track moves through its track, fitting into the gap. A clip without a
            // track just takes the new start, never below 0.
            if (pClip->track)
                pClip->track->shiftClipAt(static_cast<uint32_t>(pClip->index), iDelta, InsertMode::FitGap, -1);
            else
                pClip->start = std::max(0, iNewStart);
            pClip->notifyChanged();
            // Marked before the partner loop, so a partner that lists this clip back does not move
            // it a second time.
            pClip->mark = 1;
            for (SynchroClip* pPartner : pClip->syncPartnersInOrder()) {
                if (pPartner->mark == 0) {
                    // Partners get this clip's delta rather than their own rounding, so they keep
                    // their offset to it.
                    pPartner->moveByWithLinked(iDelta, InsertMode::FitGap);
                    pPartner->mark = 1;
                }
            }
        }
    }
}
