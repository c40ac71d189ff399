#pragma once

#include "model/video_format.h"

#include <cstdint>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/rational.h>
}

struct MediaInfo;
class avCustomIOContext;

// How the media information of a file is derived from its streams.
namespace mediainfo {

// Fills info from the main streams of an open demuxer; nothing when it has
// neither audio nor video.
void readFromStreams(const avCustomIOContext& io, MediaInfo& info);

// The channel-layout id of a stream: 3, 4, 1551, 1599 for the layouts the
// tables know, 0 for other layouts, and the default id for the channel count
// when the stream states no layout (uMask 0).
int32_t channelLayoutId(uint64_t uMask, int iChannels);

// FieldDominance of a stream's field order.
int32_t fieldDominance(AVFieldOrder eOrder);

// The frame rate of a video stream: its real base rate, or the average rate
// when the base rate is missing, or when interlaced material states a base
// rate that is not a timecode base rate while the average rate is one.
double videoFrameRate(AVRational realRate, AVRational averageRate, int32_t iFieldDominance);

// The process-wide record equal to format among those read from media.
const VideoFormat* pooledVideoFormat(const VideoFormat& format);

} // namespace mediainfo
