#pragma once

// How a read of the audio reader ended. Failures are negative: the samples of
// such a read stop where the failure came, and what follows them was never audio.
namespace ReadEnd {
enum Kind : int {
    Completed = 0,     // the end of the asked range was reached
    EndOfFile = 1,     // the stream ended before the end of the range
    Stopped = 2,       // the read was stopped before its end
    SeekFailed = -1,   // no packet could be found at the start of the range
    ReadError = -2,    // the demuxer failed while reading
    TimedOut = -3,     // a consumer waited too long for the reader
    DecodeFailed = -4, // no packet of the range could be decoded
};
inline bool isFailure(Kind eEnd)
{
    return eEnd < 0;
}
} // namespace ReadEnd
