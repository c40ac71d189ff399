#pragma once

#include <QString>
#include <array>
#include <cstdint>

// The per-user cache location + "/".
QString defaultCacheFolderPath();

// The settings group "caches": where the peak, fingerprint and match caches are kept.
struct CacheSettings {
    bool save = true; // caches are written to disk and read back
    QString folderPath = defaultCacheFolderPath();
    bool autoClear = true; // cache files older than daysToKeep are deleted on close
    uint16_t daysToKeep = 30;
};

// An empty folder means the default one; a folder always ends in "/".
QString normalizedCacheFolder(const QString& sFolder);

// One kind of cache file: its sub-folder of the cache root and its name filter.
struct CacheSubFolder {
    const char* folder;  // "dat/"
    const char* pattern; // "*.dat"
};

// Every operation on the cache folder walks the sub-folders in this order.
constexpr std::array<CacheSubFolder, 3> cacheSubFolders = {{{"dat/", "*.dat"}, {"peak/", "*.peak"}, {"ml/", "*.ml"}}};
