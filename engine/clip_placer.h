#pragma once

#include "engine/free_gap.h"
#include "engine/media_file_relations.h"
#include "engine/synchro_clip.h"
#include "model/basic_track.h"

#include <cstdint>
#include <functional>

class MediaCacheManager;
class SynchroSequence;
class SynchroTrack;
struct PlacingSettings;

// Which neighbours on a track groupConsecutiveFiles joins: the next clip's
// file must follow the previous clip's file directly, or anywhere later in
// the same series.
enum class SeriesJoin {
    DirectlyBefore,
    AnywhereInSeries,
};

// Lays every clip of a result sequence on the common time line by the
// recording date and time of its media file, before any sound is compared:
// files recorded one after another (counters in the names, file chains) keep
// their order, long pauses are cut to 12 hours, clips that overlap on a track
// go to overflow tracks, and each track gets its first placed groups.
class ClipPlacer {
public:
    // Gaps between recordings are cut to at most this (12 hours).
    static constexpr int32_t kMaxGapMs = 43200000;

    ClipPlacer(const PlacingSettings* pSettings, MediaCacheManager* pManager);
    ClipPlacer(const ClipPlacer&) = delete;
    ClipPlacer& operator=(const ClipPlacer&) = delete;
    ~ClipPlacer();

    // The whole placing pass. Runs on the job thread; nothing else touches
    // the sequence meanwhile.
    void placeClips(SynchroSequence* pSequence);
    void clearFileRelations();

    MediaFileRelations& fileRelations() { return m_relations; }

    // The steps of the pass; track ranges are half-open global indices.
    void placeByCreationTime();
    void initTrackGroups(int32_t iFirst, int32_t iEnd);
    void groupConsecutiveFiles(int32_t iFirst, int32_t iEnd, SeriesJoin eJoin);
    void groupByTimeGap(int32_t iFirst, int32_t iEnd);
    void correctCreationDates();
    void markClipFlags();
    void arrangeByFileOrder();
    void resolveTrackOverlaps();

private:
    using JoinTest = std::function<bool(const SynchroClip* pPrevious, const SynchroClip* pClip)>;
    // Rebuilds the placed groups of the tracks in range: a clip joins its
    // predecessor's group when it starts less than `span` after it and the
    // test agrees.
    void groupTrackClips(int32_t iFirst, int32_t iEnd, const JoinTest& joins);
    // Relation of clip a to clip b by the `order` setting.
    FileRelation relationOf(const SynchroClip* pA, const SynchroClip* pB);
    bool arrangeClip(SynchroTrack* pTrack, int32_t k);
    void removeCommonLead();
    void dumpResults() const;

    const PlacingSettings* m_pSettings;
    SynchroSequence* m_pSequence = nullptr;
    MediaFileRelations m_relations;
};

// Which clip of a track shiftClipsAfter moves first (it and all after it move).
enum class ShiftFrom {
    FirstEndingAfter,
    FirstStartingAfter,
};

// On every track, moves the clips from the first one after iTime on by iOffset ms.
void shiftClipsAfter(SynchroSequence* pSequence, int32_t iTime, int32_t iOffset, ShiftFrom eFrom, InsertMode eMode);

// Whether the clip's state word has any bit of the mask.
inline bool isFlagSet(const SynchroClip* pClip, uint16_t uMask)
{
    return pClip->hasState(uMask);
}
