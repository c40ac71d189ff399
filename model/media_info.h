#pragma once

#include "model/channel_system.h"
#include "model/video_format.h"

#include <cstdint>

extern "C" {
#include <libavutil/timecode.h>
}

// A start timecode as av_timecode_init leaves it before any rate is known:
// frame 0, no flags, rate 0/1, 25 frames per second.
inline AVTimecode defaultTimecode()
{
    AVTimecode timecode;
    timecode.start = 0;
    timecode.flags = 0;
    timecode.rate = AVRational{0, 1};
    timecode.fps = 25;
    return timecode;
}

// The timecode's start in ms (truncated); 0 while its rate is unknown.
inline int64_t timecodeStartMs(const AVTimecode& timecode)
{
    if (timecode.rate.num == 0)
        return 0;
    return static_cast<int64_t>(timecode.start) * 1000 * timecode.rate.den / timecode.rate.num;
}

// What is known of one medium: read from the file (MediaFile) or stated by
// the XML (MediaLink). The first five fields are the format block that
// sequence settings carry too.
struct MediaInfo {
    const VideoFormat* videoFormat = nullptr; // pooled; null without video
    uint8_t hasAudio = 0;
    ChannelSystem channelSystem;
    uint8_t audioBits = 0; // bits per sample
    int32_t audioRate = 0; // Hz
    uint8_t valid = 0;     // set once read from the media
    int32_t duration = 0;  // ms
    AVTimecode startTimecode = defaultTimecode();
    int64_t extra = 0;
};
