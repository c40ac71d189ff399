#pragma once

#include "media/audio_samples_buffer.h"
#include "media/codec_pool.h"
#include "media/packet_ring.h"
#include "media/read_end.h"
#include "media/resampler.h"
#include "media/sample_decoder.h"

#include <atomic>

class MediaFile;
class MediaLink;
class ReadObserver;
class avCustomIOContext;

// The one audio reader of the process. It reads one audio stream of one media
// file over a time range: a reader task puts the stream's packets into the
// packet ring, a decode task decodes (and resamples) them into samplesBuffer(),
// and further consumers may follow the ring at their own pace. One read at a
// time: setup, start, consume, finish, all from one thread.
//
//   reader.setDecode(true); reader.setResample(true);
//   reader.resampler().setOutputFormat(11025, AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_S16);
//   if (reader.setup(pLink, iStartMs, iEndMs, iStream)) {
//       const int iId = reader.registerConsumer(); reader.start();
//       const AVPacket* pFirst = reader.takePacket(iId); ...; reader.releaseConsumer(iId);
//       ... samplesBuffer().waitForSamples(n), read bytes() under samplesBuffer().mutex() ...
//       const ReadEnd::Kind eEnd = reader.finish(); // failures are negative
//   }
class PacketsBufferReader {
public:
    PacketsBufferReader();
    ~PacketsBufferReader();
    PacketsBufferReader(const PacketsBufferReader&) = delete;
    PacketsBufferReader& operator=(const PacketsBufferReader&) = delete;

    // With decode, start() runs the decode task; with resample it converts to
    // the resampler's output format, else it keeps channel 0 of the decoder's format.
    void setDecode(bool bDecode) { m_decode = bDecode; }
    void setResample(bool bResample) { m_resample = bResample; }
    Resampler& resampler() { return m_resampler; }
    // Shown every read whose output is mono signed 16-bit; not owned.
    void setReadObserver(ReadObserver* pObserver) { m_observer = pObserver; }
    // How long a consumer waits for the next packet before the read counts as timed out.
    void setWaitTimeoutMs(int iMs) { m_ring.setWaitTimeoutMs(iMs); }

    // Prepares a read of [iStartMs, iEndMs) of the link's media (scaled by the
    // link's speed ratio): acquires the file's I/O and opens the decoder.
    // False on an empty range, a file that cannot be opened, a stream without
    // decoder, or a resampler that cannot be set up; nothing is held then.
    bool setup(MediaLink* pLink, int iStartMs, int iEndMs, int iStream);
    bool setup(MediaFile* pFile, double dSpeedRatio, int iStartMs, int iEndMs, int iStream);

    // Consumers of the ring register before start().
    int registerConsumer() { return m_ring.registerConsumer(); }
    void start();
    // The consumer's next packet of the read (any stream), valid until its next
    // take or release; null when the read has ended.
    const AVPacket* takePacket(int iConsumer) { return m_ring.take(iConsumer); }
    void releaseConsumer(int iConsumer) { m_ring.releaseConsumer(iConsumer); }
    PacketRing& ring() { return m_ring; }

    // Ends the reader task and waits for the consumers to leave. May be called
    // from another thread to interrupt a read; finish() must still follow.
    void stop();
    // Stops, waits for the decode task, empties the samples and gives the file's I/O back.
    ReadEnd::Kind finish();

    AudioSamplesBuffer& samplesBuffer() { return m_samples; }
    // How the current (or last) read ended so far.
    ReadEnd::Kind readEnd() const;

    // Of the current read (valid from setup to finish).
    avCustomIOContext* io() const { return m_io; }
    int streamIndex() const { return m_stream; }
    AVRational timeBase() const;
    double speedRatio() const { return m_resampler.speedRatio(); }
    int scaledStartMs() const { return m_scaledStartMs; }
    int scaledEndMs() const { return m_scaledEndMs; }
    // The decoding time of the first packet of the read, once the reader has found it.
    int64_t firstDts() const { return m_firstDts.load(); }

private:
    enum class State { Idle, SetUp, Running };

    void runReader();
    void runDecoder(int iConsumer, ReadObserver* pObserver);
    ReadObserver* observerForRead();
    void endReader(ReadEnd::Kind eEnd);

    PacketRing m_ring;
    AudioSamplesBuffer m_samples;
    CodecPool m_codecs;
    Resampler m_resampler;
    SampleDecoder m_decoder;
    ReadObserver* m_observer = nullptr;
    bool m_decode = false;
    bool m_resample = false;

    State m_state = State::Idle;
    MediaFile* m_file = nullptr;
    avCustomIOContext* m_io = nullptr;
    CodecPool::Cell* m_cell = nullptr;
    int m_stream = -1;
    int m_scaledStartMs = 0;
    int m_scaledEndMs = 0;
    std::atomic<int64_t> m_firstDts{AV_NOPTS_VALUE};
    std::atomic<int> m_readerEnd{ReadEnd::Completed};
};
