#pragma once

#include "matching/comparator_clip.h"

class SynchroClip;

// The comparator's view of a result clip: the clip itself, its link's
// fingerprint cache, its used media part, its position and its track's rate.
ComparatorClip comparatorInput(SynchroClip* pClip);
