#pragma once

#include "media/peak_build_observer.h"

#include <QHash>
#include <QString>

#include <deque>
#include <initializer_list>

class MediaFile;
struct CacheSettings;

// Owns every media file the imported sequences use, one object per file on disk, each with its peak cache,
// and carries the cache settings into the cache roots and on-flags. GUI thread only.
class MediaCacheManager {
public:
    explicit MediaCacheManager(CacheSettings& settings);
    MediaCacheManager(const MediaCacheManager&) = delete;
    MediaCacheManager& operator=(const MediaCacheManager&) = delete;
    // Deletes every file (each peak cache saves itself first when it has to).
    ~MediaCacheManager();

    // Takes the cache settings over again (after the settings dialog changed them).
    void applySettings();

    // The file for sPath: the one already held for the same absolute path, else a new one with its peak
    // cache (loaded when peak caching is on). A relative path always makes a new file. Never null.
    MediaFile* addFile(const QString& sPath);
    // Deletes every file; the next file made takes number 0.
    void clear();
    // Stable sort by MediaFile::compare with the given keys (MediaSortKey).
    void sortFiles(int iKeyCount, const int* pKeys);
    void sortFiles(std::initializer_list<int> keys) { sortFiles(static_cast<int>(keys.size()), keys.begin()); }

    int count() const { return static_cast<int>(m_files.size()); }
    MediaFile* at(int iIndex) const { return m_files[static_cast<size_t>(iIndex)]; }
    const std::deque<MediaFile*>& files() const { return m_files; }

    // Builds the peaks of the audio reader's reads into the files' peak caches; attach it to the reader.
    ReadObserver* peakBuildObserver() { return &m_peakBuilder; }

private:
    CacheSettings& m_settings;
    std::deque<MediaFile*> m_files;
    // Absolute paths to their files: still right after sortFiles has reordered the list.
    QHash<QString, MediaFile*> m_pathIndex;
    // The list is in path order until a sort by other keys; new files then go to its end.
    bool m_bPathOrder = true;
    PeakBuildObserver m_peakBuilder;
};
