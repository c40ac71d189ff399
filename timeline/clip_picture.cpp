/*
 * Draws a clip's audio peaks into a transparent image from a snapshot, so that it can run away
 * from the GUI thread. Peaks come per tick, and ticks are grouped into columns. The largest
 * positive and negative peak of each group give one filled bar around a centre line. The cancel
 * flag is polled before each bar and after each segment, and a set flag returns a null image.
 */
#include "timeline/clip_picture.h"

#include <QPainter>

#include <algorithm>

QImage renderPicture(const ClipPictureSnapshot& snapshot, const std::atomic<bool>& bCancel)
{
    if (bCancel.load() || snapshot.size.isEmpty())
        return QImage();
    QImage picture(snapshot.size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    const int iWidth = snapshot.size.width();

    // Ticks per column; below one tick a column is wider than a pixel.
    double dTicksPerColumn = double(clipTickOfMs(snapshot.durationMs)) / double(iWidth + 2);
    double dColumn = 1.0;
    // For example, 40 ms is one tick, which at width 98 gives 0.01 ticks per column. Each tick's
    // bar is then 100 px wide, capped at 98.
    if (dTicksPerColumn < 1.0) {
        // A clip under one tick has no bars; its column must stay finite.
        dColumn = dTicksPerColumn > 0.0 ? std::min(1.0 / dTicksPerColumn, double(iWidth)) : double(iWidth);
        dTicksPerColumn = 1.0;
    }
    const int iHalf = snapshot.size.height() / 2;
    const int iAmplitude = iHalf - 4;
    const qint64 iFirstTick = clipTickOfMs(snapshot.inOffsetMs);
    const qint64 iEndTick = clipTickOfMs(snapshot.inOffsetMs + snapshot.durationMs);

    QPainter painter(&picture);
    painter.setPen(QPen(snapshot.color, 1, Qt::SolidLine));
    painter.drawLine(0, iHalf, iWidth, iHalf);
    const QBrush brush(snapshot.color, Qt::SolidPattern);

    for (const PeakSegment& segment : snapshot.segments) {
        if (segment.iStart >= iEndTick)
            break;
        if (segment.iEnd <= iFirstTick)
            continue;
        const qint64 iFrom = std::max<qint64>(segment.iStart, iFirstTick);
        // A segment may hold fewer pairs than its tick range, so reads stop at its last pair.
        const qint64 iTo = std::min<qint64>({segment.iEnd, iEndTick, segment.iStart + qint64(segment.pairs.size())});
        double dX = 1.0 + double(iFrom - iFirstTick) / dTicksPerColumn;
        double dBoundary = dTicksPerColumn;
        int iPositive = 0;
        int iNegative = 0;
        for (qint64 j = 0; iFrom + j < iTo; ++j) {
            const PeakPair& pair = segment.pairs[size_t(iFrom + j - segment.iStart)];
            iPositive = std::max<int>(iPositive, pair.uPositive);
            iNegative = std::max<int>(iNegative, pair.uNegative);
            // The maxima gather until j reaches the column boundary, and only then is a bar drawn
            // and the maxima reset.
            if (dBoundary > double(j + 1))
                continue;
            if (bCancel.load())
                return QImage();
            // Peaks run 0 to 255. For example, amplitude 20 with peaks 255/255 gives y 0 to 40,
            // shifted down by 5.
            const int iY0 = (255 - iPositive) * iAmplitude / 255;
            const int iY1 = (255 + iNegative) * iAmplitude / 255;
            painter.fillRect(QRect(int(dX), iY0 + 5, int(dColumn), iY1 - iY0), brush);
            dBoundary += dTicksPerColumn;
            dX += dColumn;
            iPositive = 0;
            iNegative = 0;
        }
        if (bCancel.load())
            return QImage();
    }
    painter.end();
    return picture;
}
