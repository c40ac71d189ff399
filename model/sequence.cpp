/*
 * Builds a sequence from copied settings, or from reset defaults when none are given.
 */
#include "model/sequence.h"

Sequence::Sequence(const SequenceSettings* pSettings)
{
    if (pSettings)
        settings = *pSettings;
    else
        settings.reset();
}
