#pragma once

#include "matching/fingerprint_record.h"
#include "matching/media_link_cache.h"

#include <atomic>
#include <deque>

// The audio sub-fingerprints of one media link, formed so far, with the silent
// stretches found in them and the audio stream they come from; kept on disk in one
// ".dat" file per medium under <root>/dat/.
//
// Readers (the comparator) use records(): record.words[i] is the word of frame
// record.from + i (format in fingerprint_record.h). After a forming (which ends with
// sortAndMergeRecords()) the records are sorted by from and disjoint; load() keeps the
// file's order, which the former itself always writes sorted.
// The cache takes no lock: it is formed by one forming at a time and read while no
// forming runs on it.
class SynchroCache : public MediaLinkCache {
    Q_OBJECT

public:
    // Tag of the fingerprint cache in its link's cache table.
    static constexpr int kCacheTag = 1;
    static constexpr qint8 kFileVersion = 1;

    // Registers the new cache in the link's cache table, replacing what the tag held.
    explicit SynchroCache(MediaLink* pLink);
    ~SynchroCache() override;

    QString fileName() const override;
    QString filePath() const override;
    void clear() override;
    bool load() override;
    bool save() override;

    // Process-wide switch and root folder of all fingerprint caches.
    static bool savingEnabled();
    static QString rootFolder();

    // The timeline reads it from the GUI thread while a forming may set it.
    qint32 audioStreamIndex() const { return m_iAudioStreamIndex.load(); }
    void setAudioStreamIndex(qint32 iIndex) { m_iAudioStreamIndex.store(iIndex); }

    const std::deque<FingerprintRecord>& records() const { return m_records; }
    std::deque<FingerprintRecord>& records() { return m_records; }
    const std::deque<SilentRange>& silentRanges() const { return m_silentRanges; }

    qint32 formedFrames() const;
    qint32 formedDuration() const;
    qint32 remainingDuration() const;
    qint32 remainingFrames() const;

    void insertSilentRange(const SilentRange& range);
    void mergeSilentRanges();
    // Stable sort by (from, to), then joins overlapping and touching records; in an
    // overlap the earlier record's words win.
    void sortAndMergeRecords();

private:
    qint32 linkDurationMs() const;

    // Folds each range that overlaps or touches its predecessor into it, from index i on;
    // past index uSettledAfter the first disjoint pair ends the pass (the rest was disjoint).
    void mergeSilentRangesFrom(std::size_t i, std::size_t uSettledAfter);

    std::deque<SilentRange> m_silentRanges;
    std::deque<FingerprintRecord> m_records;
    std::atomic<qint32> m_iAudioStreamIndex{-1};
};
