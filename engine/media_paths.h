#pragma once

#include <deque>

class SynchroClip;
class SynchroSequence;

// Whether the media file of every clip of the sequence exists on disk, tracks
// visited in order and each track's clips in time order. With pMissing, every clip whose file is missing
// is appended to it and the answer is whether pMissing is empty afterwards;
// without it, the walk stops at the first missing file. A clip without a
// media file counts as missing.
bool checkMediaPaths(const SynchroSequence& sequence, std::deque<SynchroClip*>* pMissing = nullptr);
