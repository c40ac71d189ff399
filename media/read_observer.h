#pragma once

#include "media/read_end.h"

#include <cstdint>

class MediaFile;

// What a read delivers: mono signed 16-bit samples at iSampleRate (the output
// rate divided by the clip's speed ratio), covering [iStartMs, iEndMs) of the
// stream's time scaled by that ratio.
struct ReadFormat {
    MediaFile* pFile = nullptr;
    int iStreamIndex = -1;
    int iStartMs = 0;
    int iEndMs = 0;
    int iSampleRate = 0;
};

// Watches the decoded samples of the reads of the audio reader (the waveform
// peak build). In order: one readBegins, from the thread that starts the read;
// then samplesRead as samples arrive and one readEnded, both from the read's
// decode task. A read whose output is not mono signed 16-bit is not shown.
class ReadObserver {
public:
    virtual ~ReadObserver() = default;

    // False: the observer ignores this read (no further calls for it).
    virtual bool readBegins(const ReadFormat& format) = 0;
    // Consecutive samples, in order; the memory is valid only during the call.
    virtual void samplesRead(const int16_t* pSamples, int iCount) = 0;
    virtual void readEnded(ReadEnd::Kind eEnd) = 0;
};
