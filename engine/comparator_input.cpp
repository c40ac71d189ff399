/*
 * Fills the comparator's record from the clip's fields; the frame rate falls back to 0 when the
 * clip has no track or no sequence.
 */
#include "engine/comparator_input.h"

#include "engine/synchro_sequence.h"

ComparatorClip comparatorInput(SynchroClip* pClip)
{
    ComparatorClip input;
    input.pClip = pClip;
    input.pCache = pClip->synchroCache();
    input.inOffsetMs = pClip->inOffset;
    input.durationMs = pClip->duration;
    input.startMs = pClip->start;
    input.frameRate = pClip->track && pClip->track->sequence ? pClip->track->sequence->settings.frameRate() : 0.0;
    return input;
}
