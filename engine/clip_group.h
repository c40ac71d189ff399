#pragma once

#include "engine/item_group.h"
#include "engine/sort_keys.h"

// A group of clips that keeps the clips' back links: every clip lists the
// groups that hold it, so a clip finds its group of a given set without a scan
// of the set, and a dying clip or group unties both sides.
template <class Clip> class ClipGroupT : public ItemGroupT<Clip> {
    using Base = ItemGroupT<Clip>;

public:
    // Kind 0: synchronization group; 1: placed group.
    explicit ClipGroupT(uint8_t uKind = 0) : m_uKind(uKind) {}
    ~ClipGroupT() override { unlinkAll(); }

    void addItem(Clip* pClip) override
    {
        link(pClip);
        Base::m_items.push_back(pClip);
    }

    // Keeps the back link too, so a dying clip always leaves the group.
    void insertItem(Clip* pClip, int iPosition) override
    {
        link(pClip);
        Base::insertItem(pClip, iPosition);
    }

    // Removes exactly one clip, at the position (the count is not used).
    void removeItemsAt(uint32_t uPosition, uint32_t /*uCount*/) override
    {
        Clip* pClip = Base::m_items[uPosition];
        Base::m_items.erase(Base::m_items.begin() + uPosition);
        unlinkIfGone(pClip);
    }

    void removeItem(Clip* pClip) override
    {
        Base::removeItem(pClip);
        unlinkIfGone(pClip);
    }

    void clear() override
    {
        unlinkAll();
        Base::m_items.clear();
    }

    // Stable sort of the clips by sort-key codes.
    void sortClips(SortKeyList keys)
    {
        stableSortBy(Base::m_items,
                     [keys](const Clip* pA, const Clip* pB) { return compareBySortKeys(pA, pB, keys) < 0; });
    }

    uint8_t kind() const { return m_uKind; }

private:
    void link(Clip* pClip)
    {
        auto& groups = pClip->groups();
        if (std::find(groups.begin(), groups.end(), this) == groups.end())
            groups.push_back(this);
    }

    // A clip listed twice keeps its back link until its last entry leaves, so
    // a dying clip always finds (and leaves) every group that still holds it.
    void unlinkIfGone(Clip* pClip)
    {
        if (std::find(Base::m_items.begin(), Base::m_items.end(), pClip) != Base::m_items.end())
            return;
        auto& groups = pClip->groups();
        auto it = std::find(groups.begin(), groups.end(), this);
        if (it != groups.end())
            groups.erase(it);
    }

    void unlinkAll()
    {
        for (Clip* pClip : Base::m_items) {
            auto& groups = pClip->groups();
            auto it = std::find(groups.begin(), groups.end(), this);
            if (it != groups.end())
                groups.erase(it);
        }
    }

    uint8_t m_uKind;
};
