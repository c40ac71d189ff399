/*
 * Lays out the clips of a result sequence in the fixed series of steps that placeClips runs.
 * Record times set the first positions, with long pauses cut. Per-track groups join files that
 * follow one another, and clips are moved so that file order is kept. Clips that overlap on a
 * track go to a free track where one is found. The steps share the sequence stored by placeClips
 * and the file relations built at its start, and most of them re-sort the tracks by start before
 * walking positions.
 */
#include "engine/clip_placer.h"

#include "engine/interval.h"
#include "engine/result_model_ops.h"
#include "engine/sort_keys.h"
#include "engine/synchro_sequence.h"
#include "engine/synchro_track.h"
#include "model/logging.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/settings/placing_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Track order used before every grouping walk: start first, with ties broken by the SameFile key
// and then the RecordTime key.
const SortKeyList kTrackOrder = {SortKey::Start, SortKey::SameFile, SortKey::RecordTime};

const MediaFile* fileOf(const SynchroClip* pClip)
{
    return pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
}

QString displayNameOf(const SynchroClip* pClip)
{
    if (!pClip)
        return QStringLiteral("none");
    const MediaFile* pFile = fileOf(pClip);
    return pFile ? pFile->displayName() : pClip->name;
}

int64_t recordTimeMs(const SynchroClip* pClip)
{
    const MediaFile* pFile = fileOf(pClip);
    // A clip with no file or no valid record time counts as recorded at 0, so it sorts before any
    // clip recorded after the epoch.
    if (!pFile || !pFile->recordTime().isValid())
        return 0;
    return pFile->recordTime().toMSecsSinceEpoch();
}

struct TimedClip {
    int64_t iTime;
    SynchroClip* pClip;
};

// Cuts every pause longer than iMaxGap (and the lead before the first clip)
// down to iMaxGap.
void cutGaps(std::vector<TimedClip>& timed, int64_t iMaxGap)
{
    // iShift is the total already cut from earlier pauses, so every later entry first moves left
    // by it. iEnd is where the entry just handled ends, and it starts at 0 so the lead is cut too.
    // Example with iMaxGap 10: entries at 0 (duration 5) and 100 give excess 100 - 10 - 5 = 85, so
    // the second lands at 15 and all after it move 85 earlier.
    int64_t iShift = 0;
    int64_t iEnd = 0;
    for (TimedClip& entry : timed) {
        entry.iTime -= iShift;
        const int64_t iExcess = entry.iTime - iMaxGap - iEnd;
        if (iExcess > 0) {
            entry.iTime -= iExcess;
            iShift += iExcess;
        }
        iEnd = entry.iTime + entry.pClip->duration;
    }
}

// Whole frames of iFrameMs, half away from zero.
int64_t roundToFrame(int64_t iTime, double dFrameMs)
{
    // A zero frame length or time 0 leaves the time as is. Example at 25 fps (40 ms): 1010 gives
    // round(25.25) = 25 frames, so 1000; -1030 gives round(25.75) = 26 frames, so -1040.
    if (dFrameMs == 0.0 || iTime == 0)
        return iTime;
    const double dMagnitude = std::round(std::fabs(static_cast<double>(iTime)) / dFrameMs) * dFrameMs;
    return static_cast<int64_t>(iTime < 0 ? -dMagnitude : dMagnitude);
}

void moveClipTo(SynchroClip* pClip, int64_t iStart)
{
    pClip->moveBy(clampToInt32(iStart - pClip->start), InsertMode::Unchecked);
}

} // namespace

ClipPlacer::ClipPlacer(const PlacingSettings* pSettings, MediaCacheManager* pManager)
    : m_pSettings(pSettings), m_relations(pManager)
{
}

ClipPlacer::~ClipPlacer() = default;

void ClipPlacer::clearFileRelations()
{
    m_relations.clear();
}

void ClipPlacer::placeClips(SynchroSequence* pSequence)
{
    qCDebug(lcSynch) << "Placing started";
    m_pSequence = pSequence;
    // Every step runs over all tracks present at that moment: resolving
    // overlaps appends overflow tracks, which get their groups too.
    const auto allTracks = [pSequence] { return static_cast<int32_t>(pSequence->trackCount()); };
    m_relations.buildGroups();
    const PlacingOrder eOrder = m_pSettings->order;
    // In import order, each track first becomes one group holding all its clips, and that
    // placement is recorded before record times move anything.
    if (eOrder == PlacingOrder::AsImported) {
        initTrackGroups(0, allTracks());
        pSequence->recordPlacement();
    }
    placeByCreationTime();
    // correctCreationDates walks the groups made here, so only files that directly follow one
    // another get laid end to end.
    groupConsecutiveFiles(0, allTracks(), SeriesJoin::DirectlyBefore);
    correctCreationDates();
    markClipFlags();
    // ByDateTime, and any order not listed here, keeps the record-time layout apart from the lead
    // removal and overlap steps.
    if (eOrder == PlacingOrder::Automatic || eOrder == PlacingOrder::AsImported ||
        eOrder == PlacingOrder::AnyFileRelation)
        arrangeByFileOrder();
    removeCommonLead();
    groupConsecutiveFiles(0, allTracks(), SeriesJoin::AnywhereInSeries);
    pSequence->recordPlacement();
    resolveTrackOverlaps();
    // This rebuilds every track's groups, overflow tracks included, so the final groups join any
    // neighbours that start less than span apart and drop the series groups.
    groupByTimeGap(0, allTracks());
    dumpResults();
    emit pSequence->updateUiContent(static_cast<uint>(sequenceLength(pSequence)));
    qCDebug(lcSynch) << "Placing finished";
}

void ClipPlacer::placeByCreationTime()
{
    std::vector<TimedClip> timed;
    for (SynchroTrack* pTrack : m_pSequence->allTracks) {
        for (SynchroClip* pClip : pTrack->clips())
            timed.push_back({recordTimeMs(pClip), pClip});
    }
    if (timed.empty())
        return;
    std::stable_sort(timed.begin(), timed.end(),
                     [](const TimedClip& a, const TimedClip& b) { return a.iTime < b.iTime; });

    // Pauses are cut to 12 hours; when the recordings still do not fit the
    // time line, the allowed pause halves, down to none at all.
    int64_t iMaxGap = kMaxGapMs;
    for (;;) {
        cutGaps(timed, iMaxGap);
        // Each round cuts the already cut times again. Halving from 12 hours reaches 0 after
        // finitely many rounds, and with 0 no pause is left at all.
        if (timed.back().iTime <= std::numeric_limits<int32_t>::max() || iMaxGap == 0)
            break;
        iMaxGap /= 2;
    }

    const double dRate = m_pSequence->settings.frameRate();
    const double dFrameMs = dRate > 0.0 ? 1000.0 / dRate : 0.0;
    for (const TimedClip& entry : timed) {
        moveClipTo(entry.pClip, clampToInt32(roundToFrame(entry.iTime, dFrameMs)));
        entry.pClip->changeState(ClipState::PlacedByTime);
    }
}

void ClipPlacer::initTrackGroups(int32_t iFirst, int32_t iEnd)
{
    // The whole sequence is sorted, not only the range, so each track's clips are in start order
    // when its single group is filled.
    sortTrackClips(m_pSequence, kTrackOrder);
    for (int32_t t = iFirst; t < iEnd; ++t) {
        SynchroTrack* pTrack = m_pSequence->trackAtGlobal(static_cast<uint32_t>(t));
        pTrack->placedGroups.clear();
        PlacedGroup* pGroup = pTrack->placedGroups.groupAt(pTrack->placedGroups.createGroup());
        for (SynchroClip* pClip : pTrack->clips())
            pGroup->addItem(pClip);
    }
}

void ClipPlacer::groupTrackClips(int32_t iFirst, int32_t iEnd, const JoinTest& joins)
{
    sortTrackClips(m_pSequence, kTrackOrder);
    for (int32_t t = iFirst; t < iEnd; ++t) {
        SynchroTrack* pTrack = m_pSequence->trackAtGlobal(static_cast<uint32_t>(t));
        PlacedGroupSet& groups = pTrack->placedGroups;
        groups.clear();
        if (pTrack->clips().empty())
            continue;
        // The first clip always opens a group. Each later clip is compared only with its direct
        // predecessor, so a group can stretch well beyond span from its first clip.
        PlacedGroup* pGroup = groups.groupAt(groups.createGroupWith(pTrack->clips()[0]));
        for (size_t u = 1; u < pTrack->clips().size(); ++u) {
            const SynchroClip* pPrevious = pTrack->clips()[u - 1];
            SynchroClip* pClip = pTrack->clips()[u];
            // The start-to-start distance is taken in 64 bits. Example with span 60000: starts 0
            // and 59999 may join, while 0 and 60000 never do.
            const int64_t iDistance = static_cast<int64_t>(pClip->start) - pPrevious->start;
            if (iDistance < m_pSettings->span && joins(pPrevious, pClip))
                pGroup->addItem(pClip);
            else
                pGroup = groups.groupAt(groups.createGroupWith(pClip));
        }
    }
}

void ClipPlacer::groupConsecutiveFiles(int32_t iFirst, int32_t iEnd, SeriesJoin eJoin)
{
    groupTrackClips(iFirst, iEnd, [this, eJoin](const SynchroClip* pPrevious, const SynchroClip* pClip) {
        const FileRelation eRelation = m_relations.compareFiles(fileOf(pPrevious), fileOf(pClip));
        // The relation is that of the previous clip's file to this one's: DirectlyBefore means
        // this file directly follows the previous one.
        return eRelation == FileRelation::DirectlyBefore ||
               (eJoin == SeriesJoin::AnywhereInSeries && eRelation == FileRelation::BeforeInSeries);
    });
}

void ClipPlacer::groupByTimeGap(int32_t iFirst, int32_t iEnd)
{
    groupTrackClips(iFirst, iEnd, [](const SynchroClip*, const SynchroClip*) { return true; });
}

void ClipPlacer::correctCreationDates()
{
    for (SynchroTrack* pTrack : m_pSequence->allTracks) {
        for (const PlacedGroup* pGroup : pTrack->placedGroups.groups()) {
            const auto& clips = pGroup->items();
            // Each clip is compared with its group predecessor, which may already have moved in
            // this loop, so a run of equal stamps is chained. Example: A at 0 lasting 10 s, then B
            // and C with the same stamp, puts B at 10 s and C at B's end.
            for (size_t u = 1; u < clips.size(); ++u) {
                const SynchroClip* pPrevious = clips[u - 1];
                SynchroClip* pClip = clips[u];
                const MediaFile* pPreviousFile = fileOf(pPrevious);
                const MediaFile* pFile = fileOf(pClip);
                if (!pPreviousFile || !pFile || pPreviousFile->recordTime() != pFile->recordTime())
                    continue;
                // The camera stamped several files with one time: lay them end to end.
                qCDebug(lcSynch).noquote() << "Correction of in-camera date creation error for" << displayNameOf(pClip);
                moveClipTo(pClip, static_cast<int64_t>(pPrevious->start) + pPrevious->duration);
            }
        }
    }
}

void ClipPlacer::markClipFlags()
{
    for (SynchroTrack* pTrack : m_pSequence->allTracks) {
        const size_t uCount = pTrack->clips().size();
        for (size_t k = 0; k < uCount; ++k) {
            SynchroClip* pClip = pTrack->clips()[k];
            const auto* pGroup = pClip->groupOfSet(kPlacedGroupSetId);
            pClip->inMultiClipGroup = pGroup && pGroup->count() > 1 ? 1 : 0;
            // Only the direct neighbours in track order are checked, and touching ends count as
            // clear.
            const bool bClearBefore = k == 0 || pTrack->clips()[k - 1]->end() <= pClip->start;
            const bool bClearAfter = k + 1 == uCount || pClip->end() <= pTrack->clips()[k + 1]->start;
            pClip->clearOfNeighbours = bClearBefore && bClearAfter ? 1 : 0;
        }
    }
}

FileRelation ClipPlacer::relationOf(const SynchroClip* pA, const SynchroClip* pB)
{
    const PlacingOrder eOrder = m_pSettings->order;
    if (eOrder == PlacingOrder::Automatic || eOrder == PlacingOrder::ByDateTime ||
        eOrder == PlacingOrder::AnyFileRelation)
        return m_relations.compareFiles(fileOf(pA), fileOf(pB));
    return pA->orderRelation(pB);
}

void ClipPlacer::arrangeByFileOrder()
{
    for (SynchroTrack* pTrack : m_pSequence->allTracks) {
        // The count is read again every round; moves never change it.
        for (int32_t k = 1; k < pTrack->clipCount(); ++k) {
            // Each move re-sorts the track, so the positions that arrangeClip reads next follow
            // start order again.
            if (arrangeClip(pTrack, k))
                sortClips(pTrack, kTrackOrder);
        }
    }
}

// Moves the clip at clip position k in front of the first earlier clip whose
// file it precedes, or closer to its predecessor; true when it moved.
bool ClipPlacer::arrangeClip(SynchroTrack* pTrack, int32_t k)
{
    SynchroClip* pClip = pTrack->clips()[static_cast<size_t>(k)];
    const int64_t iDuration = pClip->duration;
    FileRelation eRelationToPrevious = FileRelation::Unknown;
    for (int32_t m = 0; m < k; ++m) {
        const SynchroClip* pOther = pTrack->clips()[static_cast<size_t>(m)];
        const SynchroClip* pBefore = m > 0 ? pTrack->clips()[static_cast<size_t>(m - 1)] : nullptr;
        const FileRelation eRelation = relationOf(pClip, pOther);
        if (m == k - 1)
            eRelationToPrevious = eRelation;
        if (!isBefore(eRelation))
            continue;
        // In Automatic order, a precedence counts only between files that the relations put in one
        // group.
        if (m_pSettings->order == PlacingOrder::Automatic && !m_relations.shareGroup(fileOf(pClip), fileOf(pOther)))
            continue;

        const int64_t iOtherStart = pOther->start;
        int64_t iStart;
        // In front of the first clip: directly before ends c at o's start, not below 0; otherwise
        // c starts halfway to o. Example: o at 10000 and c lasting 4000 gives 6000; if c lasts
        // 12000 it starts at 0 and overlaps by 2000.
        if (!pBefore) {
            iStart = eRelation == FileRelation::DirectlyBefore ? std::max<int64_t>(iOtherStart - iDuration, 0)
                                                               : iOtherStart / 2;
        } else {
            const int64_t iBeforeStart = pBefore->start;
            const int64_t iBeforeEnd = iBeforeStart + pBefore->duration;
            const int64_t iMiddle = (iOtherStart + iBeforeStart) / 2;
            const bool bBeforeLeadsIn = relationOf(pBefore, pClip) == FileRelation::DirectlyBefore;
            if (eRelation == FileRelation::DirectlyBefore) {
                iStart = iOtherStart - iDuration;
                if (iStart < iBeforeStart)
                    iStart = iMiddle;
            } else if (eRelation == FileRelation::BeforeInSeries) {
                // Within one series, c starts at its predecessor's end when that file leads
                // directly into c; otherwise it is centred in the free stretch. Example:
                // predecessor 0-1000, o at 9000, c lasting 2000 gives (7000 + 1000) / 2 = 4000, so
                // c runs 4000-6000.
                iStart = bBeforeLeadsIn ? iBeforeEnd : ((iOtherStart - iDuration) + iBeforeEnd) / 2;
                if (iStart < iBeforeEnd || iStart >= iOtherStart)
                    iStart = iMiddle;
            } else if (iBeforeEnd <= iOtherStart) {
                iStart = bBeforeLeadsIn ? iBeforeEnd : (iOtherStart + iBeforeEnd) / 2;
            } else {
                iStart = iMiddle;
            }
        }
        // Make room: the clips from o on move right far enough for c to end at o's start.
        const int64_t iOverlap = iStart + iDuration - iOtherStart;
        if (iOverlap > 0) {
            // The walk runs from the last clip down to m, which includes c at k; c's shift is then
            // replaced by the absolute move below.
            for (int32_t i = pTrack->clipCount() - 1; i >= m; --i)
                pTrack->shiftClipAt(static_cast<uint32_t>(i), clampToInt32(iOverlap), InsertMode::Unchecked, -1);
        }
        moveClipTo(pClip, iStart);
        return true;
    }

    const SynchroClip* pPrevious = pTrack->clips()[static_cast<size_t>(k - 1)];
    const int64_t iPreviousEnd = pPrevious->end();
    int64_t iStart;
    if (eRelationToPrevious == FileRelation::DirectlyAfter || eRelationToPrevious == FileRelation::AfterInSeries) {
        // A file that follows its predecessor's stays within `span` of it.
        if (pClip->start - iPreviousEnd <= m_pSettings->span)
            return false;
        // Example with span 60000: the predecessor ends at 100000 and the clip starts at 500000.
        // The gap exceeds span, so the clip moves to 159000, one second inside span.
        iStart = iPreviousEnd + m_pSettings->span - 1000;
    } else {
        iStart = iPreviousEnd + kMaxGapMs;
    }
    // Only moves to the left are made here; a clip that is already close enough stays.
    if (iStart >= pClip->start)
        return false;
    moveClipTo(pClip, iStart);
    return true;
}

void ClipPlacer::removeCommonLead()
{
    const Interval lead = findPlaceOnTracks(m_pSequence, 0, EmptyGap::Return, GapTracks::All);
    if (lead.end - lead.start <= 0)
        return;
    for (SynchroTrack* pTrack : m_pSequence->allTracks) {
        // Every track's clips from the first one ending after 0 move left by the stretch's length.
        // For example, a shared free {0, 5000} brings all content 5000 ms earlier.
        const int32_t iFirst = findClipEndingAfter(pTrack, 0);
        if (iFirst != -1)
            shiftClips(pTrack, iFirst, lead.start - lead.end, InsertMode::Unchecked);
    }
}

void ClipPlacer::resolveTrackOverlaps()
{
    // Overflow tracks made on the way are appended and walked as well.
    for (uint32_t t = 0; t < m_pSequence->trackCount(); ++t) {
        SynchroTrack* pTrack = m_pSequence->trackAtGlobal(t);
        if (!pTrack->clips().empty()) {
            // pKept is the last clip left on the track without overlap, and each later clip is
            // tested only against it.
            const SynchroClip* pKept = pTrack->clips()[0];
            size_t u = 1;
            while (u < pTrack->clips().size()) {
                SynchroClip* pClip = pTrack->clips()[u];
                if (pClip->start < pKept->end()) {
                    // When the clip leaves the track, the list shrinks and position u already
                    // holds the next clip, so u stays.
                    pClip->moveToFreeTrack(pClip->start, PlacedGroupChange::None, FreeTrackSearch::FromFirst);
                    // A clip that found no other track stays and is passed.
                    if (pClip->track == pTrack)
                        ++u;
                    continue;
                }
                pKept = pClip;
                ++u;
            }
        }
        PlacedGroupSet& groups = pTrack->placedGroups;
        // Emptied groups are removed from the back, so a removal never shifts an index still to be
        // visited.
        for (uint32_t g = groups.groupCount(); g > 0; --g) {
            if (groups.groupAt(g - 1)->isEmpty())
                groups.removeGroupAt(g - 1);
        }
    }
}

void ClipPlacer::dumpResults() const
{
    if (!lcSynch().isDebugEnabled())
        return;
    qCDebug(lcSynch) << "PLACING RESULTS:";
    for (const SynchroTrack* pTrack : m_pSequence->allTracks) {
        qCDebug(lcSynch) << "TRACK =" << pTrack->globalIndex;
        const auto& groups = pTrack->placedGroups.groups();
        for (size_t g = 0; g < groups.size(); ++g) {
            qCDebug(lcSynch) << "GROUP =" << g;
            for (const SynchroClip* pClip : groups[g]->items()) {
                const int32_t iInitialTrack = pClip->placedTrack ? pClip->placedTrack->globalIndex : -1;
                const int32_t iInitialGroup =
                    pClip->placedTrack && pClip->placedGroup
                        ? static_cast<int32_t>(pClip->placedTrack->placedGroups.groupIndexOf(pClip))
                        : -1;
                qCDebug(lcSynch).noquote()
                    << displayNameOf(pClip) << "start =" << pClip->start
                    << "clipBefore =" << displayNameOf(pClip->previous) << "clipAfter =" << displayNameOf(pClip->next)
                    << "pInitialTrack =" << iInitialTrack << "pInitialGroup =" << iInitialGroup;
            }
        }
    }
}

void shiftClipsAfter(SynchroSequence* pSequence, int32_t iTime, int32_t iOffset, ShiftFrom eFrom, InsertMode eMode)
{
    for (SynchroTrack* pTrack : pSequence->allTracks) {
        // Tracks with no clip after iTime stay as they are; otherwise that clip and every later
        // one move.
        const int32_t iFirst = eFrom == ShiftFrom::FirstEndingAfter ? findClipEndingAfter(pTrack, iTime)
                                                                    : findClipStartingAfter(pTrack, iTime);
        if (iFirst != -1)
            shiftClips(pTrack, iFirst, iOffset, eMode);
    }
}
