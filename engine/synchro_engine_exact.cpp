/*
 * Runs the exact pass of an iteration and turns its results into sync groups. exactMatching starts
 * comparators for overlapping clip pairs on different tracks within each union, waiting for each
 * union to finish before the next. applyExactResults then ranks the recorded pairs by grade,
 * clears the previous synchronization and rebuilds it pair by pair. joinSyncGroups moves a clip's
 * sync group by the matched shift and merges it with the partner's group, unless joinConflicts
 * finds clips that would overlap or break order. A pair without a good exact result can still join
 * through an agreeing rough record.
 */
#include "engine/synchro_engine.h"

#include "engine/comparator_input.h"
#include "engine/sync_loop_ops.h"
#include "engine/synchro_sequence.h"
#include "model/logging.h"
#include "model/settings/synchro_settings.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// Tolerance of the joins: disagreements and overlaps up to it are accepted.
constexpr double kJoinToleranceMs = 100.0;

float bestGrade(const MatchRecord* pRecord)
{
    return pRecord && pRecord->hasValidBest() ? pRecord->best().grade : 0.0f;
}

// The widening applied to ranges and shift checks: with a base of 200 ms and a step of 50 ms, it
// is 300 ms.
int32_t exactMargin(const SynchroSettings* pSettings)
{
    return pSettings->toleranceBaseMs + 2 * pSettings->toleranceStepMs;
}

// A clip's place for ordering candidates: global track index, order position.
std::pair<int32_t, int32_t> placeOf(const SynchroClip* pClip)
{
    // Clips without a track get (-1, -1), so on equal grades they sort ahead of placed clips.
    if (!pClip->track)
        return {-1, -1};
    return {pClip->track->globalIndex, pClip->track->orderPositionOf(pClip)};
}

bool inUnion(const SynchroSequence* pSequence, const SynchroClip* pClip)
{
    const auto* pPlaced = static_cast<const PlacedGroup*>(pClip->groupOfSet(kPlacedGroupSetId));
    return pPlaced && pSequence->unions.groupIndexOf(pPlaced) != kNoGroup;
}

} // namespace

// One pair from the exact table, with its best grade and whether the clips were partners before
// resetSynchronization cleared the partners.
struct SynchroEngine::ExactCandidate {
    SynchroClip* pA;
    SynchroClip* pB;
    float fGrade;
    bool bWasPartner;
};

void SynchroEngine::exactMatching()
{
    SynchroSequence* pSequence = currentSequence();
    const int32_t iMargin = exactMargin(m_pSettings);
    for (uint32_t u = 0; u < pSequence->unions.groupCount(); ++u) {
        exactMatchUnion(pSequence->unions.groupAt(u), iMargin);
        // All comparisons of a union finish before the next union starts; on a stop, the results
        // gathered so far are still applied.
        m_matcher.waitForComparators();
        if (stopRequested())
            break;
    }
    applyExactResults();
}

void SynchroEngine::exactMatchUnion(PlacedGroupsUnion* pUnion, int32_t iMargin)
{
    m_matcher.setMode(CompareMode::Exact);
    const int32_t iMinStretch = m_pSettings->compareParams.exact.minStretchMs;
    const std::vector<PlacedGroup*> groups = pUnion->groups();
    for (size_t i = 0; i < groups.size(); ++i) {
        for (size_t j = i + 1; j < groups.size(); ++j) {
            const PlacedGroup* pGi = groups[i];
            const PlacedGroup* pGj = groups[j];
            if (pGi->isEmpty() || pGj->isEmpty())
                continue;
            const uint32_t uIdI = pGi->first()->trackId();
            const uint32_t uIdJ = pGj->first()->trackId();
            // Groups count as being on the same track when their first clips are, and such group
            // pairs are not compared.
            if (uIdI == uIdJ)
                continue;
            // p is where the scan of pGj starts for the next clip of pGi, so clips of pGj already
            // found to end too early are not rescanned.
            uint32_t p = 0;
            for (SynchroClip* pA : pGi->items()) {
                // Clips without audio, or unopenable, would be opened and logged again for every pair.
                if (pA->hasState(ClipState::Blocked))
                    continue;
                for (uint32_t k = p; k < pGj->count(); ++k) {
                    SynchroClip* pB = pGj->itemAt(k);
                    if (pB->hasState(ClipState::Blocked) || pA->syncPartners.contains(pB))
                        continue;
                    if (overlapShare(pA, uIdJ) > 0.99f && overlapShare(pB, uIdI) > 0.99f)
                        continue;
                    // Here B ends too early to give a long enough stretch with A. For example,
                    // with a 2000 ms minimum and a 300 ms margin, B ending at 5000 and A starting
                    // at 7000 gives -1700. The break below treats later clips of pGj as starting
                    // no earlier.
                    if (pB->end() - pA->start + iMargin < iMinStretch) {
                        p = k;
                        continue;
                    }
                    if (pA->end() - pB->start + iMargin < iMinStretch)
                        break;
                    SynchroClip* pLonger = pA->duration > pB->duration ? pA : pB;
                    SynchroClip* pShorter = pLonger == pA ? pB : pA;
                    // Each range is the part of the clip facing the other clip, widened by the
                    // margin, in the clip's own media time. For example, take the longer clip at
                    // 1000–11000 and the shorter at 4000–6000, with in-offsets 0 and a margin of
                    // 300: the shorter gets 0–2000 and the longer gets 2700–5300.
                    const MediaRangeMs shorterRange{
                        std::max(pLonger->start - iMargin, pShorter->start) + pShorter->inOffset - pShorter->start,
                        std::min(pShorter->end(), pLonger->end() + iMargin) + pShorter->inOffset - pShorter->start};
                    const MediaRangeMs longerRange{
                        std::max(pShorter->start - iMargin, pLonger->start) + pLonger->inOffset - pLonger->start,
                        std::min(pShorter->end() + iMargin, pLonger->end()) + pLonger->inOffset - pLonger->start};
                    if (!formForComparison(pShorter, shorterRange) || !formForComparison(pLonger, longerRange))
                        continue;
                    m_matcher.startComparatorForRanges(comparatorInput(pShorter), comparatorInput(pLonger),
                                                       shorterRange, longerRange, iMargin);
                    ++m_timings.exactComparisons;
                }
            }
        }
    }
}

// Collects every pair of the exact table whose two clips are both known and in a union, sorted by
// best grade descending; a record without a valid best counts as grade 0.
std::vector<SynchroEngine::ExactCandidate> SynchroEngine::exactCandidates()
{
    const SynchroSequence* pSequence = currentSequence();
    std::vector<ExactCandidate> candidates;
    const auto& records = m_matcher.exactTable().records();
    for (auto outer = records.cbegin(); outer != records.cend(); ++outer) {
        for (auto inner = outer.value().cbegin(); inner != outer.value().cend(); ++inner) {
            SynchroClip* pA = pSequence->cacheToClip.value(const_cast<SynchroCache*>(outer.key()));
            SynchroClip* pB = pSequence->cacheToClip.value(const_cast<SynchroCache*>(inner.key()));
            if (!pA || !pB || !inUnion(pSequence, pA) || !inUnion(pSequence, pB))
                continue;
            candidates.push_back({pA, pB, bestGrade(&inner.value()), pA->syncPartners.contains(pB)});
        }
    }
    // The table is a hash: equal grades are ordered by the clips' places.
    std::sort(candidates.begin(), candidates.end(), [](const ExactCandidate& x, const ExactCandidate& y) {
        if (x.fGrade != y.fGrade)
            return x.fGrade > y.fGrade;
        return std::make_pair(placeOf(x.pA), placeOf(x.pB)) < std::make_pair(placeOf(y.pA), placeOf(y.pB));
    });
    return candidates;
}

// Starts the rebuild of synchronization. Sync groups, partners and the Synced flags are cleared,
// clipsForMatching is recounted, and every clip except half-blocked ones returns to matching.
// Previously synced clips get mark 1, so finishIteration passes over them; all others get 0.
void SynchroEngine::resetSynchronization()
{
    SynchroSequence* pSequence = currentSequence();
    pSequence->syncGroups.clear();
    pSequence->syncedClips = 0;
    pSequence->clipsForMatching = sequenceClipCount(pSequence);
    pSequence->forEachClip([pSequence](const SynchroTrack*, SynchroClip* pClip) {
        if (!pClip->hasState(ClipState::HalfBlocked))
            pClip->changeState(0, ClipState::OutOfMatching);
        else if (pSequence->clipsForMatching > 0)
            --pSequence->clipsForMatching;
        if (pClip->hasState(ClipState::Synced)) {
            pClip->clearSyncPartners();
            pClip->changeState(0, ClipState::Synced | ClipState::StrongMatch);
            pClip->mark = 1;
        } else {
            pClip->mark = 0;
        }
    });
}

// syncedClips grows only when a clip is synced for the first time since the reset.
void SynchroEngine::markSynced(SynchroClip* pClip, float fGrade)
{
    if (!pClip->hasState(ClipState::Synced))
        ++currentSequence()->syncedClips;
    const bool bStrong = fGrade >= m_pSettings->compareParams.strongMatchGrade;
    pClip->changeState(bStrong ? ClipState::Synced | ClipState::StrongMatch : ClipState::Synced);
}

void SynchroEngine::applyExactResults()
{
    SynchroSequence* pSequence = currentSequence();
    // Candidates are collected before the reset, because the reset clears the partners that
    // bWasPartner records.
    const std::vector<ExactCandidate> candidates = exactCandidates();
    resetSynchronization();
    const CompareParams& params = m_pSettings->compareParams;
    const int32_t iMargin = exactMargin(m_pSettings);
    const double dFps = pSequence->settings.frameRate();
    MatchClipTable& exact = m_matcher.exactTable();
    for (const ExactCandidate& candidate : candidates) {
        SynchroClip* pA = candidate.pA;
        SynchroClip* pB = candidate.pB;
        MatchRecord* pRecord = pairMatchRecord(exact, pA, pB, MatchLookup::Create);
        bool bFromRough = false;
        // Below exact.minGrade, the rough record is used only if it meets the level and
        // engineMinGrade, and its oriented shift agrees with the current start difference within
        // the margin. For example, shift 1200 with A at 5000 and B at 3900 gives |1200 - 1100| =
        // 100, which is within 300.
        if (!(pRecord->hasValidBest() && pRecord->best().grade >= params.exact.minGrade)) {
            const MatchRecord* pRough = pairMatchRecord(m_matcher.roughTable(), pA, pB, MatchLookup::Any);
            const bool bRoughAgrees =
                pRough && pRough->hasValidBest() && pRough->level >= static_cast<int16_t>(params.level) &&
                pRough->best().grade >= params.engineMinGrade &&
                std::llabs(static_cast<int64_t>(pRough->best().shift) * pRough->orientation - pA->start + pB->start) <=
                    iMargin;
            pRecord = nullptr;
            bFromRough = bRoughAgrees;
            if (bRoughAgrees) {
                // The copy is kept in the order (A, B).
                QVector<MatchElement> matches = pRough->matches;
                for (MatchElement& element : matches)
                    element.shift *= pRough->orientation;
                // The rough matches are stored in the exact table with oriented shifts, so the
                // join reads them like an exact result.
                exact.setRecord(pA->synchroCache(), pB->synchroCache(), &matches, static_cast<qint16>(params.level),
                                pRough->bestIndex, RecordUse::Used);
                pRecord = pairMatchRecord(exact, pA, pB, MatchLookup::Any);
            }
        }
        if (pRecord && joinSyncGroups(pA, pB, pRecord)) {
            m_timings.roughFallbackJoins += bFromRough ? 1 : 0;
            const float fGrade = pRecord->best().grade;
            markSynced(pA, fGrade);
            markSynced(pB, fGrade);
            if (!candidate.bWasPartner)
                pSequence->userLog.add(
                    tr("Clips %1 and %2 are synchronised").arg(clipMediaFileName(pA), clipMediaFileName(pB)),
                    lcSynch());
            const int64_t iShift = static_cast<int64_t>(pRecord->best().shift) * pRecord->orientation;
            qCDebug(lcSynch) << clipDisplayName(pA) << clipDisplayName(pB);
            // The frame is the shift scaled by the frame rate: 1200 ms at 25 fps is frame 30.
            qCDebug(lcSynch) << "\tshift =" << iShift
                             << "frame =" << std::lround(static_cast<double>(iShift) * dFps / 1000.0)
                             << "grade =" << fGrade;
            // Joining may move clips, so the final start difference can differ from the matched
            // shift.
            if (pA->start - pB->start != iShift)
                qCDebug(lcSynch) << "\tshift correction for " << clipDisplayName(pA) << "to " << pA->start - pB->start;
        } else if (candidate.bWasPartner) {
            pSequence->userLog.add(
                tr("Synchronization of clips %1 and %2 canceled").arg(clipDisplayName(pA), clipDisplayName(pB)),
                lcSynch());
        }
    }
}

// Moves a clip by the delta where it fits on its track. If that move is refused, the clip goes to
// a free track at the new start, in a new placed group of the same union.
void SynchroEngine::moveForJoin(SynchroClip* pClip, int32_t iDelta)
{
    if (pClip->moveBy(iDelta, InsertMode::Refuse).refused())
        pClip->moveToFreeTrack(pClip->start + iDelta, PlacedGroupChange::NewInSameUnion, FreeTrackSearch::FromFirst);
}

// Decides whether moving pGroupA by iDelta would clash with pGroupB. Moved and unmoved clips
// sharing a track clash when they overlap by more than 100 ms. Where order is enforced (a
// non-automatic order setting, the same placed group, or a grade below strongMatchGrade), they
// also clash when the moved end passes the other's start by more than 100 ms under a positive
// relation, or the other's end passes the moved start under a negative one. A further clash arises
// when another sync group has clips that pA and pB stand on different sides of.
bool SynchroEngine::joinConflicts(const SynchroClipGroup* pGroupA, const SynchroClipGroup* pGroupB,
                                  const SynchroClip* pA, const SynchroClip* pB, int64_t iDelta, float fGrade) const
{
    const SynchroSequence* pSequence = currentSequence();
    const bool bOrderAlways = m_pSettings->placingSettings.order != PlacingOrder::Automatic;
    const bool bStrong = fGrade >= m_pSettings->compareParams.strongMatchGrade;
    for (const SynchroClip* a : pGroupA->items()) {
        const int64_t iStart = a->start + iDelta;
        const int64_t iEnd = a->end() + iDelta;
        for (const SynchroClip* b : pGroupB->items()) {
            if (a->trackId() != b->trackId())
                continue;
            if (bOrderAlways || a->placedGroup == b->placedGroup || !bStrong) {
                const auto eRelation = static_cast<int32_t>(a->orderRelation(b));
                if (eRelation > 0 && iEnd - b->start > kJoinToleranceMs)
                    return true;
                if (eRelation < 0 && b->end() - iStart > kJoinToleranceMs)
                    return true;
            }
            if (std::min<int64_t>(iEnd, b->end()) - std::max<int64_t>(iStart, b->start) > kJoinToleranceMs)
                return true;
        }
    }
    // A and B must stand on the same side of every other group's clips.
    const uint32_t uIdA = pA->trackId();
    const uint32_t uIdB = pB->trackId();
    for (const SynchroClipGroup* pGroup : pSequence->syncGroups.groups()) {
        if (pGroup == pGroupA || pGroup == pGroupB)
            continue;
        int iSideA = -1;
        int iSideB = -1;
        // Until both sides are known, each clip of a side's id sets that side anew.
        for (const SynchroClip* c : pGroup->items()) {
            if (c->trackId() == uIdA && (bOrderAlways || c->placedGroup == pA->placedGroup))
                iSideA = static_cast<int32_t>(pA->orderRelation(c)) > 0 ? 1 : 0;
            if (c->trackId() == uIdB && (bOrderAlways || c->placedGroup == pB->placedGroup))
                iSideB = static_cast<int32_t>(pB->orderRelation(c)) > 0 ? 1 : 0;
            if (iSideA >= 0 && iSideB >= 0)
                break;
        }
        if (iSideA >= 0 && iSideB >= 0 && iSideA != iSideB)
            return true;
    }
    return false;
}

// Joins the sync groups of A and B so that A's start minus B's start equals the matched shift. The
// delta is how far A must move: shift 1200 with A at 5000 and B at 3900 gives 100.
bool SynchroEngine::joinSyncGroups(SynchroClip* pA, SynchroClip* pB, MatchRecord* pRecord)
{
    // Shifts carry no in-offset term: result clips keep in-offset 0 through the loop.
    Q_ASSERT(pA->inOffset == 0 && pB->inOffset == 0);
    if (pA->syncPartners.contains(pB) || !pRecord->hasValidBest())
        return false;
    SynchroGroupSet& set = currentSequence()->syncGroups;
    const int64_t iDelta = static_cast<int64_t>(pRecord->best().shift) * pRecord->orientation + pB->start - pA->start;
    SynchroClipGroup* pGroupA = set.groupOf(pA);
    SynchroClipGroup* pGroupB = set.groupOf(pB);
    // Clips already in one group whose starts disagree with the shift by more than 100 ms are not
    // joined again.
    if (pGroupA && pGroupA == pGroupB && std::fabs(static_cast<double>(iDelta)) > kJoinToleranceMs)
        return false;
    pGroupA = groupOfClip(&set, pA);
    pGroupB = groupOfClip(&set, pB);
    if (pGroupA == pGroupB) {
        // Both meet halfway of a quarter of the disagreement.
        const auto iQuarter = static_cast<int32_t>(iDelta / 4);
        // With a delta of 100, A moves by 25 and B by -25, leaving 50 of the disagreement.
        moveForJoin(pA, iQuarter);
        moveForJoin(pB, -iQuarter);
    } else {
        if (joinConflicts(pGroupA, pGroupB, pA, pB, iDelta, pRecord->best().grade)) {
            // On a conflict, groups holding a single clip are released; bKeepB is read before A's
            // group is removed.
            const bool bKeepB = pGroupB->count() > 1;
            if (pGroupA->count() < 2)
                set.removeGroup(pGroupA);
            if (!bKeepB)
                set.removeGroup(pGroupB);
            return false;
        }
        // The clip ahead in the direction of the move goes first, so the
        // group's own clips never stand in each other's way.
        std::vector<SynchroClip*> moved = pGroupA->items();
        std::sort(moved.begin(), moved.end(), [iDelta](const SynchroClip* pX, const SynchroClip* pY) {
            return iDelta > 0 ? pX->start > pY->start : pX->start < pY->start;
        });
        for (SynchroClip* pClip : moved)
            moveForJoin(pClip, static_cast<int32_t>(iDelta));
        set.mergeGroups(set.indexOfGroup(pGroupA), set.indexOfGroup(pGroupB), KeptGroup::LowerIndex);
    }
    // Partnership is recorded both ways, so a repeated join of this pair returns false at the top.
    pA->addSyncPartner(pB);
    pB->addSyncPartner(pA);
    return true;
}
