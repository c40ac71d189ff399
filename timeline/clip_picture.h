#pragma once

#include "media/peak_segment.h"

#include <QColor>
#include <QImage>
#include <QSize>

#include <atomic>

// All that drawing a clip's peaks needs, taken on the GUI thread, so that
// the drawing thread reads nothing the model or the peak cache may change.
struct ClipPictureSnapshot {
    QSize size;
    qint64 durationMs = 0;
    qint64 inOffsetMs = 0;
    // The stream's peaks within [tick(inOffset), tick(inOffset + duration)).
    PeakSegmentDeque segments;
    QColor color{250, 250, 250};
};

// 1/25 s ticks: the tick of a time in ms, in 64 bits (ms x 25 overflows 32).
constexpr qint64 clipTickOfMs(qint64 iMs)
{
    return iMs * peaks::ticksPerSecond / 1000;
}

// The clip's peaks as a transparent picture of the snapshot's size: a centre
// line and one bar per column of ticks. A null image when bCancel was set
// before it was done.
QImage renderPicture(const ClipPictureSnapshot& snapshot, const std::atomic<bool>& bCancel);
