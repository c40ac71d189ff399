#pragma once

#include "model/reference_counter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Value of a group index or an item position that names nothing.
constexpr uint32_t kNoGroup = 0xFFFFFFFFu;

// One ordered group of item pointers. The group does not own its items; it is
// reference counted and lives as long as some set or other holder keeps it.
template <class Item> class ItemGroupT : public ReferenceCounter<ItemGroupT<Item>> {
public:
    ItemGroupT() = default;
    ItemGroupT(const ItemGroupT&) = delete;
    ItemGroupT& operator=(const ItemGroupT&) = delete;
    ~ItemGroupT() override = default;

    virtual void addItem(Item* pItem) { m_items.push_back(pItem); }
    virtual void insertItem(Item* pItem, int iPosition) { m_items.insert(m_items.begin() + iPosition, pItem); }
    virtual void removeItemsAt(uint32_t uPosition, uint32_t uCount)
    {
        m_items.erase(m_items.begin() + uPosition, m_items.begin() + uPosition + uCount);
    }
    virtual void removeItem(Item* pItem)
    {
        auto it = std::find(m_items.begin(), m_items.end(), pItem);
        if (it != m_items.end())
            m_items.erase(it);
    }
    virtual void clear() { m_items.clear(); }

    const std::vector<Item*>& items() const { return m_items; }
    uint32_t count() const { return static_cast<uint32_t>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    Item* itemAt(uint32_t uPosition) const { return m_items[uPosition]; }
    Item* first() const { return m_items.front(); }
    // Position of the first occurrence of the item, -1 when the group lacks it.
    int positionOf(const Item* pItem) const
    {
        auto it = std::find(m_items.begin(), m_items.end(), pItem);
        return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
    }

    uint32_t setId() const { return m_uSetId; }
    void setSetId(uint32_t uSetId) { m_uSetId = uSetId; }

protected:
    std::vector<Item*> m_items;
    // Id of the set that created or adopted the group.
    uint32_t m_uSetId = 0;
};
