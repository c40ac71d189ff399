#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

// Conversions between model milliseconds and stream timestamps. A stream's
// time zero is its start offset when one was measured (the first packet's
// decoding time), else the container's start time.
namespace streamtime {

// Milliseconds of a timestamp, rounded half away from zero.
int timestampToMs(int64_t iTimestamp, AVRational timeBase);

// The timestamp of iMs: trunc(r * (iMs + offset) / 1000) with a start offset,
// else trunc(r * iMs / 1000) + iStartTime (unless that is AV_NOPTS_VALUE);
// r is the reciprocal of the time base.
int64_t msToTimestamp(int iMs, AVRational timeBase, const int* pStartOffsetMs, int64_t iStartTime);

} // namespace streamtime
