#pragma once

#include "media/av_holders.h"

class AudioSamplesBuffer;
class ReadObserver;
class Resampler;

// Decodes the packets of one stream into an AudioSamplesBuffer: through the
// Resampler when one is given, else channel 0 of the decoder's own format.
// Samples the decoder drops at the start of a read (codec priming) are put
// back as silence, so the first sample always lies at the first packet's time.
class SampleDecoder {
public:
    SampleDecoder();

    // pResampler may be null (channel 0 at the decoder's rate); pObserver may be null.
    void begin(AVCodecContext* pDecoder, Resampler* pResampler, AudioSamplesBuffer* pBuffer, ReadObserver* pObserver);
    void decodePacket(const AVPacket* pPacket);
    // Takes the frames the decoder and the resampler still hold.
    void drain();

    int packetsSent() const { return m_packetsSent; }
    int packetsFailed() const { return m_packetsFailed; }

private:
    void receiveFrames();
    void appendFrame(const AVFrame* pFrame);
    void appendResampled(const AVFrame* pFrame);
    void appendChannelZero(const AVFrame* pFrame);
    void appendSilence(int iSamples);
    void publish(uint8_t* pStart, int iSamples);

    AVCodecContext* m_decoder = nullptr;
    Resampler* m_resampler = nullptr;
    AudioSamplesBuffer* m_buffer = nullptr;
    ReadObserver* m_observer = nullptr;
    av::FramePtr m_frame;
    int64_t m_firstPacketPts = AV_NOPTS_VALUE;
    bool m_firstFrame = true;
    int m_packetsSent = 0;
    int m_packetsFailed = 0;
};
