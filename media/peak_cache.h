#pragma once

#include "media/media_file_cache.h"
#include "media/peak_segment.h"

#include <QList>
#include <QMutex>

#include <atomic>
#include <map>

class QIODevice;

// Waveform peaks of one media file: per audio stream, the segments of 1/25 s ticks known so far. Reads of
// the file add segments (see PeakBuildObserver); the ".peak" file under the peak cache root keeps them.
class PeakCache : public MediaFileCache {
    Q_OBJECT
public:
    // Registers itself in pFile's cache table (the file owns it from then on).
    explicit PeakCache(MediaFile* pFile);
    // Saves first when the file would differ from memory, caching is on and the medium exists.
    ~PeakCache() override;

    QString fileName() const override;
    QString filePath() const override;
    void clear() override;
    // A missing, foreign, truncated or corrupt file leaves the cache empty and returns false.
    bool load() override;
    bool save() override;

    // The segments of one stream, sorted by start; empty for a stream without peaks. A copy, so readers on
    // other threads never see a merge half done.
    PeakSegmentDeque segments(int iStreamIndex) const;
    // The parts of one stream's segments that lie in the ticks [iFrom, iTo), for a reader that needs only
    // those; *pStreamHasPeaks tells whether the stream holds any segment at all.
    PeakSegmentDeque segmentsIn(int iStreamIndex, qint32 iFrom, qint32 iTo, bool* pStreamHasPeaks = nullptr) const;
    QList<int> streamIndices() const;

    // True from the start of a peak build until its segment is merged.
    bool isBuilding() const { return m_bBuilding.load(); }
    void setBuilding(bool bBuilding) { m_bBuilding.store(bBuilding); }

    // Merges a new segment into its stream (its pairs win where they overlap known ones), then saves when
    // caching is on. Ends a build; emits updated.
    void addSegment(int iStreamIndex, PeakSegment segment);

private:
    QByteArray serialise() const;
    bool deserialise(QIODevice& device);

    mutable QMutex m_mutex; // guards m_streams
    std::map<int, PeakSegmentDeque> m_streams;
    std::atomic<bool> m_bBuilding{false};
};
