#pragma once

#include "engine/clip_group.h"
#include "engine/synchro_clip.h"

// Clips whose sound matched and that therefore keep their distances.
class SynchroClipGroup : public ClipGroupT<SynchroClip> {
public:
    explicit SynchroClipGroup(uint8_t uKind = 0) : ClipGroupT<SynchroClip>(uKind) {}

    // True when some clip of the group covers part of [iFrom, iTo] with
    // audio: the covered part lies inside formed fingerprints and not wholly
    // inside one silent stretch.
    bool hasAudioIn(int32_t iFrom, int32_t iTo) const;
    // Start of the first clip and the latest clip end; 0 and 0 when empty.
    int32_t firstStart() const;
    int32_t latestEnd() const;
};
