/*
 * Rough matching brings placed groups of clips on different track ids together, trying each group
 * of each track against the groups of other ids, recorder tracks first. For one pair of groups,
 * start positions give each clip an expected partner, and rounds widen outward from it to start
 * rough comparisons. Once the comparators finish, either the pair behind a matcher stop or the
 * best-graded record in the rough table sets the shift. placeGroup moves the moving clip's whole
 * union by that shift and joins the anchor's group or union to it. placeClipsOnTracks moves a
 * group that collides onto another track of its id, then closes a leading gap at time 0.
 */
#include "engine/synchro_engine.h"

#include "engine/comparator_input.h"
#include "engine/free_gap.h"
#include "engine/result_model_ops.h"
#include "engine/sync_loop_ops.h"
#include "engine/synchro_sequence.h"
#include "model/logging.h"
#include "model/settings/synchro_settings.h"

#include <QDebug>

#include <cmath>

namespace {

// The media span the clip uses, from its in-offset for its duration; forming and cache checks are
// asked for only this span.
MediaRangeMs usedRange(const SynchroClip* pClip)
{
    return {pClip->inOffset, pClip->inOffset + pClip->duration};
}

// Rounds to the nearest frame, halves away from zero: 1000 ms at 25 fps is 25 frames, 60 ms gives
// 1.5 and so 2. Used only for log lines.
int32_t toFrames(int64_t iMs, double dFps)
{
    return static_cast<int32_t>(std::lround(static_cast<double>(iMs) * dFps / 1000.0));
}

// A track of the group's id, other than its own, free over every target; a
// new track of that id when none is.
SynchroTrack* targetTrack(SynchroSequence* pSequence, const SynchroTrack* pOwn,
                          const std::vector<std::pair<int32_t, int32_t>>& targets)
{
    // Only tracks with the group's own id are candidates, so a group never changes id when it
    // leaves its track.
    const uint32_t uId = pOwn->id();
    for (uint32_t i = 0; i < pSequence->trackCountOfKind(uId); ++i) {
        SynchroTrack* pTrack = pSequence->trackAt(i, uId);
        if (pTrack == pOwn)
            continue;
        bool bFree = true;
        for (const auto& target : targets) {
            for (const SynchroClip* pClip : pTrack->clips()) {
                // Half-open test: a clip ending exactly where a target starts leaves the track
                // free.
                if (pClip->end() > target.first && pClip->start < target.second) {
                    bFree = false;
                    break;
                }
            }
            if (!bFree)
                break;
        }
        if (bFree)
            return pTrack;
    }
    // appendTrack gives this overflow track the source type and ordinal of the first track with
    // the id.
    auto* pTrack = new SynchroTrack(uId);
    pSequence->appendTrack(pTrack);
    qCDebug(lcSynch) << "NEW TRACK ADDED";
    return pTrack;
}

} // namespace

void SynchroEngine::roughMatching()
{
    SynchroSequence* pSequence = currentSequence();
    // Placements append tracks and groups: counts are read again each time.
    for (uint32_t t1 = 0; t1 < pSequence->trackCount(); ++t1) {
        SynchroTrack* pT1 = pSequence->trackAtGlobal(t1);
        for (uint32_t g1 = 0; g1 < pT1->placedGroups.groupCount(); ++g1) {
            PlacedGroup* pG1 = pT1->placedGroups.groupAt(g1);
            // The recorder tracks first: recorders run throughout and are what the
            // stop match is made for, so a group meets them before a short clip's
            // match can join it to another camera's union.
            for (const bool bRecorders : {true, false}) {
                // The loop ends once pG1 is empty, because a refused placement can move all of its
                // clips into a new group on another track.
                for (uint32_t t2 = 0; t2 < pSequence->trackCount() && !pG1->isEmpty(); ++t2) {
                    const SynchroTrack* pT2 = pSequence->trackAtGlobal(t2);
                    // Tracks of pG1's own id are skipped in both passes, overflow tracks included.
                    if ((pT2->sourceType == SourceType::Recorder) != bRecorders || pT2->id() == pT1->id())
                        continue;
                    // Read for each t2, because a placement against the previous t2 may have put
                    // pG1 into a union; groups already in that union are not matched again.
                    const uint32_t uUnion1 = pSequence->unions.groupIndexOf(pG1);
                    for (uint32_t g2 = 0; g2 < pT2->placedGroups.groupCount(); ++g2) {
                        PlacedGroup* pG2 = pT2->placedGroups.groupAt(g2);
                        if (pG2->isEmpty() || (uUnion1 != kNoGroup && pSequence->unions.groupIndexOf(pG2) == uUnion1))
                            continue;
                        // After a placement the rest of pT2's groups are skipped and the next
                        // track is tried against pG1 as it now stands.
                        const bool bPlaced = roughMatchGroups(pT2, pG1, pG2);
                        if (stopRequested())
                            return;
                        if (bPlaced)
                            break;
                    }
                }
            }
        }
    }
}

std::vector<int32_t> SynchroEngine::roughStartPositions(const SynchroTrack* pT2, const PlacedGroup* pG1,
                                                        const PlacedGroup* pG2)
{
    const int32_t iCount2 = static_cast<int32_t>(pG2->count());
    // Maps g2 times into g1's frame by aligning the first clips: g1 first at 1000 and g2 first at
    // 5000 give -4000.
    const int32_t iOffset = pG1->first()->start - pG2->first()->start;
    std::vector<int32_t> starts;
    starts.reserve(pG1->count());
    for (const SynchroClip* pC1 : pG1->items()) {
        // -1 marks a clip with no partner to try: it is out of matching, or its overlap share with
        // the other id makes the sync mode skip it.
        if (pC1->hasState(ClipState::OutOfMatching) ||
            overlapShareSkips(overlapShare(pC1, pT2->id()), m_pSettings->syncMode)) {
            starts.push_back(-1);
        } else if (m_uIteration > 1) {
            // Later iterations start at a random partner index in [0, iCount2); roughMatching
            // passes no empty g2, so iCount2 is at least 1.
            starts.push_back(static_cast<int32_t>(m_random() % static_cast<uint32_t>(iCount2)));
        } else {
            // The partner whose middle lies past c1's middle, as the groups stand.
            int32_t k = 0;
            // Stops at the first partner whose shifted middle passes c1's middle, or at the last
            // partner. Example: c1 at 1000 for 1000 has middle 1500; shifted g2 middles 800, 2000,
            // 3500 give k = 1.
            while (k < iCount2 - 1) {
                const SynchroClip* pC2 = pG2->itemAt(static_cast<uint32_t>(k));
                if (static_cast<int64_t>(pC2->start) + pC2->duration / 2 + iOffset > pC1->start + pC1->duration / 2)
                    break;
                ++k;
            }
            starts.push_back(k);
        }
    }
    return starts;
}

bool SynchroEngine::settleForForming(const SynchroClip* pClip, MediaRangeMs range)
{
    const SynchroCache* pCache = pClip->synchroCache();
    // A cache that already covers the span at the frame step needs no forming, so this returns
    // without waiting on the comparators.
    if (pCache && cacheCovers(pCache, range, m_pSettings->synchroParams.frameStepMs))
        return true;
    // Otherwise forming waits until every running comparator has finished. It returns false when
    // the matcher stopped meanwhile, and callers end their rounds on that.
    m_matcher.waitForComparators();
    return !m_matcher.stopRequested();
}

bool SynchroEngine::formForComparison(SynchroClip* pClip, MediaRangeMs range)
{
    // Short-circuits, so nothing is formed once settling reports a stop.
    return settleForForming(pClip, range) && formClipFingerprints(pClip, &range);
}

void SynchroEngine::startRoughRounds(PlacedGroup* pG1, PlacedGroup* pG2, std::vector<int32_t>& starts)
{
    const int32_t iCount1 = static_cast<int32_t>(pG1->count());
    const int32_t iCount2 = static_cast<int32_t>(pG2->count());
    // d = 0, -1, 1, -2, 2, ...: from the expected partner outward.
    for (int32_t iRound = 0;; ++iRound) {
        const int32_t d = iRound % 2 == 1 ? -(iRound + 1) / 2 : iRound / 2;
        // A clip is exhausted when it has no start or when both of its sides have run off g2; the
        // rounds end once every clip is.
        int32_t iExhausted = 0;
        for (int32_t i = 0; i < iCount1; ++i) {
            const int32_t s = starts[static_cast<size_t>(i)];
            if (s == -1) {
                ++iExhausted;
                continue;
            }
            const int32_t j = s + d;
            // Past the right end d is positive, and the next round tries s-d-1, so both sides are
            // done once s-d <= 0. Example: iCount2 3 and s 1 with d 2 give j 3 and s-d -1,
            // exhausted.
            if (j > iCount2 - 1) {
                iExhausted += s - d <= 0 ? 1 : 0;
                continue;
            }
            if (j < 0) {
                // With d negative the next round tries s-d. Example: iCount2 3 and s 1 with d -2
                // give j -1, and s-d = 3 is past the end, exhausted.
                iExhausted += s - d > iCount2 - 1 ? 1 : 0;
                continue;
            }
            SynchroClip* pC1 = pG1->itemAt(static_cast<uint32_t>(i));
            SynchroClip* pC2 = pG2->itemAt(static_cast<uint32_t>(j));
            // A skipped partner does not exhaust the clip; later rounds still try its other
            // partners.
            if (pC2->hasState(ClipState::OutOfMatching))
                continue;
            // On equal durations c1 counts as the shorter; comparator inputs always go shorter
            // first.
            SynchroClip* pShorter = pC1->duration > pC2->duration ? pC2 : pC1;
            SynchroClip* pLonger = pShorter == pC1 ? pC2 : pC1;
            // When checkStopMatch returns true for the pair, nothing is formed and no comparator
            // starts.
            if (m_matcher.checkStopMatch(comparatorInput(pShorter), comparatorInput(pLonger)))
                continue;
            bool bFormed[2] = {false, false};
            SynchroClip* const pair[2] = {pShorter, pLonger};
            for (int k = 0; k < 2; ++k) {
                MediaRangeMs range = usedRange(pair[k]);
                // A stop seen while settling ends all rounds at once; roughMatchGroups still waits
                // for the comparators already started.
                if (!settleForForming(pair[k], range))
                    return;
                bFormed[k] = formClipFingerprints(pair[k], &range);
                if (stopRequested())
                    return;
            }
            // Only a failure to form c1 itself drops its start for good; a c2 that failed is met
            // again by other clips of g1.
            if (bFormed[0] && bFormed[1]) {
                // A stop match found meanwhile lets nothing more start.
                if (m_matcher.startComparator(comparatorInput(pShorter), comparatorInput(pLonger)))
                    ++m_timings.roughComparisons;
            } else if (!bFormed[pC1 == pShorter ? 0 : 1]) {
                starts[static_cast<size_t>(i)] = -1;
                ++iExhausted;
            }
        }
        // Termination holds: |d| grows every two rounds until both sides of each start run off g2.
        if (iExhausted >= iCount1 || m_matcher.stopRequested())
            return;
    }
}

bool SynchroEngine::roughMatchGroups(const SynchroTrack* pT2, PlacedGroup* pG1, PlacedGroup* pG2)
{
    std::vector<int32_t> starts = roughStartPositions(pT2, pG1, pG2);
    m_matcher.setMode(CompareMode::Rough);
    startRoughRounds(pG1, pG2, starts);
    // The rough table is read only after every started comparator has finished.
    m_matcher.waitForComparators();

    MatchClipTable& table = m_matcher.roughTable();
    const double dFps = currentSequence()->settings.frameRate();
    // A matcher stop without an engine stop request ends the rounds early; the pair lastPair
    // returns then places the group, when its record has a valid best.
    if (m_matcher.stopRequested()) {
        // A stop ends the stage before anything more moves.
        if (stopRequested())
            return false;
        const auto pair = m_matcher.lastPair();
        auto* pA = static_cast<SynchroClip*>(pair.first.pClip);
        auto* pB = static_cast<SynchroClip*>(pair.second.pClip);
        if (pA && pB) {
            if (const MatchRecord* pRecord = pairMatchRecord(table, pA, pB, MatchLookup::Any);
                pRecord && pRecord->hasValidBest()) {
                // The orientation multiplies the stored best shift, giving the shift its sign for
                // this pair order.
                const int32_t iShift = pRecord->best().shift * pRecord->orientation;
                qCDebug(lcSynch) << clipDisplayName(pA) << clipDisplayName(pB) << "grade =" << pRecord->best().grade
                                 << "shift =" << toFrames(iShift, dFps) << "frames";
                qCDebug(lcSynch) << "Shift group (primary)" << clipDisplayName(pG1->first()) << "-"
                                 << clipDisplayName(pG1->items().back()) << "to"
                                 << toFrames(static_cast<int64_t>(iShift) - pA->start + pB->start, dFps) << "frames";
                // pA is the moving clip here: its union moves onto pB.
                placeGroup(pA, pB);
                return true;
            }
        }
    }

    const CompareParams& params = m_pSettings->compareParams;
    float fBestGrade = 0;
    SynchroClip* pBest1 = nullptr;
    SynchroClip* pBest2 = nullptr;
    MatchRecord* pBest = nullptr;
    for (SynchroClip* pC1 : pG1->items()) {
        for (SynchroClip* pC2 : pG2->items()) {
            // Only records this run compared or confirmed: a run with caches chooses as one without.
            MatchRecord* pRecord = pairMatchRecord(table, pC1, pC2, MatchLookup::OnlyUsed);
            // Records below the configured comparison level take no part.
            if (!pRecord || !pRecord->hasValidBest() || pRecord->level < static_cast<int16_t>(params.level))
                continue;
            // A best candidate already used for these caches is stepped past, so a pair placed
            // before offers its next candidate.
            if (m_matcher.hasComparedPair(pC1->synchroCache(), pC2->synchroCache(), pRecord->bestIndex))
                ++pRecord->bestIndex;
            if (!pRecord->hasValidBest())
                continue;
            const float fGrade = pRecord->best().grade;
            // Strictly greater: on equal grades the first pair met in g1, g2 order wins, and
            // grades under engineMinGrade never win.
            if (fGrade >= params.engineMinGrade && fGrade > fBestGrade) {
                fBestGrade = fGrade;
                pBest = pRecord;
                pBest1 = pC1;
                pBest2 = pC2;
                qCDebug(lcSynch) << clipDisplayName(pC1) << clipDisplayName(pC2) << "grade =" << fGrade;
            }
        }
    }
    // A stop ends the stage before anything more moves.
    if (!pBest || stopRequested())
        return false;
    // Looked up again: a later lookup of the same caches may have turned it.
    pBest = pairMatchRecord(table, pBest1, pBest2, MatchLookup::Any);
    // The record's orientation picks which clip moves: the g1 clip unless the order is reversed.
    SynchroClip* pMoving = pBest->orientation != MatchRecord::kReversedOrder ? pBest1 : pBest2;
    SynchroClip* pAnchor = pMoving == pBest1 ? pBest2 : pBest1;
    // Recording the chosen candidate makes a later selection over these caches step past it, as in
    // the bump above.
    m_matcher.addComparedPair(comparatorInput(pMoving), comparatorInput(pAnchor), pBest->bestIndex);
    // Looked up in moving, anchor order, so the shift carries this order's sign.
    const MatchRecord* pPlacing = pairMatchRecord(table, pMoving, pAnchor, MatchLookup::Any);
    const int32_t iShift = pPlacing->best().shift * pPlacing->orientation;
    qCDebug(lcSynch) << "SELECTED:" << clipMediaFileName(pMoving) << "&" << clipMediaFileName(pAnchor)
                     << "grade =" << fBestGrade << "shift =" << toFrames(iShift, dFps) << "frames";
    qCDebug(lcSynch) << "Shift group (secondary) " << clipMediaFileName(pG1->first()) << "-"
                     << clipMediaFileName(pG1->items().back()) << "to"
                     << toFrames(iShift, dFps) - toFrames(pMoving->start, pMoving->frameRate()) +
                            toFrames(pAnchor->start, pAnchor->frameRate())
                     << "frames";
    placeGroup(pMoving, pAnchor);
    return true;
}

void SynchroEngine::placeGroup(SynchroClip* pMoving, SynchroClip* pAnchor)
{
    SynchroSequence* pSequence = currentSequence();
    // Nothing moves without the moving clip's placed group and a valid best record for the pair.
    auto* pMovingGroup = static_cast<PlacedGroup*>(pMoving->groupOfSet(kPlacedGroupSetId));
    const MatchRecord* pRecord = pairMatchRecord(m_matcher.roughTable(), pMoving, pAnchor, MatchLookup::Any);
    if (!pMovingGroup || !pRecord || !pRecord->hasValidBest())
        return;
    // Shifts carry no in-offset term: result clips keep in-offset 0 through the loop.
    Q_ASSERT(pMoving->inOffset == 0 && pAnchor->inOffset == 0);
    // A group with no union gets one of its own, so what moves is always a whole union.
    uint32_t uUnion = pSequence->unions.groupIndexOf(pMovingGroup);
    if (uUnion == kNoGroup)
        uUnion = pSequence->unions.createGroupWith(pMovingGroup);
    PlacedGroupsUnion* pUnion = pSequence->unions.groupAt(uUnion);
    const int64_t iShift = static_cast<int64_t>(pRecord->best().shift) * pRecord->orientation;
    // Puts the moving clip at the anchor's start plus the shift: shift 500, moving at 2000 and
    // anchor at 10000 give 8500, landing the moving clip at 10500.
    placeClipsOnTracks(pUnion, static_cast<int32_t>(iShift - pMoving->start + pAnchor->start));

    // The anchor side does not move; it joins. A lone group is added to the union, and an existing
    // union is merged with the lower index kept.
    auto* pAnchorGroup = static_cast<PlacedGroup*>(pAnchor->groupOfSet(kPlacedGroupSetId));
    if (!pAnchorGroup)
        return;
    const uint32_t uAnchorUnion = pSequence->unions.groupIndexOf(pAnchorGroup);
    if (uAnchorUnion == kNoGroup) {
        pUnion->addItem(pAnchorGroup);
        return;
    }
    pSequence->unions.mergeGroups(pSequence->unions.indexOfGroup(pUnion), uAnchorUnion, KeptGroup::LowerIndex);
}

void SynchroEngine::placeClipsOnTracks(PlacedGroupsUnion* pUnion, int32_t iDelta)
{
    SynchroSequence* pSequence = currentSequence();
    // The groups made on other tracks join the union: they are not moved again.
    const std::vector<PlacedGroup*> groups = pUnion->groups();
    for (PlacedGroup* pGroup : groups) {
        if (pGroup->isEmpty())
            continue;
        // A start below 0 first shifts all content right by the shortfall: first at 1000 with
        // delta -3000 gives -2000, everything moves 2000 right, and the group then lands at 0.
        const int64_t iNewStart = static_cast<int64_t>(pGroup->first()->start) + iDelta;
        if (iNewStart < 0)
            shiftClipsAfter(pSequence, 0, static_cast<int32_t>(-iNewStart), ShiftFrom::FirstEndingAfter,
                            InsertMode::Unchecked);
        const std::vector<SynchroClip*> clips = pGroup->items();
        const int32_t iCount = static_cast<int32_t>(clips.size());
        int32_t iRefused = -1;
        for (int32_t n = 0; n < iCount; ++n) {
            // Leftward moves go first to last and rightward moves last to first, so no clip is
            // refused by a clip of its own group that has not moved yet.
            const int32_t i = iDelta < 0 ? n : iCount - 1 - n;
            if (clips[static_cast<size_t>(i)]->moveBy(iDelta, InsertMode::Refuse).refused()) {
                iRefused = i;
                break;
            }
        }
        if (iRefused < 0)
            continue;
        // On a refusal the whole group leaves its track: clips that moved keep their new start,
        // and the pending ones get start plus delta.
        SynchroTrack* pOwn = clips.front()->track;
        std::vector<std::pair<int32_t, int32_t>> targets;
        for (int32_t i = 0; i < iCount; ++i) {
            const SynchroClip* pClip = clips[static_cast<size_t>(i)];
            // Left moves ran in ascending order, so indices from the refused one on are pending;
            // right moves ran in descending order, so indices up to it are.
            const bool bPending = iDelta < 0 ? i >= iRefused : i <= iRefused;
            const int32_t iStart = bPending ? pClip->start + iDelta : pClip->start;
            targets.emplace_back(iStart, iStart + pClip->duration);
        }
        SynchroTrack* pTarget = targetTrack(pSequence, pOwn, targets);
        PlacedGroup* pNew = pTarget->placedGroups.groupAt(pTarget->placedGroups.createGroup());
        for (SynchroClip* pClip : clips)
            pNew->addItem(pClip);
        for (int32_t i = 0; i < iCount; ++i) {
            // first() walks the same order as clips and targets, because each pass removes the
            // front item.
            SynchroClip* pClip = pGroup->first();
            qCDebug(lcSynch) << clipDisplayName(pClip) << "MOVED TO NEW TRACK";
            moveClipOnTrack(pClip, pTarget, targets[static_cast<size_t>(i)].first, InsertMode::Unchecked);
            pGroup->removeItemsAt(0, 1);
        }
        // The emptied old group stays in the union; the matching loops skip empty groups.
        pUnion->addItem(pNew);
    }
    // Content made room on the left above; the leading gap goes again.
    const Interval lead = findPlaceOnTracks(pSequence, 0, EmptyGap::Return, GapTracks::All);
    // Only a gap that starts at 0 and has length moves content left, by that length.
    if (lead.start == 0 && lead.end > 0)
        shiftClipsAfter(pSequence, 0, -lead.end, ShiftFrom::FirstEndingAfter, InsertMode::Unchecked);
    emit pSequence->updateUiContent(static_cast<uint>(sequenceLength(pSequence)));
}
