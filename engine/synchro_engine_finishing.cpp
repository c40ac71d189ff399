/*
 * Places the clips that audio matching left unsynchronized next to their neighbours once the
 * synchronized clips are fixed. placeUnsyncedClipsSmart first separates clips so that each id's
 * main track holds only synchronized clips. It then queues the unsynced clips, anchors them in
 * four rounds of rising looseness, and sorts the queue by order relation. Next it runs a
 * front-to-back pass that pulls a clip after its previous neighbour and a back-to-front pass that
 * pulls it before its next. A clip whose target is refused goes to a free track, and empty tracks
 * are removed at the end. The mark field is shared state: 0 when queued, 1 once anchored.
 */
#include "engine/clip_placer.h"
#include "engine/finishing_ops.h"
#include "engine/free_gap.h"
#include "engine/synchro_engine.h"
#include "engine/synchro_sequence.h"
#include "model/logging.h"
#include "model/settings/synchro_settings.h"

#include <algorithm>
#include <deque>
#include <optional>

namespace {

bool isSynced(const SynchroClip* pClip)
{
    return pClip->hasState(ClipState::Synced);
}

bool isAnchor(const SynchroClip* pClip)
{
    // A null neighbour counts as no anchor, so callers may pass a missing previous or next clip
    // directly.
    return pClip && (isSynced(pClip) || isFlagSet(pClip, ClipState::AnchoredToSynced));
}

// Synchronized clips onto the main track of their id, the others off it.
void separateByState(SynchroSequence* pSequence)
{
    const std::vector<uint32_t> ids = trackIds(pSequence);
    for (const uint32_t uId : ids) {
        SynchroTrack* pMain = pSequence->trackAt(0, uId);
        // The index advances only when the clip stays, because a clip that left shrinks the track
        // and the same index then names the following clip.
        for (int32_t i = 0; i < pMain->clipCount();) {
            SynchroClip* pClip = pMain->orderedClip(i);
            if (!isSynced(pClip)) {
                pClip->moveToFreeTrack(SynchroClip::kCurrentStart, PlacedGroupChange::None, FreeTrackSearch::FromFirst);
                // If moveToFreeTrack could not take the clip off the main track, it is stepped
                // over like a synced clip, so the loop cannot retry it forever.
                if (pClip->track != pMain)
                    continue;
            }
            ++i;
        }
    }
    // Runs only after every main track has been cleared of unsynced clips, so FitGap insertion
    // sees the room they left.
    for (const uint32_t uId : ids) {
        SynchroTrack* pMain = pSequence->trackAt(0, uId);
        // Track index 0 of a kind is the main track, so only the other tracks are scanned.
        for (uint32_t j = 1; j < pSequence->trackCountOfKind(uId); ++j) {
            SynchroTrack* pTrack = pSequence->trackAt(j, uId);
            for (int32_t i = 0; i < pTrack->clipCount();) {
                SynchroClip* pClip = pTrack->orderedClip(i);
                if (isSynced(pClip)) {
                    pMain->insertClipShifted(pClip, 0, InsertMode::FitGap);
                    if (pClip->track != pTrack)
                        continue;
                }
                ++i;
            }
        }
    }
    // Afterwards only main tracks, those with kindIndex 0, stay enabled.
    for (SynchroTrack* pTrack : pSequence->allTracks)
        pTrack->enabled = pTrack->kindIndex == 0 ? 1 : 0;
}

// Which neighbour a round of anchoring places a clip next to; empty: none.
using Anchor = std::optional<NeighbourSide>;
constexpr Anchor kAfterPrevious{NeighbourSide::AfterPrevious};
constexpr Anchor kBeforeNext{NeighbourSide::BeforeNext};
constexpr Anchor kNoAnchor{};

// Round 0 accepts only an anchor previous neighbour of the same placed group, and round 1 the same
// for the next neighbour. Round 2 accepts an anchor on either side regardless of group, preferring
// the previous one. Every later round accepts any existing neighbour.
Anchor anchorInRound(const SynchroClip* pClip, int iRound)
{
    const SynchroClip* p = pClip->previous;
    const SynchroClip* n = pClip->next;
    switch (iRound) {
    case 0:
        return p && p->placedGroup == pClip->placedGroup && isAnchor(p) ? kAfterPrevious : kNoAnchor;
    case 1:
        return n && n->placedGroup == pClip->placedGroup && isAnchor(n) ? kBeforeNext : kNoAnchor;
    case 2:
        return isAnchor(p) ? kAfterPrevious : isAnchor(n) ? kBeforeNext : kNoAnchor;
    default:
        return p ? kAfterPrevious : n ? kBeforeNext : kNoAnchor;
    }
}

void anchorToNeighbours(std::deque<SynchroClip*>& queue)
{
    // Rounds go from strict to loose, so each clip is anchored by the strictest rule that some
    // round can satisfy; rounds after the first are skipped only when the queue is empty.
    for (int iRound = 0; iRound < 4; ++iRound) {
        if (iRound > 0 && queue.empty())
            break;
        // Within a round, passes repeat until a whole pass places nothing, since placing one clip
        // can change what the checks of another clip see.
        bool bChanged = true;
        while (bChanged) {
            bChanged = false;
            for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
                SynchroClip* pClip = *it;
                // A mark of 1 means the clip was already placed in this or an earlier round, so
                // each clip is placed by a neighbour at most once.
                if (pClip->mark)
                    continue;
                const Anchor anchor = anchorInRound(pClip, iRound);
                if (!anchor)
                    continue;
                pClip->placeByNeighbour(*anchor);
                pClip->mark = 1;
                bChanged = true;
            }
        }
    }
}

void moveOrSendAway(SynchroClip* pClip, int32_t iTarget)
{
    // Refuse mode keeps the clip out of occupied time; when refused, the clip goes to the first
    // free track at the same target start.
    if (pClip->setPosition(iTarget, InsertMode::Refuse).refused())
        pClip->moveToFreeTrack(iTarget, PlacedGroupChange::None, FreeTrackSearch::FromFirst);
}

bool isEmpty(const Interval& interval)
{
    // Zero-length and inverted intervals both count as empty.
    return interval.start >= interval.end;
}

// Whether the main track of the id has room next to iTime that the main
// tracks of all ids share, after (F) or else before (findFreeGap) it.
bool mainTracksHaveRoom(const SynchroSequence* pSequence, const Interval& mainGap, int32_t iAfter, int32_t iBefore)
{
    Interval common;
    // Room exists when either found gap overlaps mainGap; only the yes or no result is used, not
    // the overlap written into common.
    return intersectIntervals(mainGap, findPlaceOnTracks(pSequence, iAfter, EmptyGap::Return, GapTracks::MainOnly),
                              common) ||
           intersectIntervals(mainGap, findFreeGap(pSequence, iBefore, EmptyGap::Return, GapTracks::MainOnly), common);
}

Interval gapBeforeFirstStartingAfter(const SynchroTrack* pTrack, int32_t iTime)
{
    const int32_t p = findClipStartingAfter(pTrack, iTime);
    // When no clip starts after iTime, -1 maps to clipCount, which selects the gap after the last
    // clip.
    return gapBeforeClip(pTrack, p == -1 ? pTrack->clipCount() : p);
}

// A clip that starts no later than its previous neighbour goes right after it,
// or as far as the next content of that neighbour's id allows.
void placeAfterPrevious(SynchroSequence* pSequence, SynchroClip* c, bool bSameGroupOnly)
{
    const SynchroClip* p = c->previous;
    // Skips a clip with no placed previous neighbour, one whose previous neighbour is in another
    // group when only the same group is allowed, and one that already starts after its previous
    // neighbour.
    if (!p || !p->track || (bSameGroupOnly && c->placedGroup != p->placedGroup) || c->start > p->start)
        return;
    int32_t iTarget = p->end();
    const uint32_t uId = p->trackId();
    Interval window{0, pSequence->settings.maxEnd};
    // Over every track of the id, the window narrows to the span from p's start to the first clip
    // starting after it. For example, p->start 100 and a next clip at 500 narrow {0,maxEnd} to
    // {100,500}.
    for (const SynchroTrack* pTrack : pSequence->tracksByKind.at(uId)) {
        const int32_t iPos = findClipStartingAfter(pTrack, p->start);
        const int32_t iEnd = iPos == -1 ? pSequence->settings.maxEnd : pTrack->orderedClip(iPos)->start;
        Interval narrowed;
        intersectIntervals(window, {p->start, iEnd}, narrowed);
        window = narrowed;
        if (window.start == window.end)
            break;
    }
    // If the clip at p's end would not start before the window closes and the main tracks have
    // room, it is pulled into the window. With window {100,500}, duration 150 and iTarget 520, the
    // result is max(min(350,520),101) = 350.
    if (iTarget >= window.end) {
        const Interval mainGap = gapBeforeFirstStartingAfter(pSequence->trackAt(0, uId), p->start);
        if (mainTracksHaveRoom(pSequence, mainGap, addClamped(p->start, 1), p->start))
            iTarget = isEmpty(window) ? window.start
                                      : std::max(std::min(window.end - c->duration, iTarget), window.start + 1);
    }
    moveOrSendAway(c, iTarget);
}

// A clip that starts no earlier than its next neighbour goes right before it,
// or as far as the content before that neighbour allows.
void placeBeforeNext(SynchroSequence* pSequence, SynchroClip* c, bool bSameGroupOnly)
{
    const SynchroClip* n = c->next;
    if (!n || !n->track || (bSameGroupOnly && c->placedGroup != n->placedGroup) || c->start < n->start)
        return;
    // The default target ends exactly at n's start; a negative value means there is not enough
    // room before time 0.
    int32_t iTarget = n->start - c->duration;
    if (iTarget < 0) {
        // Shifts content right by the shortfall so the target becomes 0; for example, n->start 100
        // and duration 300 shift everything by 200.
        shiftClipsAfter(pSequence, 0, -iTarget, ShiftFrom::FirstEndingAfter, InsertMode::Unchecked);
        iTarget = 0;
    }
    const int32_t t0 = iTarget;
    const SynchroTrack* pOwn = n->track;
    const int32_t iOwnPos = indexInTrack(n);
    // The window runs from the start of the clip before n on n's own track, or from 0, up to n's
    // start.
    Interval window{iOwnPos > 0 ? pOwn->orderedClip(iOwnPos - 1)->start : 0, n->start};
    const uint32_t uId = n->trackId();
    for (const SynchroTrack* pTrack : pSequence->tracksByKind.at(uId)) {
        if (pTrack == pOwn)
            continue;
        const int32_t p = findClipStartingAfter(pTrack, n->start);
        const int32_t iPos = p == -1 ? pTrack->clipCount() : p;
        Interval gap = gapBeforeClip(pTrack, iPos);
        // Each gap is widened by the clip before it, so another track limits the window only from
        // where its preceding clip starts.
        if (iPos > 0)
            unionRange(gap, clipRange(pTrack->orderedClip(iPos - 1)));
        Interval narrowed;
        intersectIntervals(window, gap, narrowed);
        window = narrowed;
        if (window.start == window.end)
            break;
    }
    // When the target lies at or before the window start and the main tracks have room at n's
    // start, the target moves just inside the window, or stays at t0 if that is later.
    if (iTarget <= window.start) {
        const Interval mainGap = gapBeforeFirstStartingAfter(pSequence->trackAt(0, uId), n->start - 1);
        if (mainTracksHaveRoom(pSequence, mainGap, n->start, n->start))
            iTarget = isEmpty(window) ? window.start : std::max(t0, window.start + 1);
    }
    moveOrSendAway(c, iTarget);
}

} // namespace

void SynchroEngine::placeUnsyncedClipsSmart(SynchroSequence* pSequence)
{
    separateByState(pSequence);

    // The queue holds every unsynced clip in forEachClip order, each with its mark cleared.
    std::deque<SynchroClip*> queue;
    pSequence->forEachClip([&queue](SynchroTrack*, SynchroClip* pClip) {
        if (!isSynced(pClip)) {
            pClip->mark = 0;
            queue.push_back(pClip);
        }
    });
    anchorToNeighbours(queue);
    // stable_sort keeps forEachClip order for clips that orderRelation does not rank against each
    // other.
    std::stable_sort(queue.begin(), queue.end(),
                     [](const SynchroClip* pA, const SynchroClip* pB) { return isBefore(pA->orderRelation(pB)); });

    // Only the automatic placing order restricts both passes to neighbours of the same placed
    // group.
    const bool bSameGroupOnly = m_pSettings->placingSettings.order == PlacingOrder::Automatic;
    // Front to back for previous neighbours first, then back to front for next neighbours, over
    // the same sorted queue.
    for (SynchroClip* pClip : queue)
        placeAfterPrevious(pSequence, pClip, bSameGroupOnly);
    for (auto it = queue.rbegin(); it != queue.rend(); ++it)
        placeBeforeNext(pSequence, *it, bSameGroupOnly);

    pSequence->removeEmptyTracks();
    qCDebug(lcSynch) << "Smart placing of unsynced clips is finished";
}
