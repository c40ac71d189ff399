#pragma once

#include <QString>

class Sequence;

// Whether a sequence read back from its own export holds the clips of the sequence it was
// written from: one clip of the same media file and track kind, at the same start, with the
// same in-point and length, for every clip, and no other clip. The writers give times in
// frames, so each time may move by up to one frame of the coarser of the sequence's rate and
// the clip's media rate. A description of the first clip without a counterpart (or of the
// first clip too many), empty when the clips agree.
QString firstLostClip(const Sequence& source, const Sequence& reread);
