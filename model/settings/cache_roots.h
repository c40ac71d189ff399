#pragma once

#include <QString>

struct CacheSettings;
struct SynchroParams;

// The cache roots as pool threads read them. The settings record is edited on the GUI thread, so
// threads never read it for the roots: they take a copy of the snapshot last published, which is
// replaced as a whole under a lock.
struct CacheRoots {
    bool save = false;             // caches.save: peak and fingerprint caches are kept on disk
    QString folderPath;            // caches.folderPath, ends in "/"
    bool useAppliedCaches = false; // the applied pair, normally a copy of the one above
    QString appliedFolder;         // root of the match caches ("ml/")

    static CacheRoots fromSettings(const CacheSettings& caches, const SynchroParams& applied);
};

void publishCacheRoots(const CacheRoots& roots);

// A copy of the roots last published (all empty and off before the first publication).
CacheRoots currentCacheRoots();
