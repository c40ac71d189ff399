#pragma once

#include "engine/interval.h"

#include <cstdint>
#include <deque>
#include <vector>

class SynchroClip;
class SynchroSequence;
class SynchroTrack;

// Small operations on the result model shared by the finishing stages.

// {start, start + duration}.
Interval clipRange(const SynchroClip* pClip);
// r := the smallest interval covering r and s.
void unionRange(Interval& r, const Interval& s);

// The first start-order position whose clip is not before pClip (by start,
// duration, then identity): the clip's own position when it is on the track;
// -1 when that position is past the last clip.
int32_t clipIndexInTrack(const SynchroTrack* pTrack, const SynchroClip* pClip);
// clipIndexInTrack on the clip's own track; -1 on no track.
int32_t indexInTrack(const SynchroClip* pClip);
// The track holding the clip; null when none.
SynchroTrack* clipTrack(const SynchroClip* pClip);
// Appends every clip, tracks in global order, clips in track order.
void collectAllClips(const SynchroSequence* pSequence, std::deque<SynchroClip*>& out);
// The track ids of the sequence, ascending (an emptied id leaves a hole).
std::vector<uint32_t> trackIds(const SynchroSequence* pSequence);

// Removes every stretch in which no track has content by moving the later
// content left: the result starts at 0 and has no holes.
void removeGaps(SynchroSequence* pSequence);
