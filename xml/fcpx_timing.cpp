/*
 * Converts millisecond times and lengths into frame counts and FCPXML rational time strings, and
 * picks the rates that sequences and clips are timed in. Positions round to the nearest frame
 * through framesFromMs, lengths keep only whole frames through wholeFramesInMs, and
 * rationalTimeString formats both.
 */
#include "xml/fcpx_timing.h"

#include "model/clip.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/rates.h"
#include "model/sequence.h"
#include "model/time_math.h"
#include "model/track.h"

#include <algorithm>
#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/mathematics.h>
}

int32_t framesFromMs(int64_t iMs, double dRate)
{
    // Example: 1001 ms at 29.97 gives 29.99997 + 0.5, which floors to 30.
    return clampToInt32(std::floor(double(iMs) / 1000.0 * dRate + 0.5));
}

QString timeAtRate(int64_t iMs, double dRate)
{
    return rationalTimeString(framesFromMs(iMs, dRate), dRate);
}

int32_t wholeFramesInMs(int64_t iMs, double dRate)
{
    const AVRational rate = frameRateToRational(dRate);
    if (iMs < 0 || rate.num <= 0 || rate.den <= 0)
        return 0;
    // Frame n (from 1) ends at n x 1000 x den / num ms and counts when that is below
    // iMs + 1: the count is ceil((iMs + 1) x num / (1000 x den)) - 1, in integers, as a
    // double product lands a hair above a frame that ends exactly there.
    const int64_t iEnd = std::min(iMs, std::numeric_limits<int64_t>::max() - 1) + 1;
    // For the fraction 30000/1001 and 1000 ms, ceil(1001 x 30000 / 1001000) is 30, which gives 29.
    // framesFromMs rounds the same time to 30, but frame 30 ends at 1001 ms, which is not below
    // 1001.
    const int64_t iCeiling = av_rescale_rnd(iEnd, rate.num, int64_t(rate.den) * 1000, AV_ROUND_UP);
    // av_rescale_rnd answers INT64_MIN where the count passes 64 bits.
    return iCeiling == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int32_t>::max()
                                                           : clampToInt32(iCeiling - 1);
}

QString durationAtRate(int64_t iMs, double dRate)
{
    return rationalTimeString(wholeFramesInMs(iMs, dRate), dRate);
}

double writingRate(const Sequence& sequence)
{
    return rateOrFallback(sequence.settings.frameRate());
}

int32_t sequenceDuration(const Sequence& sequence)
{
    int32_t iEnd = sequence.settings.duration;
    for (const Track* pTrack : sequence.allTracks) {
        if (pTrack->clipCount() > 0)
            iEnd = std::max(iEnd, pTrack->orderedClip(pTrack->clipCount() - 1)->end());
    }
    // A negative stored length with no clip ending past 0 yields 0.
    return std::max(iEnd, 0);
}

double clipMediaFrameRate(const Clip& clip)
{
    const MediaLink* pLink = clip.mediaLink;
    // A rate of 0 or less counts as unknown, so the next source is tried.
    if (pLink && pLink->info.videoFormat && pLink->info.videoFormat->frameRate > 0.0)
        return pLink->info.videoFormat->frameRate;
    const MediaFile* pFile = pLink ? pLink->file() : nullptr;
    if (pFile && pFile->info()->videoFormat && pFile->info()->videoFormat->frameRate > 0.0)
        return pFile->info()->videoFormat->frameRate;
    if (clip.track && clip.track->sequence)
        return clip.track->sequence->settings.frameRate();
    return pLink ? pLink->frameRate() : 0.0;
}

int32_t clipDurationFrames(const Clip& clip)
{
    double dRate = 0.0;
    if (clip.track && clip.track->sequence)
        dRate = writingRate(*clip.track->sequence);
    else if (clip.mediaLink)
        dRate = clip.mediaLink->frameRate();
    return wholeFramesInMs(clip.duration, dRate);
}
