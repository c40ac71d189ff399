/*
 * Group-set operations for synchronization groups: a stable sort by a channel-map order, a time
 * layout, and an audio-overlap test. arrangeGroupsInTime orders the groups by mean placed start
 * through the map and then lays each one after what is already laid out, keeping the map's offset
 * from the previous group (never negative). Before a group is placed, content from the laid-out
 * end is shifted right as far as needed. Clips refused on their own track move to a free track at
 * the same target time.
 */
#include "engine/synchro_group_set.h"

#include "engine/group_channel_map.h"
#include "engine/result_model_ops.h"
#include "engine/synchro_sequence.h"
#include "model/logging.h"
#include "model/media_file.h"

#include <algorithm>

void SynchroGroupSet::sortGroups(GroupOrder eOrder)
{
    const GroupChannelMap map(*this, eOrder);
    stableSortBy(groupList(),
                 [&map](const SynchroClipGroup* pA, const SynchroClipGroup* pB) { return map.compareGroups(pA, pB); });
}

void SynchroGroupSet::arrangeGroupsInTime()
{
    GroupChannelMap map(*this, GroupOrder::ByMeanPlacedStart);
    map.orderGroupsByTime();

    QString sLine = QStringLiteral("Sync Groups time-ordered: ");
    int64_t iLaidOut = 0;
    const SynchroClipGroup* pPrevious = nullptr;
    for (SynchroClipGroup* pGroup : groups()) {
        if (pGroup->isEmpty())
            continue;
        const int64_t iSpan = static_cast<int64_t>(pGroup->latestEnd()) - pGroup->firstStart();
        // A negative offset from the map is raised to 0, so groups never overlap backward.
        const int64_t iOffset = pPrevious ? std::max(0, map.offsetBetweenGroups(pPrevious, pGroup)) : 0;
        const int64_t iTarget = iLaidOut + iOffset;
        SynchroSequence* pSequence = pGroup->first()->track ? pGroup->first()->track->sequence : nullptr;
        if (iOffset + iSpan > 0 && pSequence) {
            // Make room after what has been laid out so far.
            const int32_t iNextStart = pSequence->earliestStartAfter(clampToInt32(iLaidOut),
                                                                     SynchroSequence::StartSearch::IncludingContaining);
            // Room still missing: offset plus span minus the distance to the next content.
            // Example: laid out to 10000, offset 2000, span 5000 and next start 12000 give 5000.
            const int64_t iRoom = iOffset + iSpan - iNextStart + iLaidOut;
            if (iRoom > 0)
                shiftContentFrom(pSequence, clampToInt32(iLaidOut), clampToInt32(iRoom));
        }
        const int32_t iDelta = clampToInt32(iTarget - pGroup->firstStart());
        const std::vector<SynchroClip*> clips = pGroup->items();
        for (SynchroClip* pClip : clips) {
            if (pClip->moveBy(iDelta, InsertMode::Refuse).refused())
                pClip->moveToFreeTrack(addClamped(pClip->start, iDelta), PlacedGroupChange::None,
                                       FreeTrackSearch::FromFirst);
        }
        // The max keeps a short group from pulling the laid-out end back.
        iLaidOut = std::max(iLaidOut, iTarget + iSpan);
        pPrevious = pGroup;
        const SynchroClip* pFirst = pGroup->first();
        if (pFirst->mediaLink && pFirst->mediaLink->file())
            sLine += pFirst->mediaLink->file()->displayName();
        sLine += QStringLiteral("; ");
    }
    qCDebug(lcSynch).noquote() << sLine;
}

bool SynchroGroupSet::hasAudioInOverlap(uint32_t uA, uint32_t uB) const
{
    const SynchroClipGroup* pA = groupAt(uA);
    const SynchroClipGroup* pB = groupAt(uB);
    if (pA->isEmpty() || pB->isEmpty())
        return false;
    // The overlap is [latest first start, earliest latest end); empty or touching ranges give
    // false.
    const int32_t iFrom = std::max(pA->firstStart(), pB->firstStart());
    const int32_t iTo = std::min(pA->latestEnd(), pB->latestEnd());
    if (iFrom >= iTo)
        return false;
    return pA->hasAudioIn(iFrom, iTo) && pB->hasAudioIn(iFrom, iTo);
}
