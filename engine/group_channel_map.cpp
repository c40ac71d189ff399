/*
 * Orders the groups of a synchronization set and measures the gaps between them through channels,
 * which are track ids of the sequence behind group 0's first clip. The constructor sorts every
 * group's clips by start, same file and record time, and only in ByMeanPlacedStart mode fills the
 * channel map. compareGroups, orderGroupsByTime and offsetBetweenGroups all read that map. With an
 * empty map, ordering uses first clips only and offsets come from the first clips of both groups.
 */
#include "engine/group_channel_map.h"

#include "engine/synchro_group_set.h"
#include "engine/synchro_sequence.h"

namespace {

// The first clip of the group on the channel; null when it has none there.
SynchroClip* firstOnChannel(const SynchroClipGroup* pGroup, uint32_t uChannel)
{
    // The constructor's sort puts clips in start order, so the first match is the earliest clip of
    // the group on that channel.
    for (SynchroClip* pClip : pGroup->items()) {
        if (pClip->trackId() == uChannel)
            return pClip;
    }
    return nullptr;
}

} // namespace

GroupChannelMap::GroupChannelMap(SynchroGroupSet& set, GroupOrder eOrder) : m_set(set), m_eOrder(eOrder)
{
    for (SynchroClipGroup* pGroup : set.groups())
        pGroup->sortClips({SortKey::Start, SortKey::SameFile, SortKey::RecordTime});
    if (eOrder != GroupOrder::ByMeanPlacedStart || set.groupCount() == 0 || set.groupAt(0)->isEmpty())
        return;
    const SynchroTrack* pTrack = set.groupAt(0)->first()->track;
    const SynchroSequence* pSequence = pTrack ? pTrack->sequence : nullptr;
    if (!pSequence)
        return;
    const uint32_t uIds = static_cast<uint32_t>(pSequence->tracksByKind.size());
    for (uint32_t uId = 0; uId < uIds; ++uId) {
        int iKey = static_cast<int>(pSequence->clipCountOfKind(uId));
        // Equal counts are pushed up to the next free key, so no channel overwrites another:
        // counts 3, 3, 5 for ids 0, 1, 2 give keys 3, 4, 5.
        while (m_channels.count(iKey))
            ++iKey;
        m_channels[iKey] = uId;
    }
}

float GroupChannelMap::meanPlacedValue(const SynchroClipGroup* pGroup) const
{
    if (m_channels.empty())
        return 0.0f;
    double dSum = 0.0;
    for (const auto& entry : m_channels) {
        double dPlaced = 0.0;
        int iClips = 0;
        for (const SynchroClip* pClip : pGroup->items()) {
            if (pClip->trackId() == entry.second) {
                dPlaced += pClip->placedStart;
                ++iClips;
            }
        }
        // Each channel weighs 1/size, and a channel without clips of the group still counts in the
        // divisor: with two channels, clips placed at 100 and 300 on one and none on the other
        // give 200 / 2 = 100.
        if (iClips > 0)
            dSum += dPlaced / iClips / static_cast<double>(m_channels.size());
    }
    return static_cast<float>(dSum);
}

bool GroupChannelMap::compareGroups(const SynchroClipGroup* pA, const SynchroClipGroup* pB) const
{
    if (m_eOrder == GroupOrder::ByMeanPlacedStart)
        return meanPlacedValue(pA) < meanPlacedValue(pB);
    // Empty groups have no first clip; they go last.
    if (pA->isEmpty())
        return false;
    return pB->isEmpty() || pA->first()->start < pB->first()->start;
}

void GroupChannelMap::orderGroupsByTime()
{
    std::vector<SynchroClipGroup*> order = m_set.groups();
    // m_set.clear() below releases the set's references, so this extra reference keeps each group
    // alive until it is re-added.
    for (SynchroClipGroup* pGroup : order)
        pGroup->addRef();

    // Moves the group at i in front of the first earlier group that is later in file order.
    const auto insertionPass = [&order](auto clipOf) {
        for (size_t i = 1; i < order.size(); ++i) {
            const SynchroClip* pClip = clipOf(order[i]);
            if (!pClip)
                continue;
            for (size_t j = 0; j < i; ++j) {
                const SynchroClip* pOther = clipOf(order[j]);
                if (pOther && pOther->orderIndex > pClip->orderIndex) {
                    SynchroClipGroup* pMoved = order[i];
                    order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
                    order.insert(order.begin() + static_cast<std::ptrdiff_t>(j), pMoved);
                    break;
                }
            }
        }
    };
    insertionPass([](const SynchroClipGroup* pGroup) { return pGroup->isEmpty() ? nullptr : pGroup->first(); });
    // Channel passes run after the first-clip pass, least populated channel first, and each may
    // move groups an earlier pass placed.
    for (const auto& entry : m_channels) {
        const uint32_t uChannel = entry.second;
        insertionPass([uChannel](const SynchroClipGroup* pGroup) { return firstOnChannel(pGroup, uChannel); });
    }

    m_set.clear();
    for (SynchroClipGroup* pGroup : order) {
        m_set.addGroup(pGroup);
        pGroup->release();
    }
}

int32_t GroupChannelMap::offsetBetweenGroups(const SynchroClipGroup* pA, const SynchroClipGroup* pB) const
{
    const int64_t iEnd = pA->latestEnd();
    if (pA->isEmpty() || pB->isEmpty())
        return clampToInt32(-iEnd);
    const SynchroClip* pFirstB = pB->first();
    for (const auto& entry : m_channels) {
        const SynchroClip* pAc = firstOnChannel(pA, entry.second);
        const SynchroClip* pBc = firstOnChannel(pB, entry.second);
        if (pAc && pBc) {
            // The placed-start difference carries b's channel clip into a's frame, then it is
            // shifted back to b's first clip: a's channel clip at 1000 placed at 5000, b's placed
            // at 8000 starting at 2000, b's first clip at 1500 and a ending at 2500 give 1000 +
            // 3000 - 500 - 2500 = 1000.
            return clampToInt32(static_cast<int64_t>(pAc->start) +
                                (static_cast<int64_t>(pBc->placedStart) - pAc->placedStart) +
                                (static_cast<int64_t>(pFirstB->start) - pBc->start) - iEnd);
        }
    }
    // No channel holds clips of both groups, so the first clips of both stand in for the channel
    // clips.
    const SynchroClip* pFirstA = pA->first();
    return clampToInt32(static_cast<int64_t>(pFirstA->start) +
                        (static_cast<int64_t>(pFirstB->placedStart) - pFirstA->placedStart) - iEnd);
}
