#pragma once

#include "model/insert_mode.h"
#include "model/media_link.h"
#include "model/reference_counter.h"
#include "model/time_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Groups of the synchronization engine that hold clips; the clip keeps the
// back links, the groups maintain them.
template <class Item> class ClipGroupT;

// The clip part shared by the editing model (Clip) and the synchronization
// result (SynchroClip). Times are whole milliseconds: start on the sequence
// time line, inOffset/duration/fullDuration in the clip's source media.
template <class SequenceT, class TrackT, class ClipT, class SettingsT>
class BasicClipT : public ReferenceCounter<ClipT> {
public:
    using GroupList = std::vector<ClipGroupT<ClipT>*>;

    TrackT* track = nullptr;        // the track holding the clip; null when on none
    MediaLink* mediaLink = nullptr; // not owned
    int32_t start = 0;
    int32_t fullDuration = kNoTimeLimit; // bounds duration and in-offset
    int32_t inOffset = 0;
    int32_t duration = 1000;
    int32_t index = -1;    // position in the track's clip list
    int32_t auxIndex = -1; // carried through copies; importers reset it with the link
    uint8_t mark = 0;      // scratch flag of passes over a sequence

    BasicClipT() = default;
    // A copy is a new clip on no track, with no groups.
    BasicClipT(const BasicClipT& other)
        : ReferenceCounter<ClipT>(other), mediaLink(other.mediaLink), start(other.start),
          fullDuration(other.fullDuration), inOffset(other.inOffset), duration(other.duration), auxIndex(other.auxIndex)
    {
    }
    BasicClipT& operator=(const BasicClipT&) = delete;

    int32_t end() const { return addClamped(start, duration); }

    // The aux index belongs to the link: a new link resets it.
    void setMediaLink(MediaLink* pLink)
    {
        mediaLink = pLink;
        auxIndex = -1;
    }

    GroupList& groups() { return m_groups; }
    const GroupList& groups() const { return m_groups; }

    // The rate the clip is cut at: its sequence's video rate on a track, else
    // its media link's rate; 0 when unknown.
    double frameRate() const
    {
        if (track) {
            const auto* pSequence = track->sequence;
            if (pSequence && pSequence->settings.videoFormat)
                return pSequence->settings.videoFormat->frameRate;
            return 0.0;
        }
        return mediaLink ? mediaLink->frameRate() : 0.0;
    }

    // New duration of dMs (rounded up), at least one frame and otherwise at
    // most the full duration. On a track a longer clip grows through the
    // track's placement (the result of extendClipAt is returned); a shorter
    // one keeps at least 1 ms.
    int32_t setDuration(double dMs, InsertMode eMode)
    {
        const int32_t iMs = fitToFrames(dMs, true);
        if (!track) {
            duration = iMs;
            return iMs;
        }
        if (iMs > duration)
            return track->extendClipAt(index, iMs - duration, eMode);
        if (iMs < duration) {
            duration -= std::min(duration - iMs, duration - 1);
            track->restoreClipOrder(static_cast<ClipT*>(this));
        }
        return duration;
    }

    // New full media duration (rounded up, at least one frame); duration and
    // in-offset are brought inside it.
    int32_t setFullDuration(double dMs)
    {
        const int32_t iMs = fitToFrames(dMs, false);
        fullDuration = iMs;
        if (duration > iMs) {
            duration = iMs;
            // A shorter clip sorts elsewhere among clips of the same start.
            if (track)
                track->restoreClipOrder(static_cast<ClipT*>(this));
        }
        if (inOffset < 0)
            inOffset = 0;
        if (inOffset > fullDuration - duration)
            inOffset = fullDuration - duration;
        return iMs;
    }

private:
    // The full duration caps a duration even when no rate is known: no clip
    // may claim more than its media holds.
    int32_t fitToFrames(double dMs, bool bCapToFull) const
    {
        const int32_t iMs = clampToInt32(std::ceil(dMs));
        const double dRate = frameRate();
        if (dRate > 0.0 && 1000.0 / dRate > iMs)
            return clampToInt32(std::trunc(1000.0 / dRate));
        return bCapToFull ? std::min(iMs, fullDuration) : iMs;
    }

    GroupList m_groups;
};
