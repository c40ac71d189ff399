#pragma once

#include <QtGlobal>

class QObject;
class SynchroCache;

// A media time range in ms: [start, end].
struct MediaRangeMs {
    qint32 start = 0;
    qint32 end = 0;
};

// One clip as the comparator sees it. The engine fills it from its result-model clip.
struct ComparatorClip {
    // The engine's clip: opaque here. It receives stateUpdated(bool) while it is compared
    // (from the pool thread) and comes back through Matcher::lastPair(). May be null.
    QObject* pClip = nullptr;
    // The fingerprints of the clip's media link; its identity keys the match tables.
    const SynchroCache* pCache = nullptr;
    qint32 inOffsetMs = 0; // used part of the media: [inOffsetMs, inOffsetMs + durationMs]
    qint32 durationMs = 0;
    qint32 startMs = 0;   // position on the time line
    double frameRate = 0; // frame rate of the sequence of the clip's track, 0 when none (log only)

    MediaRangeMs usedRange() const { return {inOffsetMs, inOffsetMs + durationMs}; }
};
