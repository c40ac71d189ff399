/*
 * Resolves clip overlaps by moving clips back onto the main track of their id only where they fit,
 * then compresses the extra tracks downward. fixOverlaps sorts all clips with OverlapOrder and
 * clears their marks. It then lets markAndSeparate mark the clips that need a new place, and
 * alternates forwardPass and backwardPass with a resort between them until neither changes
 * anything or a round bound is hit. The mark field is the shared state: 1 means the clip still
 * needs a place on its main track, and placeOnMainTrack clears it. compressContent moves clips
 * from higher tracks onto the first lower track with nearly enough room.
 */
#include "engine/finishing_ops.h"
#include "engine/free_gap.h"
#include "engine/result_model_ops.h"
#include "engine/synchro_engine.h"
#include "engine/synchro_sequence.h"
#include "model/logging.h"
#include "model/media_file.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace {

using ClipList = std::deque<SynchroClip*>;

// Sorts by start, on equal starts by the base name of the media file; stable,
// so clips equal in both keep their collection order.
class OverlapOrder {
public:
    // Base names are computed once so each resort only looks them up; a clip without a media link
    // or file gets an empty name, which sorts before named clips with the same start.
    explicit OverlapOrder(const ClipList& clips)
    {
        for (const SynchroClip* pClip : clips) {
            const MediaFile* pFile = pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
            m_baseNames.insert(pClip, pFile ? pFile->fileInfo().baseName() : QString());
        }
    }

    void sort(ClipList& clips) const
    {
        std::stable_sort(clips.begin(), clips.end(), [this](const SynchroClip* pA, const SynchroClip* pB) {
            if (pA->start != pB->start)
                return pA->start < pB->start;
            return m_baseNames.value(pA) < m_baseNames.value(pB);
        });
    }

private:
    QHash<const SynchroClip*, QString> m_baseNames;
};

bool isSynced(const SynchroClip* pClip)
{
    return pClip->hasState(ClipState::Synced);
}

SynchroTrack* mainTrackOf(const SynchroSequence* pSequence, uint32_t uId)
{
    return pSequence->trackAt(0, uId);
}

// Marks the clips that must go back onto their main track and moves the
// unsynchronized ones there off it; synchronized clips return to it.
void markAndSeparate(SynchroSequence* pSequence, const ClipList& clips)
{
    // Walks from the latest start backwards; since clips are sorted by start, the inner loop
    // visits exactly the later clips that begin before c ends.
    for (size_t i = clips.size(); i-- > 0;) {
        SynchroClip* c = clips[i];
        const bool bSynced = isSynced(c);
        // An unsynced clip outside a multi-clip group is always marked.
        if (!bSynced && !c->inMultiClipGroup)
            c->mark = 1;
        for (size_t j = i + 1; j < clips.size() && clips[j]->start < c->end(); ++j) {
            SynchroClip* d = clips[j];
            if (d->trackId() != c->trackId())
                continue;
            // An unsynced c overlapping a marked clip of its id is marked too. When neither clip
            // is marked and both have audible audio, each unsynced clip of the pair is marked.
            if (d->mark) {
                if (!bSynced)
                    c->mark = 1;
            } else if (c->hasAudibleAudio() && d->hasAudibleAudio()) {
                if (!bSynced)
                    c->mark = 1;
                if (!isSynced(d))
                    d->mark = 1;
            }
        }
        // Unsynced clips leave the main track whether marked or not; the passes later bring marked
        // ones back where room exists.
        if (!bSynced && c->track->kindIndex == 0)
            c->moveToFreeTrack(SynchroClip::kCurrentStart, PlacedGroupChange::None, FreeTrackSearch::FromFirst);
    }
    // Runs after all unsynced clips have left the main tracks, so synced clips on other tracks can
    // return to theirs.
    for (size_t i = clips.size(); i-- > 0;) {
        SynchroClip* c = clips[i];
        if (isSynced(c) && c->track->kindIndex > 0)
            moveClipOnTrack(c, mainTrackOf(pSequence, c->trackId()), -1, InsertMode::FitGap);
    }
    for (SynchroTrack* pTrack : pSequence->allTracks)
        pTrack->enabled = pTrack->kindIndex == 0 ? 1 : 0;
}

// Puts c onto its main track at iStart, shifting the later content right
// first when the room ends before c does.
void placeOnMainTrack(SynchroSequence* pSequence, SynchroClip* c, int32_t iStart, int32_t iRoomEnd)
{
    // 64-bit arithmetic avoids overflow; for example, start 1000, duration 500 and room end 1300
    // give an excess of 200, so later content shifts by 200.
    const int64_t iExcess = static_cast<int64_t>(iStart) + c->duration - iRoomEnd;
    if (iExcess > 0)
        shiftClipsAfter(pSequence, iStart - 1, clampToInt32(iExcess), ShiftFrom::FirstStartingAfter,
                        InsertMode::Unchecked);
    moveClipOnTrack(c, mainTrackOf(pSequence, c->trackId()), iStart, InsertMode::Refuse);
    c->mark = 0;
}

// Marks a neighbour that is neither marked nor synchronized; true when it did.
bool markNeighbour(SynchroClip* pNeighbour)
{
    if (!pNeighbour || pNeighbour->mark || isSynced(pNeighbour))
        return false;
    pNeighbour->mark = 1;
    return true;
}

// Walks clips by start, keeping the previous clip of each id in last. A marked clip gets the room
// between that clip's end and the next clip of its id, cut to the free main-track gap at its
// start, and is placed as late as it fits. Without room, the previous clip is marked so a later
// pass can move it instead.
bool forwardPass(SynchroSequence* pSequence, const ClipList& clips)
{
    bool bChanged = false;
    std::unordered_map<uint32_t, SynchroClip*> last;
    for (size_t i = 0; i < clips.size(); ++i) {
        SynchroClip* c = clips[i];
        const uint32_t k = c->trackId();
        SynchroClip*& pLast = last[k];
        if (c->mark) {
            // With no later clip of the same id, the window ends at c's own end.
            int32_t iNext = c->end();
            for (size_t j = i + 1; j < clips.size(); ++j) {
                if (clips[j]->trackId() == k) {
                    iNext = clips[j]->start;
                    break;
                }
            }
            const Interval window{pLast ? pLast->end() : 0, iNext};
            Interval gap = findFreeGap(pSequence, c->start, EmptyGap::Return, GapTracks::MainOnly);
            gap.end = std::min(gap.end, iNext);
            Interval room;
            if (!intersectIntervals(window, gap, room)) {
                bChanged = markNeighbour(pLast) || bChanged;
            } else {
                // Latest start that still ends at room.end, but not before room.start: room
                // {0,1000} and duration 300 give start 700.
                placeOnMainTrack(pSequence, c, std::max(room.start, room.end - c->duration), room.end);
                bChanged = true;
            }
        }
        pLast = c;
    }
    return bChanged;
}

// Mirrors forwardPass from the end. A marked clip looks for room strictly after its own start, up
// to the next clip of its id, and is placed at the room's start. Without room, that next clip is
// marked instead.
bool backwardPass(SynchroSequence* pSequence, const ClipList& clips)
{
    bool bChanged = false;
    std::unordered_map<uint32_t, SynchroClip*> nextOf;
    for (size_t i = clips.size(); i-- > 0;) {
        SynchroClip* c = clips[i];
        SynchroClip*& pNext = nextOf[c->trackId()];
        if (c->mark) {
            const Interval window{c->start, pNext ? pNext->start : pSequence->settings.maxEnd};
            Interval place =
                findPlaceOnTracks(pSequence, addClamped(c->start, 1), EmptyGap::Return, GapTracks::MainOnly);
            place.start = std::max(place.start, addClamped(c->start, 1));
            Interval room;
            if (intersectIntervals(window, place, room)) {
                placeOnMainTrack(pSequence, c, room.start, room.end);
                bChanged = true;
            } else {
                bChanged = markNeighbour(pNext) || bChanged;
            }
        }
        pNext = c;
    }
    return bChanged;
}

} // namespace

void SynchroEngine::fixOverlaps(SynchroSequence* pSequence)
{
    ClipList clips;
    collectAllClips(pSequence, clips);
    const OverlapOrder order(clips);
    order.sort(clips);
    for (SynchroClip* pClip : clips)
        pClip->mark = 0;
    // A single clip cannot overlap anything, so separation and the passes are skipped.
    if (clips.size() == 1)
        return;
    markAndSeparate(pSequence, clips);

    // Every round either places a clip or marks one more: a bound keeps a
    // layout that only trades marks from running forever.
    const size_t uMaxRounds = 4 * clips.size();
    for (size_t uRound = 1;; ++uRound) {
        bool bChanged = forwardPass(pSequence, clips);
        // Placing changes starts, and both passes depend on start order, so the clips are resorted
        // between passes.
        order.sort(clips);
        bChanged = backwardPass(pSequence, clips) || bChanged;
        if (!bChanged)
            break;
        if (uRound >= uMaxRounds) {
            qCDebug(lcSynch) << "Overlap fixing stopped after" << uRound << "rounds";
            break;
        }
        order.sort(clips);
    }
    pSequence->removeEmptyTracks();
    qCDebug(lcSynch) << "Overlap fixing is finished";
}

void SynchroEngine::compressContent(SynchroSequence* pSequence)
{
    for (const uint32_t uId : trackIds(pSequence)) {
        for (uint32_t j = 1; j < pSequence->trackCountOfKind(uId); ++j) {
            SynchroTrack* pTrack = pSequence->trackAt(j, uId);
            // i advances only when c stays, because a moved clip leaves this track.
            for (int32_t i = 0; i < pTrack->clipCount();) {
                SynchroClip* c = pTrack->orderedClip(i);
                bool bMoved = false;
                // Tries lower tracks from the main track upward and stops at the first one that
                // takes c.
                for (uint32_t l = 0; l < j && !bMoved; ++l) {
                    SynchroTrack* pLower = pSequence->trackAt(l, uId);
                    // The gap is taken around c's start: after the last clip when none ends after
                    // it, after the clip that covers that start, or before the first clip that
                    // ends after it and does not start earlier.
                    const int32_t g = findClipEndingAfter(pLower, c->start);
                    Interval gap;
                    if (g == -1)
                        gap = gapAfterClip(pLower, pLower->clipCount() - 1);
                    else if (pLower->orderedClip(g)->start < c->start)
                        gap = gapAfterClip(pLower, g);
                    else
                        gap = gapBeforeClip(pLower, g);
                    const int64_t iOverlap =
                        std::max<int64_t>(0, static_cast<int64_t>(std::min(gap.end, c->end())) - std::max(gap.start, c->start));
                    // Fits except for less than 200 ms, which the move trims off.
                    if (iOverlap > 0 && static_cast<double>(iOverlap) - c->duration > -200.0) {
                        pLower->insertClipShifted(c, 0, InsertMode::FitGap);
                        bMoved = true;
                    }
                }
                if (!bMoved)
                    ++i;
            }
        }
    }
    pSequence->removeEmptyTracks();
    qCDebug(lcSynch) << "Content compressing is finished";
}
