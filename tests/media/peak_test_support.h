#pragma once

#include "model/constants.h"

#include <QString>

// Puts the process-wide cache roots and on-flags back as they were when a test ends, so tests that switch
// caching on or off do not leak into each other.
class CacheGlobalsGuard {
public:
    CacheGlobalsGuard()
        : m_peakRoot(peakCacheRoot.path()), m_synchroRoot(synchroCacheRoot.path()), m_bPeakOn(peakCacheOn.load()),
          m_bSynchroOn(synchroCacheOn.load())
    {
    }
    CacheGlobalsGuard(const CacheGlobalsGuard&) = delete;
    CacheGlobalsGuard& operator=(const CacheGlobalsGuard&) = delete;
    ~CacheGlobalsGuard()
    {
        peakCacheRoot = m_peakRoot;
        synchroCacheRoot = m_synchroRoot;
        peakCacheOn = m_bPeakOn;
        synchroCacheOn = m_bSynchroOn;
    }

private:
    QString m_peakRoot;
    QString m_synchroRoot;
    bool m_bPeakOn;
    bool m_bSynchroOn;
};
