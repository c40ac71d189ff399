#pragma once

#include "media/peak_segment.h"
#include "media/read_observer.h"

#include <vector>

class PeakCache;

// Builds the waveform peaks of every read of the audio reader whose file has a peak cache: one segment of
// 1/25 s ticks over the read's range, merged into the cache when the read ends. Attach one to the reader
// (PacketsBufferReader::setReadObserver); reads never overlap, so it keeps the state of one build.
class PeakBuildObserver : public ReadObserver {
public:
    bool readBegins(const ReadFormat& format) override;
    void samplesRead(const int16_t* pSamples, int iCount) override;
    void readEnded(ReadEnd::Kind eEnd) override;

private:
    PeakCache* m_pCache = nullptr;
    int m_iStreamIndex = -1;
    PeakSegment m_segment;
    double m_dSamplesPerTick = 0.0;
    int m_iNextTick = 0;
    // Samples of ticks not yet complete; m_pending[0] is sample number m_iPendingFirst of the read.
    std::vector<qint16> m_pending;
    qint64 m_iPendingFirst = 0;
};
