/*
 * Converts between stream timestamps and milliseconds through the reciprocal of the time base.
 */
#include "media/stream_time.h"

#include <QtGlobal>

namespace streamtime {

namespace {
double reciprocal(AVRational timeBase)
{
    // A zero numerator yields 0, which makes timestampToMs return 0. Example: 1/90000 gives 90000,
    // so timestamp 45000 is 500 ms.
    return timeBase.num == 0 ? 0.0 : double(timeBase.den) / double(timeBase.num);
}
} // namespace

int timestampToMs(int64_t iTimestamp, AVRational timeBase)
{
    const double dRate = reciprocal(timeBase);
    return dRate == 0.0 ? 0 : qRound(double(iTimestamp) * 1000.0 / dRate);
}

int64_t msToTimestamp(int iMs, AVRational timeBase, const int* pStartOffsetMs, int64_t iStartTime)
{
    const double dRate = reciprocal(timeBase);
    if (pStartOffsetMs)
        return int64_t(dRate * (double(iMs) + double(*pStartOffsetMs)) / 1000.0);
    const int64_t iTimestamp = int64_t(dRate * double(iMs) / 1000.0);
    return iStartTime == AV_NOPTS_VALUE ? iTimestamp : iTimestamp + iStartTime;
}

} // namespace streamtime
