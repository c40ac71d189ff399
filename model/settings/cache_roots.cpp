/*
 * Keeps one process-wide snapshot of the cache roots behind a mutex. The GUI thread publishes a
 * copy built with fromSettings, and any thread reads a whole copy back with currentCacheRoots.
 */
#include "model/settings/cache_roots.h"

#include "model/settings/cache_settings.h"
#include "model/settings/synchro_params.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex& rootsMutex()
{
    // Function-local statics are initialised once, thread-safely, on first use.
    static QMutex mutex;
    return mutex;
}

CacheRoots& publishedRoots()
{
    static CacheRoots roots;
    return roots;
}
} // namespace

CacheRoots CacheRoots::fromSettings(const CacheSettings& caches, const SynchroParams& applied)
{
    CacheRoots roots;
    roots.save = caches.save;
    roots.folderPath = caches.folderPath;
    roots.useAppliedCaches = applied.useCaches != 0;
    roots.appliedFolder = applied.cacheFolder;
    return roots;
}

void publishCacheRoots(const CacheRoots& roots)
{
    QMutexLocker locker(&rootsMutex());
    publishedRoots() = roots;
}

CacheRoots currentCacheRoots()
{
    QMutexLocker locker(&rootsMutex());
    return publishedRoots();
}
