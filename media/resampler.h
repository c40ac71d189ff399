#pragma once

#include "media/av_holders.h"

#include <cstdint>

// Converts decoded frames to the output format a consumer asks for (the
// fingerprint former: mono, signed 16-bit, 11025 Hz). The clip's speed ratio
// is applied by lowering or raising the output rate. Samples are written
// interleaved straight into the caller's memory.
class Resampler {
public:
    Resampler();
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    void setOutputFormat(int iRate, uint64_t uChannelLayout, int iSampleFormat);
    void setSpeedRatio(double dRatio) { m_speedRatio = dRatio; }
    double speedRatio() const { return m_speedRatio; }

    // The output rate divided by the speed ratio, rounded half away from zero.
    int effectiveRate() const;
    int outputRate() const { return m_rate; }
    uint64_t outputLayout() const { return m_layout; }
    // Always the interleaved form of the format that was asked for.
    AVSampleFormat outputFormat() const { return m_format; }
    int outputChannels() const { return m_channels; }
    // Bytes of one output sample of every channel.
    int bytesPerSample() const;

    // Sets the converter up for the decoder's format; false when it cannot be.
    bool init(const AVCodecContext* pDecoder);
    // Upper bound of the samples that converting iInputSamples more can give.
    int maxOutputSamples(int iInputSamples) const;
    // Converts a frame (null drains the converter's delay) into pOutput, which
    // has room for iMaxSamples; returns the samples written or a negative
    // FFmpeg error. A frame whose format differs from the decoder's (a stream
    // changing its configuration) sets the converter up again first.
    int convert(const AVFrame* pFrame, uint8_t* pOutput, int iMaxSamples);

private:
    bool configure(const AVChannelLayout& inLayout, int iInFormat, int iInRate);

    av::SwrPtr m_swr;
    int m_rate = 0;
    uint64_t m_layout = 0;
    AVSampleFormat m_format = AV_SAMPLE_FMT_NONE;
    int m_channels = 0;
    double m_speedRatio = 1.0;
    // The input the converter is set up for.
    AVChannelLayout m_inLayout{};
    int m_inFormat = AV_SAMPLE_FMT_NONE;
    int m_inRate = 0;
};
