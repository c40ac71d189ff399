#pragma once

#include <QtGlobal>
#include <vector>

// Frame ranges, fingerprint records and silent stretches of the fingerprint time line.
//
// A frame is one 32-bit sub-fingerprint per hop of mono audio at the fingerprint rate
// (220 samples at 11025 Hz: about 19.95 ms). Frame ranges are half-open: [from, to).
//
// Word format: bit b (1 .. 31) is set when band b of the frame's spectrum exceeds
// band b - 1; bit 0 is set when the frame has any sound. The word 0 marks a frame of
// exact digital silence, or a frame the audio did not reach.

struct FrameRange {
    qint32 from = 0;
    qint32 to = 0;

    qint32 length() const { return to - from; }
    bool isEmpty() const { return to <= from; }
};

// Sub-fingerprints over one frame range: words[i] belongs to frame from + i, and
// words.size() == to - from.
struct FingerprintRecord {
    qint32 from = 0;
    qint32 to = 0;
    std::vector<quint32> words;
};

// A stretch of digital silence in milliseconds of the link's time: [startMs, endMs].
struct SilentRange {
    qint32 startMs = 0;
    qint32 endMs = 0;

    bool operator<(const SilentRange& other) const
    {
        return startMs < other.startMs || (startMs == other.startMs && endMs < other.endMs);
    }
    bool operator==(const SilentRange& other) const { return startMs == other.startMs && endMs == other.endMs; }
};
