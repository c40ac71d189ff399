/*
 * Converts decoded audio frames into one output format, set by setOutputFormat, using a
 * libswresample context. init sets the context up for a decoder's format. convert sets it up again
 * whenever a frame's layout, format or rate differs from the input it was last set up for. The
 * output rate is the asked rate divided by the speed ratio, and it is read only when the converter
 * is set up, so setOutputFormat and setSpeedRatio take effect from the next setup.
 */
#include "media/resampler.h"

#include "model/logging.h"

#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
}

Resampler::Resampler() = default;

Resampler::~Resampler()
{
    av_channel_layout_uninit(&m_inLayout);
}

void Resampler::setOutputFormat(int iRate, uint64_t uChannelLayout, int iSampleFormat)
{
    m_rate = iRate;
    m_layout = uChannelLayout;
    // A planar format is turned into its packed form, so the samples of all channels are
    // interleaved into the caller's single buffer.
    m_format = av_get_packed_sample_fmt(AVSampleFormat(iSampleFormat));
    AVChannelLayout layout{};
    // A mask that gives no valid layout leaves 0 channels, and configure then refuses to set up.
    m_channels = av_channel_layout_from_mask(&layout, uChannelLayout) == 0 ? layout.nb_channels : 0;
    av_channel_layout_uninit(&layout);
}

int Resampler::effectiveRate() const
{
    // A ratio of zero, a negative ratio, NaN or infinity leaves the rate as asked. Example: 11025
    // / 1.001 is about 11013.99, which rounds to 11014.
    if (m_speedRatio <= 0.0 || !std::isfinite(m_speedRatio))
        return m_rate;
    return int(std::lround(double(m_rate) / m_speedRatio));
}

int Resampler::bytesPerSample() const
{
    return m_format == AV_SAMPLE_FMT_NONE ? 0 : av_get_bytes_per_sample(m_format) * m_channels;
}

bool Resampler::init(const AVCodecContext* pDecoder)
{
    if (!pDecoder)
        return false;
    return configure(pDecoder->ch_layout, pDecoder->sample_fmt, pDecoder->sample_rate);
}

bool Resampler::configure(const AVChannelLayout& inLayout, int iInFormat, int iInRate)
{
    if (m_channels < 1 || m_format == AV_SAMPLE_FMT_NONE || effectiveRate() < 1 || iInRate < 1 ||
        iInFormat == AV_SAMPLE_FMT_NONE || inLayout.nb_channels < 1)
        return false;
    AVChannelLayout input{};
    // An input of unspecified order gets the default layout for its channel count.
    if (inLayout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&input, inLayout.nb_channels);
    else if (av_channel_layout_copy(&input, &inLayout) < 0)
        return false;
    AVChannelLayout output{};
    av_channel_layout_from_mask(&output, m_layout);
    // The held context is handed to swr_alloc_set_opts2 to reuse or replace, and the result is
    // given back to the holder whether or not the call succeeds.
    SwrContext* pSwr = m_swr.release();
    int iResult = swr_alloc_set_opts2(&pSwr, &output, m_format, effectiveRate(), &input, AVSampleFormat(iInFormat),
                                      iInRate, 0, nullptr);
    m_swr.reset(pSwr);
    if (iResult >= 0)
        iResult = swr_init(pSwr);
    av_channel_layout_uninit(&output);
    av_channel_layout_uninit(&m_inLayout);
    if (iResult < 0) {
        qCDebug(lcSynch) << "Resampler not set up:" << av::errorText(iResult);
        av_channel_layout_uninit(&input);
        // Marking the input format as none makes the next convert try to set up again.
        m_inFormat = AV_SAMPLE_FMT_NONE;
        return false;
    }
    // The old layout was uninitialised above, and m_inLayout now owns whatever input allocated.
    m_inLayout = input; // takes the copy over
    m_inFormat = iInFormat;
    m_inRate = iInRate;
    return true;
}

int Resampler::maxOutputSamples(int iInputSamples) const
{
    return m_swr ? swr_get_out_samples(m_swr.get(), iInputSamples) : 0;
}

int Resampler::convert(const AVFrame* pFrame, uint8_t* pOutput, int iMaxSamples)
{
    if (!m_swr)
        return AVERROR(EINVAL);
    if (!pFrame)
        return swr_convert(m_swr.get(), &pOutput, iMaxSamples, nullptr, 0);
    // A frame of unspecified order is compared by channel count alone.
    const bool bSameLayout = pFrame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
                                 ? pFrame->ch_layout.nb_channels == m_inLayout.nb_channels
                                 : av_channel_layout_compare(&pFrame->ch_layout, &m_inLayout) == 0;
    if (!bSameLayout || pFrame->format != m_inFormat || pFrame->sample_rate != m_inRate) {
        if (!configure(pFrame->ch_layout, pFrame->format, pFrame->sample_rate))
            return AVERROR(EINVAL);
    }
    return swr_convert(m_swr.get(), &pOutput, iMaxSamples, const_cast<const uint8_t**>(pFrame->extended_data),
                       pFrame->nb_samples);
}
