#pragma once

#include <QString>

#include <cstdint>

class Clip;
class Sequence;

// Frame arithmetic of the FCPXML writer. Every millisecond value becomes a whole frame
// count by rounding half upward, as positions do, so a time read back lands on its frame.
int32_t framesFromMs(int64_t iMs, double dRate);
// The FCPXML time of the frame nearest to iMs at a rate ("1001/30000s", "3s").
QString timeAtRate(int64_t iMs, double dRate);
// The whole frames that a length of iMs holds at a rate (never below 0). Lengths are kept
// truncated to the millisecond, so the length they stand for lies below iMs + 1: a frame
// counts when it ends before that, and a length read from whole frames keeps all of them.
// Counted on the rate's exact fraction (frameRateToRational), the one the times are
// written in; 0 for a rate without one.
int32_t wholeFramesInMs(int64_t iMs, double dRate);
// The FCPXML time of those whole frames: a length never claims more than it holds.
QString durationAtRate(int64_t iMs, double dRate);

// The rate the writer times a sequence in: its video rate, kFallbackFrameRate when it has none.
double writingRate(const Sequence& sequence);
// The larger of the stored length and the end of every track's last clip; at least 0.
int32_t sequenceDuration(const Sequence& sequence);
// The clip's own media rate: its link's video rate, else its media file's, else the rate
// of its track's sequence (for a clip on no track the link's rate); 0 when none is known.
double clipMediaFrameRate(const Clip& clip);
// The clip's whole frames at the rate of its track's sequence (of its media without a track).
int32_t clipDurationFrames(const Clip& clip);
