/*
 * Fills a MediaInfo from the demuxer's first video and audio streams: duration, start timecode,
 * audio layout, rate and bits, and a pooled video format. The audio stream is the main one when
 * there is one; with no stream the info is left untouched and not marked valid.
 */
#include "media/media_info_reading.h"

#include "media/av_custom_io_context.h"
#include "model/channel_system.h"
#include "model/logging.h"
#include "model/media_info.h"
#include "model/rates.h"

#include <QMutex>
#include <deque>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/timecode.h>
}

namespace mediainfo {

namespace {
double toDouble(AVRational rate)
{
    // A zero numerator or denominator gives 0.0, read as no rate.
    return rate.num == 0 || rate.den == 0 ? 0.0 : av_q2d(rate);
}

int durationWithFallbacks(const avCustomIOContext& io, const AVStream* pMain)
{
    const auto [pVideo, pAudio] = io.mainStreams();
    int iDuration = io.durationMs(pMain->index);
    // Falls back to the video stream when the main is audio, then to the container duration in
    // microseconds; e.g. 2 500 000 us gives 2500 ms, while under 1000 us is ignored.
    if (iDuration <= 0 && pMain == pAudio && pVideo)
        iDuration = io.durationMs(pVideo->index);
    if (iDuration <= 0) {
        const int64_t iContainer = io.formatContext()->duration;
        if (iContainer != AV_NOPTS_VALUE && iContainer / 1000 >= 1)
            iDuration = int(iContainer / 1000);
    }
    return iDuration;
}

void readStartTimecode(const avCustomIOContext& io, const AVStream* pMain, MediaInfo& info)
{
    const auto [pVideo, pAudio] = io.mainStreams();
    int iStartMs = 0;
    // A measured start offset wins over start_time, which is turned into ms through the stream's
    // time base.
    if (const int* pOffset = io.startOffsetMs(pMain->index))
        iStartMs = *pOffset;
    else if (pMain->start_time != AV_NOPTS_VALUE)
        iStartMs = qRound(double(pMain->start_time) * 1000.0 * av_q2d(pMain->time_base));
    // The video's average rate (the audio's when there is no video), else 25 fps; e.g. a 10 000 ms
    // start at 25 fps becomes frame 250.
    AVRational rate = (pVideo ? pVideo : pAudio)->avg_frame_rate;
    if (rate.num == 0 || rate.den == 0)
        rate = AVRational{25, 1};
    const int iStartFrame = qRound(double(iStartMs) * av_q2d(rate) / 1000.0);
    const int iFlags = isDropFrameRate(av_q2d(rate)) ? AV_TIMECODE_FLAG_DROPFRAME : 0;
    AVTimecode timecode;
    const int iResult = av_timecode_init(&timecode, rate, iFlags, iStartFrame, nullptr);
    // On failure the info keeps its previous start timecode.
    if (iResult < 0) {
        qCDebug(lcSynch) << "Start timecode not set:" << av::errorText(iResult);
        return;
    }
    info.startTimecode = timecode;
}

void readAudio(const AVStream* pAudio, MediaInfo& info)
{
    const AVCodecParameters* pParameters = pAudio->codecpar;
    const int iChannels = pParameters->ch_layout.nb_channels;
    // Only a native-order layout has a mask; 0 makes channelLayoutId go by channel count.
    const uint64_t uMask = pParameters->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? pParameters->ch_layout.u.mask : 0;
    info.hasAudio = 1;
    info.channelSystem.init(channelLayoutId(uMask, iChannels), ChannelRouting::Renumber, uint8_t(qBound(0, iChannels, 255)));
    // Zero keeps the existing audioBits.
    if (pParameters->bits_per_coded_sample != 0)
        info.audioBits = uint8_t(pParameters->bits_per_coded_sample);
    info.audioRate = pParameters->sample_rate;
}

void readVideo(const AVStream* pVideo, MediaInfo& info)
{
    const AVCodecParameters* pParameters = pVideo->codecpar;
    VideoFormat format;
    format.width = uint16_t(pParameters->width);
    format.height = uint16_t(pParameters->height);
    format.fieldDominance = fieldDominance(pParameters->field_order);
    format.frameRate = videoFrameRate(pVideo->r_frame_rate, pVideo->avg_frame_rate, format.fieldDominance);
    info.videoFormat = pooledVideoFormat(format);
}
} // namespace

void readFromStreams(const avCustomIOContext& io, MediaInfo& info)
{
    const auto [pVideo, pAudio] = io.mainStreams();
    const AVStream* pMain = pAudio ? pAudio : pVideo;
    if (!pMain)
        return;
    info.duration = durationWithFallbacks(io, pMain);
    readStartTimecode(io, pMain, info);
    if (pAudio)
        readAudio(pAudio, info);
    if (pVideo)
        readVideo(pVideo, info);
    info.valid = 1;
}

int32_t channelLayoutId(uint64_t uMask, int iChannels)
{
    // Only the four listed masks are kept as ids; any other mask gives 0.
    switch (uMask) {
    case 0:
        return channelLayoutIdForCount(iChannels);
    case AV_CH_LAYOUT_STEREO:
    case AV_CH_LAYOUT_MONO:
    case AV_CH_LAYOUT_5POINT1:
    case AV_CH_LAYOUT_7POINT1:
        return int32_t(uMask);
    default:
        return 0;
    }
}

int32_t fieldDominance(AVFieldOrder eOrder)
{
    switch (eOrder) {
    // Grouped by the field FFmpeg says is displayed first.
    case AV_FIELD_TT:
    case AV_FIELD_BT:
        return FieldDominance::UpperFirst;
    case AV_FIELD_BB:
    case AV_FIELD_TB:
        return FieldDominance::LowerFirst;
    default:
        return FieldDominance::None;
    }
}

double videoFrameRate(AVRational realRate, AVRational averageRate, int32_t iFieldDominance)
{
    const double dReal = toDouble(realRate);
    const double dAverage = toDouble(averageRate);
    const bool bInterlaced =
        iFieldDominance == FieldDominance::UpperFirst || iFieldDominance == FieldDominance::LowerFirst;
    // The real rate wins unless it is 0, or the video is interlaced and only the average is a
    // timecode base rate.
    if (dReal == 0.0 || (bInterlaced && dAverage != 0.0 && !isTimecodeBaseRate(dReal) && isTimecodeBaseRate(dAverage)))
        return dAverage;
    return dReal;
}

const VideoFormat* pooledVideoFormat(const VideoFormat& format)
{
    // Searched linearly under a mutex since every thread shares the pool; records are never
    // removed, so returned pointers stay valid.
    static QMutex mutex;
    static std::deque<VideoFormat> pool; // a deque never moves its records
    QMutexLocker locker(&mutex);
    for (const VideoFormat& pooled : pool) {
        if (pooled == format)
            return &pooled;
    }
    pool.push_back(format);
    return &pool.back();
}

} // namespace mediainfo
