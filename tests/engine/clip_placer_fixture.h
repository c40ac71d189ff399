#pragma once

#include "engine/synchro_sequence.h"
#include "media/media_cache_manager.h"
#include "model/settings/cache_settings.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class MediaFile;
class MediaLink;

namespace placertest {

// A temporary folder of media files whose recording times the test sets, the
// media-file manager holding them, and one result sequence (without a view)
// of clips on those files.
class PlacerFixture {
public:
    PlacerFixture();
    ~PlacerFixture();
    PlacerFixture(const PlacerFixture&) = delete;
    PlacerFixture& operator=(const PlacerFixture&) = delete;

    // Writes sRelativePath under the folder (a copy of sSource, or a small
    // file when empty), sets its modification time and adds it to the
    // manager. Sub-folders are made on the way.
    MediaFile* addFile(const QString& sRelativePath, const QDateTime& time, const QString& sSource = QString());

    // A new, empty result sequence at dFps (0: no video format).
    SynchroSequence* newSequence(double dFps = 25.0);
    SynchroTrack* addTrack(uint32_t uId);
    SynchroClip* addClip(SynchroTrack* pTrack, MediaFile* pFile, int32_t iStart, int32_t iDuration);

    MediaCacheManager& manager() { return m_manager; }
    SynchroSequence* sequence() const { return m_pSequence; }
    const QString& folder() const { return m_sFolder; }

private:
    void releaseSequence();

    QString m_sFolder;
    CacheSettings m_cacheSettings;
    MediaCacheManager m_manager;
    std::vector<std::unique_ptr<MediaLink>> m_links;
    SynchroSequence* m_pSequence = nullptr;
};

// Midnight UTC of 2 June 2023 plus the offset.
QDateTime baseTime(qint64 iOffsetMs = 0);

} // namespace placertest
