/*
 * Answers questions about a result sequence's layout and tightens it. Clip positions are found by
 * binary search over each track's start order. removeGaps walks the stretches that are free on
 * every track and pulls the content between two of them left, so the freed time gathers in one
 * growing gap.
 */
#include "engine/finishing_ops.h"

#include "engine/free_gap.h"
#include "engine/synchro_sequence.h"

#include <algorithm>
#include <functional>

Interval clipRange(const SynchroClip* pClip)
{
    return {pClip->start, pClip->end()};
}

void unionRange(Interval& r, const Interval& s)
{
    r.start = std::min(r.start, s.start);
    r.end = std::max(r.end, s.end);
}

int32_t clipIndexInTrack(const SynchroTrack* pTrack, const SynchroClip* pClip)
{
    // Orders clips by start, then duration, then address. This must match the track's start order
    // for the search to land on the clip.
    const auto before = [pClip](const SynchroClip* p) {
        if (p->start != pClip->start)
            return p->start < pClip->start;
        if (p->duration != pClip->duration)
            return p->duration < pClip->duration;
        return std::less<const SynchroClip*>()(p, pClip);
    };
    int32_t iLo = 0;
    int32_t iHi = pTrack->clipCount();
    while (iLo < iHi) {
        const int32_t iMid = iLo + (iHi - iLo) / 2;
        if (before(pTrack->orderedClip(iMid)))
            iLo = iMid + 1;
        else
            iHi = iMid;
    }
    // When every clip sorts before pClip, the result is -1.
    return iLo < pTrack->clipCount() ? iLo : -1;
}

int32_t indexInTrack(const SynchroClip* pClip)
{
    return pClip->track ? clipIndexInTrack(pClip->track, pClip) : -1;
}

SynchroTrack* clipTrack(const SynchroClip* pClip)
{
    return pClip->track;
}

void collectAllClips(const SynchroSequence* pSequence, std::deque<SynchroClip*>& out)
{
    pSequence->forEachClip([&out](SynchroTrack*, SynchroClip* pClip) { out.push_back(pClip); });
}

std::vector<uint32_t> trackIds(const SynchroSequence* pSequence)
{
    std::vector<uint32_t> ids;
    for (const auto& entry : pSequence->tracksByKind) {
        if (!entry.second.empty())
            ids.push_back(entry.first);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void removeGaps(SynchroSequence* pSequence)
{
    const int32_t iMax = pSequence->settings.maxEnd;
    Interval cur = findPlaceOnTracks(pSequence, 0, EmptyGap::StepPast, GapTracks::All);
    std::vector<SynchroClip*> block;
    while (cur.end != iMax) {
        const Interval next = findPlaceOnTracks(pSequence, cur.end + 1, EmptyGap::StepPast, GapTracks::All);
        // Overlapping or inconsistent content could make the walk stand still.
        if (next.start <= cur.end)
            break;
        // The block is the content between the current stretch and the next one: clips ending
        // after cur.end that start before next.start.
        block.clear();
        for (SynchroTrack* pTrack : pSequence->allTracks) {
            const int32_t iFirst = findClipEndingAfter(pTrack, cur.end);
            if (iFirst == -1)
                continue;
            for (int32_t iPos = iFirst; iPos < pTrack->clipCount(); ++iPos) {
                SynchroClip* pClip = pTrack->orderedClip(iPos);
                if (pClip->start >= next.start)
                    break;
                block.push_back(pClip);
            }
        }
        const int32_t iLength = cur.end - cur.start;
        if (iLength > 0) {
            for (SynchroClip* pClip : block)
                pClip->moveBy(-iLength, InsertMode::Unchecked);
        }
        // The next stretch now begins iLength earlier but ends where it did, so the freed time
        // accumulates. Example: cur {0, 1000}, content 1000-3000 and next {3000, 5000}: the
        // content moves to 0-2000, and cur becomes {2000, 5000}, 3000 long, for the next block.
        cur = {next.start - iLength, next.end};
    }
}
