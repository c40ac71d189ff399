#pragma once

#include "engine/item_group.h"

#include <algorithm>
#include <vector>

// Which of two merged groups stays: the other's items move into it.
enum class KeptGroup {
    First,      // the group named first
    LowerIndex, // whichever of the two stands earlier in the set
};

// An ordered set of reference-counted groups of items. The set holds one
// reference of each group. Group must offer items(), addItem(), removeItemsAt(),
// setSetId(), addRef() and release(); both ItemGroupT and a set used as a group
// (a union of groups) do.
template <class Group, class Item> class GroupsSetT : public ReferenceCounter<GroupsSetT<Group, Item>> {
public:
    explicit GroupsSetT(uint32_t uSetId = 0) : m_uSetId(uSetId) {}
    GroupsSetT(const GroupsSetT&) = delete;
    GroupsSetT& operator=(const GroupsSetT&) = delete;
    ~GroupsSetT() override { releaseAll(); }

    // The first group that holds the item; null when none.
    virtual Group* groupOf(const Item* pItem) const
    {
        int iPosition = -1;
        const uint32_t uIndex = findItem(pItem, iPosition);
        return uIndex == kNoGroup ? nullptr : m_groups[uIndex];
    }

    // Index of the first group that holds the item, with the item's position in it.
    virtual uint32_t findItem(const Item* pItem, int& iPosition) const
    {
        for (size_t i = 0; i < m_groups.size(); ++i) {
            const auto& items = m_groups[i]->items();
            for (size_t j = 0; j < items.size(); ++j) {
                if (items[j] == pItem) {
                    iPosition = static_cast<int>(j);
                    return static_cast<uint32_t>(i);
                }
            }
        }
        iPosition = -1;
        return kNoGroup;
    }

    virtual uint32_t groupIndexOf(const Item* pItem) const
    {
        int iPosition = -1;
        return findItem(pItem, iPosition);
    }

    // Index of the group itself; kNoGroup when the set does not hold it.
    uint32_t indexOfGroup(const Group* pGroup) const
    {
        const auto it = std::find(m_groups.begin(), m_groups.end(), pGroup);
        return it == m_groups.end() ? kNoGroup : static_cast<uint32_t>(it - m_groups.begin());
    }

    // Adopts the group: stamps it with this set's id and takes a reference.
    virtual uint32_t addGroup(Group* pGroup)
    {
        pGroup->setSetId(m_uSetId);
        pGroup->addRef();
        m_groups.push_back(pGroup);
        return static_cast<uint32_t>(m_groups.size() - 1);
    }

    // Appends a new empty group whose only reference the set holds.
    virtual uint32_t createGroup()
    {
        Group* pGroup = new Group();
        pGroup->setSetId(m_uSetId);
        m_groups.push_back(pGroup);
        return static_cast<uint32_t>(m_groups.size() - 1);
    }

    virtual uint32_t createGroupWith(Item* pItem)
    {
        const uint32_t uIndex = createGroup();
        m_groups[uIndex]->addItem(pItem);
        return uIndex;
    }

    // Appends the items of one group to the other and removes the emptied one.
    // Returns the index the kept group had before the removal.
    virtual uint32_t mergeGroups(uint32_t uA, uint32_t uB, KeptGroup eKept)
    {
        if (uA == uB)
            return uA;
        if (eKept == KeptGroup::LowerIndex && uA > uB)
            std::swap(uA, uB);
        Group* pKept = m_groups[uA];
        const std::vector<Item*> moved = m_groups[uB]->items();
        for (Item* pItem : moved)
            pKept->addItem(pItem);
        removeGroupAt(uB);
        return uA;
    }

    virtual uint32_t mergeGroupsOfItems(Item* pItem1, Item* pItem2)
    {
        const uint32_t uA = groupIndexOf(pItem1);
        const uint32_t uB = groupIndexOf(pItem2);
        if (static_cast<int32_t>(uA) < 0 || static_cast<int32_t>(uB) < 0)
            return kNoGroup;
        if (uA == uB)
            return uA;
        return mergeGroups(uA, uB, KeptGroup::LowerIndex);
    }

    // Moves the items [uFrom, uFrom + uCount) of a group into a new last group.
    virtual uint32_t splitGroup(uint32_t uGroup, uint32_t uFrom, uint32_t uCount)
    {
        const uint32_t uNew = createGroup();
        moveItems(uNew, uGroup, uFrom, uCount);
        return uNew;
    }

    virtual void moveItems(uint32_t uDestination, uint32_t uSource, uint32_t uFrom, uint32_t uCount)
    {
        Group* pDestination = m_groups[uDestination];
        Group* pSource = m_groups[uSource];
        for (uint32_t i = 0; i < uCount; ++i)
            pDestination->addItem(pSource->items()[uFrom + i]);
        for (uint32_t i = 0; i < uCount; ++i)
            pSource->removeItemsAt(uFrom, 1);
    }

    virtual void removeGroup(Group* pGroup)
    {
        auto it = std::find(m_groups.begin(), m_groups.end(), pGroup);
        if (it != m_groups.end())
            removeGroupAt(static_cast<uint32_t>(it - m_groups.begin()));
    }

    virtual void removeGroupAt(uint32_t uIndex)
    {
        Group* pGroup = m_groups[uIndex];
        m_groups.erase(m_groups.begin() + uIndex);
        pGroup->release();
    }

    // Removes the item from the first group holding it; the group stays even
    // when emptied. Returns that group's index.
    virtual uint32_t removeItem(Item* pItem)
    {
        int iPosition = -1;
        const uint32_t uIndex = findItem(pItem, iPosition);
        if (uIndex != kNoGroup)
            m_groups[uIndex]->removeItemsAt(static_cast<uint32_t>(iPosition), 1);
        return uIndex;
    }

    virtual void clear() { releaseAll(); }

    const std::vector<Group*>& groups() const { return m_groups; }
    uint32_t groupCount() const { return static_cast<uint32_t>(m_groups.size()); }
    Group* groupAt(uint32_t uIndex) const { return m_groups[uIndex]; }
    uint32_t setId() const { return m_uSetId; }
    void setSetId(uint32_t uSetId) { m_uSetId = uSetId; }

protected:
    // Replaces the group order; the caller keeps the reference bookkeeping equal.
    std::vector<Group*>& groupList() { return m_groups; }

private:
    void releaseAll()
    {
        std::vector<Group*> released;
        released.swap(m_groups);
        for (Group* pGroup : released)
            pGroup->release();
    }

    std::vector<Group*> m_groups;
    uint32_t m_uSetId;
};

// A set in which every item belongs to at most one group: removing the last
// item of a group drops the group.
template <class Group, class Item> class GroupsUniSetT : protected GroupsSetT<Group, Item> {
    using Base = GroupsSetT<Group, Item>;

public:
    using Base::Base;

    using Base::addGroup;
    using Base::addRef;
    using Base::clear;
    using Base::createGroup;
    using Base::createGroupWith;
    using Base::findItem;
    using Base::groupAt;
    using Base::groupCount;
    using Base::groupIndexOf;
    using Base::groupOf;
    using Base::groups;
    using Base::indexOfGroup;
    using Base::mergeGroups;
    using Base::mergeGroupsOfItems;
    using Base::moveItems;
    using Base::release;
    using Base::removeGroup;
    using Base::removeGroupAt;
    using Base::setId;
    using Base::splitGroup;

    // Removes the item from its group; an emptied group leaves the set and the
    // result is then kNoGroup, as it is when no group holds the item.
    uint32_t removeItem(Item* pItem) override
    {
        const uint32_t uIndex = Base::removeItem(pItem);
        if (uIndex == kNoGroup)
            return kNoGroup;
        if (Base::groupAt(uIndex)->isEmpty()) {
            Base::removeGroupAt(uIndex);
            return kNoGroup;
        }
        return uIndex;
    }
};
