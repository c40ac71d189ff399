#pragma once

#include "model/basic_cache.h"

#include <unordered_map>

// The caches of one medium by type tag (3 peaks of a file, 1 fingerprints of
// a link). The table owns them.
class CacheTable {
public:
    CacheTable();
    CacheTable(const CacheTable&) = delete;
    CacheTable& operator=(const CacheTable&) = delete;
    ~CacheTable() { deleteAll(); }

    BasicCache* get(int iTag) const;
    // Files pCache under iTag; a different cache held there before is deleted.
    void set(int iTag, BasicCache* pCache);
    bool isEmpty() const { return m_caches.empty(); }

    void loadAllIfExist();
    void clearAll();
    void deleteAll();

private:
    std::unordered_map<int, BasicCache*> m_caches;
};
