#include "model/cache_table.h"

CacheTable::CacheTable()
{
    m_caches.rehash(8);
    m_caches.max_load_factor(1.0f);
}

BasicCache* CacheTable::get(int iTag) const
{
    const auto it = m_caches.find(iTag);
    return it == m_caches.end() ? nullptr : it->second;
}

void CacheTable::set(int iTag, BasicCache* pCache)
{
    BasicCache*& pSlot = m_caches[iTag];
    if (pSlot != pCache)
        delete pSlot;
    pSlot = pCache;
}

void CacheTable::loadAllIfExist()
{
    for (auto& entry : m_caches) {
        if (entry.second)
            entry.second->loadIfExists();
    }
}

void CacheTable::clearAll()
{
    for (auto& entry : m_caches) {
        if (entry.second)
            entry.second->clear();
    }
}

void CacheTable::deleteAll()
{
    // A cache may save itself through its owner while it is deleted: take
    // each out of the table first so that no lookup finds a dying cache.
    while (!m_caches.empty()) {
        const auto it = m_caches.begin();
        BasicCache* pCache = it->second;
        m_caches.erase(it);
        delete pCache;
    }
}
