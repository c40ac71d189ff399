/*
 * Resets sequence settings to the base defaults; imported settings then also zero the stored
 * length.
 */
#include "model/sequence_settings.h"

void BasicSequenceSettings::reset()
{
    name = QStringLiteral("Sequence");
    duration = kDefaultDuration;
    maxEnd = kNoTimeLimit;
}

void SequenceSettings::reset()
{
    BasicSequenceSettings::reset();
    duration = 0;
}
