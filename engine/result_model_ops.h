#pragma once

#include "model/basic_track.h"

#include <cstdint>

class SynchroClip;
class SynchroSequence;
class SynchroTrack;

// Moves the clip onto the track at iStart (-1: its current start) with the
// move mode; a clip already there moves within the track (with -1 nothing
// moves: placed at its order position). Returns the move result.
InsertResult moveClipOnTrack(SynchroClip* pClip, SynchroTrack* pTrack, int32_t iStart, InsertMode eMode);

// The latest clip end over all tracks, at least the stored length; never below 0.
int32_t sequenceLength(const SynchroSequence* pSequence);

// On every track, moves the clips from the first one ending after iTime on
// right by iOffset ms (unchecked: the whole tail moves together).
void shiftContentFrom(SynchroSequence* pSequence, int32_t iTime, int32_t iOffset);

// Puts every synchronization group on whole frames of the sequence rate,
// moving each clip's partners with it.
void roundPositionsToFrames(SynchroSequence* pSequence);
