#pragma once

#include "engine/group_channel_map.h"
#include "engine/groups_set.h"
#include "engine/synchro_clip_group.h"

// Clip variant of the one-group-per-item set: a clip finds its group through
// its own back links instead of a scan of the set.
template <class Group, class Clip> class ClipGroupsUniSetT : public GroupsUniSetT<Group, Clip> {
    using Base = GroupsUniSetT<Group, Clip>;

public:
    using Base::Base;

    Group* groupOf(const Clip* pClip) const override
    {
        for (ClipGroupT<Clip>* pGroup : pClip->groups()) {
            if (pGroup->setId() == Base::setId())
                return static_cast<Group*>(pGroup);
        }
        return nullptr;
    }

    uint32_t groupIndexOf(const Clip* pClip) const override
    {
        const Group* pGroup = groupOf(pClip);
        if (!pGroup)
            return kNoGroup;
        const auto& all = Base::groups();
        const auto it = std::find(all.begin(), all.end(), pGroup);
        return it == all.end() ? kNoGroup : static_cast<uint32_t>(it - all.begin());
    }
};

// The synchronization groups of a result sequence: every clip is in at most one.
class SynchroGroupSet : public ClipGroupsUniSetT<SynchroClipGroup, SynchroClip> {
public:
    explicit SynchroGroupSet(uint32_t uSetId = kSyncGroupSetId) : ClipGroupsUniSetT(uSetId) {}

    // Stable sort of the groups in the given order.
    void sortGroups(GroupOrder eOrder);
    // Lays the groups one after another in file order, without overlaps
    // between groups, keeping the distances of the placing by recording time.
    void arrangeGroupsInTime();
    // True when the two groups overlap in time and both have audio there.
    bool hasAudioInOverlap(uint32_t uA, uint32_t uB) const;
};
