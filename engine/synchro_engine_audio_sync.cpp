/*
 * Runs the iterative audio synchronization of the current sequence and decides, after each
 * iteration, which clips leave matching. audioSync first blocks clips unfit for comparison. It
 * then repeats rough matching, exact matching, separation of overlapping sync groups and
 * finishIteration. The loop ends when no clip remains, when the iteration limit is reached, or
 * when kHangUpLimit iterations in a row leave clipsForMatching unchanged. finishIteration asks
 * matchClipAgainstTracks whether each clip still has pairs worth comparing, and splits
 * unsynchronized clips out of their placed groups. The clips' mark flags and clipsForMatching are
 * shared with the exact pass, which resets them on every iteration.
 */
#include "engine/synchro_engine.h"

#include "engine/sync_loop_ops.h"
#include "engine/synchro_sequence.h"
#include "matching/synchro_cache.h"
#include "model/logging.h"
#include "model/settings/synchro_settings.h"

#include <QDebug>

namespace {

// Number of iterations in a row that may leave clipsForMatching unchanged before audioSync gives
// up.
constexpr int kHangUpLimit = 5;
// Seed of the start positions of the later iterations: one run gives one result.
constexpr uint32_t kStartPositionSeed = 20230602u;
const char* const kStars = "********************";

QString groupText(const PlacedGroup* pGroup)
{
    if (pGroup->isEmpty())
        return QStringLiteral("EMPTY");
    return clipDisplayName(pGroup->items().front()) + QStringLiteral(" - ") + clipDisplayName(pGroup->items().back());
}

// Releases every empty placed group and every empty union.
void dropEmptyGroups(SynchroSequence* pSequence)
{
    for (SynchroTrack* pTrack : pSequence->allTracks) {
        PlacedGroupSet& groups = pTrack->placedGroups;
        // Indices are walked downward so that a removal never shifts a group that is still to be
        // checked.
        for (uint32_t i = groups.groupCount(); i-- > 0;) {
            if (groups.groupAt(i)->isEmpty())
                groups.removeGroupAt(i);
        }
    }
    for (PlacedGroupsUnion* pUnion : pSequence->unions.groups()) {
        for (uint32_t i = pUnion->groupCount(); i-- > 0;) {
            if (pUnion->groupAt(i)->isEmpty())
                pUnion->removeGroupAt(i);
        }
    }
    // Union members are removed first, so a union emptied by the loop above is dropped here.
    for (uint32_t i = pSequence->unions.groupCount(); i-- > 0;) {
        if (pSequence->unions.groupAt(i)->isEmpty())
            pSequence->unions.removeGroupAt(i);
    }
}

} // namespace

void SynchroEngine::audioSync()
{
    SynchroSequence* pSequence = currentSequence();
    qCDebug(lcSynch) << kStars << "AUDIO SYNC. CLIPS =" << pSequence->clipsForMatching << kStars;
    blockUnsyncableClips();
    m_uIteration = 0;
    m_uHangUps = 0;
    // The first hang-up check compares against the count left after blocking.
    m_uLastPending = pSequence->clipsForMatching;
    m_random.seed(kStartPositionSeed);
    for (;;) {
        ++m_uIteration;
        m_timings.iterations = static_cast<qint32>(m_uIteration);
        qCDebug(lcSynch) << kStars << "ITERATION =" << m_uIteration << kStars;
        qCDebug(lcSynch) << kStars << "ROUGH MATCHING =" << m_uIteration << kStars;
        roughMatching();
        // A stop returns at once, which skips both the zeroing of clipsForMatching and the final
        // state change below.
        if (stopRequested())
            return;
        qCDebug(lcSynch) << kStars << "EXACT MATCHING =" << m_uIteration << kStars;
        exactMatching();
        if (stopRequested())
            return;
        qCDebug(lcDev) << "fixSyncIterationResults --- begin";
        fixSyncGroupsOverlaps();
        qCDebug(lcDev) << "fixSyncIterationResults --- end";
        const uint32_t uRemaining = finishIteration();
        // A hang-up is counted from clipsForMatching alone, not from uRemaining: five unchanged
        // iterations in a row end the loop even while clips remain.
        if (pSequence->clipsForMatching == m_uLastPending) {
            ++m_uHangUps;
            qCDebug(lcSynch) << "DETECTED HANG-UP =" << m_uHangUps;
        } else {
            m_uHangUps = 0;
        }
        m_uLastPending = pSequence->clipsForMatching;
        qCDebug(lcSynch) << kStars << "FINISHING ITERATION =" << m_uIteration << kStars;
        if (uRemaining == 0)
            break;
        // maxIterations is compared as a signed 64-bit value, so a limit of zero or below ends the
        // loop after the first iteration.
        if (static_cast<int64_t>(m_uIteration) >= m_pSettings->maxIterations || m_uHangUps >= kHangUpLimit)
            break;
    }
    if (pSequence->clipsForMatching != 0) {
        pSequence->clipsForMatching = 0;
        emit progressUpdated();
    }
    pSequence->forEachClip([](const SynchroTrack*, SynchroClip* pClip) { pClip->changeState(ClipState::OutOfMatching); });
    qCDebug(lcSynch) << "AUDIO SYNC COMPLETED";
    const auto& groups = pSequence->syncGroups.groups();
    for (size_t i = 0; i < groups.size(); ++i) {
        QString sLine = QStringLiteral("SyncGroup = %1 : ").arg(i);
        for (const SynchroClip* pClip : groups[i]->items())
            sLine += clipDisplayName(pClip) + QStringLiteral("; ");
        qCDebug(lcSynch) << sLine.toLocal8Bit().constData();
    }
}

// Takes out of matching the clips that cannot take part in both passes. A clip with audible audio
// that meets both minimum stretches stays. A clip that meets only the exact minimum is
// half-blocked: for example, 3000 ms with an exact minimum of 2000 and a rough one of 5000. Any
// other clip goes to blockClip. resetSynchronization keeps half-blocked clips out of matching on
// every iteration.
void SynchroEngine::blockUnsyncableClips()
{
    SynchroSequence* pSequence = currentSequence();
    const int32_t iExactMin = m_pSettings->compareParams.exact.minStretchMs;
    const int32_t iRoughMin = m_pSettings->compareParams.rough.minStretchMs;
    pSequence->forEachClip([&](const SynchroTrack*, SynchroClip* pClip) {
        const bool bAudible = pClip->hasAudibleAudio();
        if (bAudible && pClip->duration >= iExactMin && pClip->duration >= iRoughMin)
            return;
        // Blocked by the analysis already: the counters were lowered then.
        if (pClip->hasState(ClipState::OutOfMatching))
            return;
        if (bAudible && pClip->duration >= iExactMin) {
            pClip->changeState(ClipState::OutOfMatching | ClipState::HalfBlocked);
            // Lowered with a floor of zero so the unsigned count cannot wrap.
            pSequence->clipsForMatching = pSequence->clipsForMatching > 0 ? pSequence->clipsForMatching - 1 : 0;
            pSequence->countUnread(pClip);
            qCDebug(lcSynch) << "Clip" << clipDisplayName(pClip) << "HALFBLOCKED";
        } else {
            blockClip(pSequence, pClip);
        }
    });
    emit progressUpdated();
}

// Sorts the sync groups by first start, then checks every pair of them. The earlier group departs
// from its union when the placed groups of both first clips lie in the same union, or both lie in
// none, and the set reports audio in their overlap. Returns false if any group departed.
bool SynchroEngine::fixSyncGroupsOverlaps()
{
    SynchroSequence* pSequence = currentSequence();
    qCDebug(lcDev) << "fixSyncGroupsOverlaps --- begin";
    SynchroGroupSet& groups = pSequence->syncGroups;
    groups.sortGroups(GroupOrder::ByFirstStart);
    bool bResult = true;
    for (uint32_t i = 0; i < groups.groupCount(); ++i) {
        for (uint32_t j = i + 1; j < groups.groupCount(); ++j) {
            SynchroClipGroup* pI = groups.groupAt(i);
            SynchroClipGroup* pJ = groups.groupAt(j);
            if (pI->isEmpty() || pJ->isEmpty())
                continue;
            const auto* pPlacedI = static_cast<const PlacedGroup*>(pI->first()->groupOfSet(kPlacedGroupSetId));
            const auto* pPlacedJ = static_cast<const PlacedGroup*>(pJ->first()->groupOfSet(kPlacedGroupSetId));
            const PlacedGroupsUnion* pUnionI = pPlacedI ? pSequence->unions.groupOf(pPlacedI) : nullptr;
            const PlacedGroupsUnion* pUnionJ = pPlacedJ ? pSequence->unions.groupOf(pPlacedJ) : nullptr;
            if (pUnionI != pUnionJ || !groups.hasAudioInOverlap(i, j))
                continue;
            qCDebug(lcSynch) << "There is valid audio inside of cross of sync groups" << i << "and" << j
                             << ". Departing of group" << i;
            pSequence->departFromUnion(pI);
            bResult = false;
        }
    }
    qCDebug(lcDev) << "fixSyncGroupsOverlaps --- end";
    return bResult;
}

// Counts the clips still in play and reshapes the placed groups after an iteration. The count
// starts from all clips of the sequence, and each unmarked clip reached that is or becomes out of
// matching lowers it, so marked clips stay counted. Synced clips stay in their group, while the
// other clips of a walked group move into one departure group.
uint32_t SynchroEngine::finishIteration()
{
    SynchroSequence* pSequence = currentSequence();
    uint32_t uRemaining = sequenceClipCount(pSequence);
    const bool bLog = lcSynch().isDebugEnabled();
    for (uint32_t t = 0; t < pSequence->trackCount(); ++t) {
        PlacedGroupSet& set = pSequence->trackAtGlobal(t)->placedGroups;
        // Groups appended during the walk (departures) are not walked.
        uint32_t uWalked = set.groupCount();
        uint32_t uGroup = 0;
        while (uGroup < uWalked) {
            PlacedGroup* pGroup = set.groupAt(uGroup);
            uint32_t uDeparture = kNoGroup;
            uint32_t k = 0;
            while (k < pGroup->count()) {
                SynchroClip* pClip = pGroup->itemAt(k);
                // mark is set on each clip handled here, which keeps restarts of k from handling a
                // clip twice.
                if (pClip->mark) {
                    ++k;
                    continue;
                }
                if (pClip->hasState(ClipState::OutOfMatching)) {
                    --uRemaining;
                } else if (!matchClipAgainstTracks(pClip)) {
                    pClip->changeState(ClipState::OutOfMatching);
                    --uRemaining;
                    pSequence->clipsForMatching = pSequence->clipsForMatching > 0 ? pSequence->clipsForMatching - 1 : 0;
                    qCDebug(lcSynch) << "Clip " << clipDisplayName(pClip) << "FINISHED";
                }
                if (pClip->hasState(ClipState::Synced)) {
                    pClip->mark = 1;
                    if (pClip->hasState(ClipState::OutOfMatching)) {
                        ++k;
                    } else {
                        if (auto* pSync = static_cast<SynchroClipGroup*>(pClip->groupOfSet(kSyncGroupSetId)))
                            pSequence->departFromUnion(pSync);
                        // After the departure the walk restarts from the group's first clip, and
                        // marked clips are passed over.
                        k = 0;
                    }
                    continue;
                }
                // An unsynchronized clip leaves the group; the next one moves down to k.
                const QString sFrom = bLog ? groupText(pGroup) : QString();
                if (uDeparture == kNoGroup) {
                    // The first departing clip is split off into a new group appended to the set,
                    // whose index splitGroup returns; later departing clips join that group.
                    uDeparture = set.splitGroup(uGroup, k, 1);
                    if (bLog)
                        qCDebug(lcSynch) << "Clip" << clipDisplayName(pClip) << "departed from group" << sFrom;
                } else {
                    set.moveItems(uDeparture, uGroup, k, 1);
                    if (bLog)
                        qCDebug(lcSynch) << "Clip" << clipDisplayName(pClip) << "departed from group" << sFrom << "to"
                                         << groupText(set.groupAt(uDeparture));
                }
                pClip->mark = 1;
            }
            if (!pGroup->isEmpty()) {
                ++uGroup;
                continue;
            }
            // If every clip departed, a departure group of two or more clips is halved: of 5
            // clips, the 3 from position 2 move into a new group and 2 stay.
            if (uDeparture != kNoGroup) {
                const uint32_t uCount = set.groupAt(uDeparture)->count();
                if (uCount / 2 >= 1) {
                    set.splitGroup(uDeparture, uCount / 2, uCount - uCount / 2);
                    if (bLog)
                        qCDebug(lcSynch) << "Split group" << groupText(set.groupAt(uDeparture));
                }
            }
            // The emptied group leaves its union and the set. uGroup stays put because the next
            // group shifts into its index, and uWalked drops so that groups appended by splits
            // stay unwalked.
            const uint32_t uUnion = pSequence->unions.removeItem(pGroup);
            set.removeGroupAt(uGroup);
            --uWalked;
            if (uUnion != kNoGroup && pSequence->unions.groupAt(uUnion)->isEmpty())
                pSequence->unions.removeGroupAt(uUnion);
        }
    }
    emit progressUpdated();
    dropEmptyGroups(pSequence);
    qCDebug(lcSynch) << kStars << "REMAIN =" << uRemaining << kStars;
    return uRemaining;
}

// Tells whether the clip still has work. It returns true as soon as a clip on another track has a
// rough record that is missing or below the level, or has a match of at least engineMinGrade that
// the matcher has not compared yet. Out-of-matching clips, clips of the same sync group and those
// rejected by overlapShareSkips are passed over. In sync mode 0 a synced clip has no work.
bool SynchroEngine::matchClipAgainstTracks(SynchroClip* pClip)
{
    const int32_t iSyncMode = m_pSettings->syncMode;
    if (iSyncMode == 0 && pClip->hasState(ClipState::Synced))
        return false;
    const SynchroSequence* pSequence = currentSequence();
    const uint32_t uOwnId = pClip->trackId();
    const ClipGroupT<SynchroClip>* pOwnSync = pClip->groupOfSet(kSyncGroupSetId);
    const CompareParams& params = m_pSettings->compareParams;
    MatchClipTable& rough = m_matcher.roughTable();
    for (const SynchroTrack* pTrack : pSequence->allTracks) {
        if (pTrack->id() == uOwnId)
            continue;
        const float fShare1 = overlapShare(pClip, pTrack->id());
        if (overlapShareSkips(fShare1, iSyncMode))
            continue;
        for (SynchroClip* pOther : pTrack->clips()) {
            if (pOther->hasState(ClipState::OutOfMatching))
                continue;
            if (pOwnSync && pOther->groupOfSet(kSyncGroupSetId) == pOwnSync)
                continue;
            const float fShare2 = overlapShare(pOther, uOwnId);
            if (overlapShareSkips(fShare2, iSyncMode))
                continue;
            const MatchRecord* pRecord = pairMatchRecord(rough, pClip, pOther, MatchLookup::OnlyUsed);
            const bool bLevelOk = pRecord && pRecord->level >= static_cast<int16_t>(params.level);
            // Only in mode 2, with overlap on both sides, is a pair below the level skipped rather
            // than needing comparison.
            if (!(iSyncMode == 2 && fShare1 > 0 && fShare2 > 0) && !bLevelOk)
                return true;
            if (!bLevelOk)
                continue;
            for (int k = 0; k < pRecord->matches.size(); ++k) {
                if (pRecord->matches[k].grade >= params.engineMinGrade &&
                    !m_matcher.hasComparedPair(pClip->synchroCache(), pOther->synchroCache(), k))
                    return true;
            }
        }
    }
    return false;
}
