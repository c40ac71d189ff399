/*
 * Reads clips, their media files and their fingerprint caches for the audio synchronization loop.
 * Nothing is changed except when a clip without a synchronization group gets a new one. Clips
 * without media fall back to their own names, and clips without caches yield no match record.
 */
#include "engine/sync_loop_ops.h"

#include "engine/synchro_sequence.h"
#include "matching/synchro_cache.h"
#include "model/media_file.h"
#include "model/media_link.h"

#include <cmath>

uint32_t sequenceClipCount(const SynchroSequence* pSequence)
{
    uint32_t uCount = 0;
    for (const SynchroTrack* pTrack : pSequence->allTracks)
        uCount += static_cast<uint32_t>(pTrack->clipCount());
    return uCount;
}

MatchRecord* pairMatchRecord(MatchFileTable& table, const SynchroClip* pA, const SynchroClip* pB,
                             MatchLookup::eLookup eLookup)
{
    const SynchroCache* pCacheA = pA->synchroCache();
    const SynchroCache* pCacheB = pB->synchroCache();
    // The table is looked up by the pair of caches, so both are needed.
    if (!pCacheA || !pCacheB)
        return nullptr;
    return table.record(pCacheA, pCacheB, eLookup);
}

QString clipDisplayName(const SynchroClip* pClip)
{
    const MediaFile* pFile = pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
    // Falls back to the clip's own name, which the clip constructor sets from the media file's
    // complete base name.
    return pFile ? pFile->displayName() : pClip->name;
}

QString clipMediaFileName(const SynchroClip* pClip)
{
    const MediaFile* pFile = pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
    return pFile ? pFile->fileInfo().fileName() : pClip->name;
}

float overlapShare(const SynchroClip* pClip, uint32_t uTrackId)
{
    return pClip->overlapShares.value(uTrackId, 0.0f);
}

bool overlapShareSkips(float fShare, int32_t iSyncMode)
{
    // Example: a share of 0.995 skips in any mode, 0.3 skips only in mode 1, and 0 never skips.
    return fShare > 0.99f || (fShare > 0 && iSyncMode == 1);
}

bool cacheCovers(const SynchroCache* pCache, MediaRangeMs range, double dFrameStepMs)
{
    // Milliseconds become frame indices by flooring. With a 40 ms step, the range 100 to 250 ms
    // covers frames 2 to 6.
    const auto iFrom = static_cast<qint32>(std::floor(range.start / dFrameStepMs));
    const auto iTo = static_cast<qint32>(std::floor(range.end / dFrameStepMs));
    for (const FingerprintRecord& record : pCache->records()) {
        // A single record must hold the whole span. Coverage pieced together from several records
        // gives false.
        if (record.from <= iFrom && iTo <= record.to)
            return true;
    }
    return false;
}

SynchroClipGroup* groupOfClip(SynchroGroupSet* pSet, SynchroClip* pClip)
{
    // createGroupWith returns a position, hence the groupAt lookup.
    if (SynchroClipGroup* pGroup = pSet->groupOf(pClip))
        return pGroup;
    return pSet->groupAt(pSet->createGroupWith(pClip));
}
