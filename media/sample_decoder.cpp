/*
 * Decodes one audio stream's packets into an AudioSamplesBuffer. begin binds the parts and resets
 * the per-read state; decodePacket then runs for each packet, and drain runs once at the end. Each
 * frame goes through appendFrame. On a read's first frame, appendFrame adds silence for the time
 * between the first packet and that frame. It then resamples the frame or copies channel 0, and
 * every append ends in publish.
 */
#include "media/sample_decoder.h"

#include "media/audio_samples_buffer.h"
#include "media/read_observer.h"
#include "media/resampler.h"
#include "model/logging.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstring>

// One frame is allocated here and reused for every frame the decoder returns; receiveFrames unrefs
// it after each use.
SampleDecoder::SampleDecoder() : m_frame(av_frame_alloc()) {}

void SampleDecoder::begin(AVCodecContext* pDecoder, Resampler* pResampler, AudioSamplesBuffer* pBuffer,
                          ReadObserver* pObserver)
{
    m_decoder = pDecoder;
    m_resampler = pResampler;
    m_buffer = pBuffer;
    m_observer = pObserver;
    m_firstPacketPts = AV_NOPTS_VALUE;
    m_firstFrame = true;
    m_packetsSent = 0;
    m_packetsFailed = 0;
}

void SampleDecoder::decodePacket(const AVPacket* pPacket)
{
    // Only the first packet of a read sets the reference time; a packet without a pts falls back
    // to its dts.
    if (m_packetsSent == 0)
        m_firstPacketPts = pPacket->pts != AV_NOPTS_VALUE ? pPacket->pts : pPacket->dts;
    ++m_packetsSent;
    int iResult = avcodec_send_packet(m_decoder, pPacket);
    // EAGAIN means the decoder's output is full: taking its frames out makes room, and the packet
    // is sent once more; a second failure counts the packet as failed.
    if (iResult == AVERROR(EAGAIN)) {
        receiveFrames();
        iResult = avcodec_send_packet(m_decoder, pPacket);
    }
    if (iResult < 0) {
        ++m_packetsFailed;
        qCDebug(lcDev) << "Packet not decoded:" << av::errorText(iResult);
        return;
    }
    receiveFrames();
}

void SampleDecoder::drain()
{
    // A null packet starts draining the decoder, done only when it was sent a packet; the
    // resampler is then flushed with a null frame for the samples it still holds.
    if (m_packetsSent > 0 && avcodec_send_packet(m_decoder, nullptr) >= 0)
        receiveFrames();
    if (!m_resampler)
        return;
    const int iBytes = m_resampler->bytesPerSample();
    const int iRoom = m_resampler->maxOutputSamples(0);
    if (iRoom <= 0 || iBytes <= 0)
        return;
    uint8_t* pOut = m_buffer->appendSpace(size_t(iRoom) * size_t(iBytes));
    const int iSamples = m_resampler->convert(nullptr, pOut, iRoom);
    if (iSamples > 0)
        publish(pOut, iSamples);
}

void SampleDecoder::receiveFrames()
{
    for (;;) {
        const int iResult = avcodec_receive_frame(m_decoder, m_frame.get());
        // EAGAIN (more input needed) and EOF (fully drained) end the loop without counting a
        // failure.
        if (iResult == AVERROR(EAGAIN) || iResult == AVERROR_EOF)
            return;
        if (iResult < 0) {
            ++m_packetsFailed;
            qCDebug(lcDev) << "Frame not decoded:" << av::errorText(iResult);
            return;
        }
        appendFrame(m_frame.get());
        av_frame_unref(m_frame.get());
    }
}

void SampleDecoder::appendFrame(const AVFrame* pFrame)
{
    if (m_firstFrame) {
        m_firstFrame = false;
        const int64_t iFramePts = pFrame->best_effort_timestamp;
        const AVRational timeBase = m_decoder->pkt_timebase;
        const int iRate = m_resampler ? m_resampler->effectiveRate() : pFrame->sample_rate;
        // Example: time base 1/1000, first packet pts 0, first frame at 23, rate 48000: 23 ms
        // rescale to 1104 samples of silence; the cap of iRate limits it to one second.
        if (iFramePts != AV_NOPTS_VALUE && m_firstPacketPts != AV_NOPTS_VALUE && iFramePts > m_firstPacketPts &&
            timeBase.num > 0) {
            const int64_t iSkipped = av_rescale_q(iFramePts - m_firstPacketPts, timeBase, AVRational{1, iRate});
            appendSilence(int(std::min<int64_t>(iSkipped, iRate)));
        }
    }
    if (m_resampler)
        appendResampled(pFrame);
    else
        appendChannelZero(pFrame);
}

void SampleDecoder::appendResampled(const AVFrame* pFrame)
{
    const int iRoom = m_resampler->maxOutputSamples(pFrame->nb_samples);
    const int iBytes = m_resampler->bytesPerSample();
    if (iRoom <= 0 || iBytes <= 0)
        return;
    uint8_t* pOut = m_buffer->appendSpace(size_t(iRoom) * size_t(iBytes));
    const int iSamples = m_resampler->convert(pFrame, pOut, iRoom);
    if (iSamples < 0) {
        qCDebug(lcDev) << "Frame not resampled:" << av::errorText(iSamples);
        return;
    }
    publish(pOut, iSamples);
}

// Channel 0 only, never a mix: plane 0 of planar formats, every n-th sample of interleaved ones.
void SampleDecoder::appendChannelZero(const AVFrame* pFrame)
{
    const AVSampleFormat eFormat = AVSampleFormat(pFrame->format);
    const int iBytes = av_get_bytes_per_sample(eFormat);
    const int iSamples = pFrame->nb_samples;
    if (iBytes <= 0 || iSamples <= 0)
        return;
    uint8_t* pOut = m_buffer->appendSpace(size_t(iSamples) * size_t(iBytes));
    const uint8_t* pIn = pFrame->extended_data[0];
    // A layout with no channels counts as one. Interleaved example: two channels of 2-byte samples
    // give a stride of 4, so output sample i comes from input byte 4i.
    const int iChannels = std::max(pFrame->ch_layout.nb_channels, 1);
    if (av_sample_fmt_is_planar(eFormat) || iChannels == 1) {
        std::memcpy(pOut, pIn, size_t(iSamples) * size_t(iBytes));
    } else {
        const size_t uStride = size_t(iChannels) * size_t(iBytes);
        for (int i = 0; i < iSamples; ++i)
            std::memcpy(pOut + size_t(i) * size_t(iBytes), pIn + size_t(i) * uStride, size_t(iBytes));
    }
    publish(pOut, iSamples);
}

void SampleDecoder::appendSilence(int iSamples)
{
    const int iBytes = m_buffer->bytesPerSample();
    if (iSamples <= 0 || iBytes <= 0)
        return;
    // The silence uses the format the buffer receives: the resampler's output, or the packed form
    // of the decoder's format, as appendChannelZero writes a single channel.
    const AVSampleFormat eFormat =
        m_resampler ? m_resampler->outputFormat() : av_get_packed_sample_fmt(m_decoder->sample_fmt);
    const int iChannels = m_resampler ? m_resampler->outputChannels() : 1;
    uint8_t* pOut = m_buffer->appendSpace(size_t(iSamples) * size_t(iBytes));
    av_samples_set_silence(&pOut, 0, iSamples, iChannels, eFormat);
    publish(pOut, iSamples);
}

void SampleDecoder::publish(uint8_t* pStart, int iSamples)
{
    if (iSamples <= 0)
        return;
    // Only iSamples samples are committed, even when appendSpace reserved more, as after convert.
    m_buffer->commit(size_t(iSamples) * size_t(m_buffer->bytesPerSample()));
    if (m_observer)
        m_observer->samplesRead(reinterpret_cast<const int16_t*>(pStart), iSamples);
}
