#pragma once

#include "matching/comparator_clip.h"
#include "matching/match_file_table.h"

#include <QString>

#include <cstdint>

class SynchroCache;
class SynchroClip;
class SynchroClipGroup;
class SynchroGroupSet;
class SynchroSequence;
struct MatchRecord;

// Small lookups shared by the stages of the audio synchronization loop.

// The clips of all tracks of the sequence.
uint32_t sequenceClipCount(const SynchroSequence* pSequence);
// The record of the two clips' fingerprint caches, its orientation set for
// (a, b); null when either clip has no cache or the lookup finds none.
MatchRecord* pairMatchRecord(MatchFileTable& table, const SynchroClip* pA, const SynchroClip* pB,
                             MatchLookup::eLookup eLookup);
// The name the logs show for a clip: its media file's display name.
QString clipDisplayName(const SynchroClip* pClip);
// The clip's media file name, without the display name's number; the clip's
// name when it has no media file.
QString clipMediaFileName(const SynchroClip* pClip);
// The clip's overlap share for a track id; 0 when it has none.
float overlapShare(const SynchroClip* pClip, uint32_t uTrackId);
// True when an overlap share keeps a clip from being compared with a track:
// (nearly) all of it overlaps there, or any of it does in sync mode 1.
bool overlapShareSkips(float fShare, int32_t iSyncMode);
// True when the cache's formed fingerprints cover the media range.
bool cacheCovers(const SynchroCache* pCache, MediaRangeMs range, double dFrameStepMs);
// The clip's synchronization group; a new one holding only the clip when it has none.
SynchroClipGroup* groupOfClip(SynchroGroupSet* pSet, SynchroClip* pClip);
