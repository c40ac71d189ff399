#pragma once

#include "engine/synchro_clip_group.h"

#include "engine/groups_set.h"

// A run of clips of one track that the placing by recording time put one
// after another.
class PlacedGroup : public SynchroClipGroup {
public:
    explicit PlacedGroup(uint32_t uSetId = kPlacedGroupSetId) : SynchroClipGroup(1) { setSetId(uSetId); }
};

// Placed groups of different tracks that share time and move together. It is
// a set of placed groups and, at the same time, a group of the sequence's
// union set: its items are its placed groups.
class PlacedGroupsUnion : public GroupsSetT<PlacedGroup, SynchroClip> {
public:
    explicit PlacedGroupsUnion(uint32_t uSetId = kPlacedGroupSetId) : GroupsSetT(uSetId) {}

    // The group interface the union set uses.
    const std::vector<PlacedGroup*>& items() const { return groups(); }
    void addItem(PlacedGroup* pGroup) { addGroup(pGroup); }
    void removeItemsAt(uint32_t uPosition, uint32_t uCount)
    {
        for (uint32_t i = 0; i < uCount; ++i)
            removeGroupAt(uPosition);
    }
    bool isEmpty() const { return groups().empty(); }
    uint32_t count() const { return groupCount(); }
};

using PlacedGroupSet = GroupsSetT<PlacedGroup, SynchroClip>;
using PlacedGroupsUnionSet = GroupsSetT<PlacedGroupsUnion, PlacedGroup>;
