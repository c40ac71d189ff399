/*
 * Drives one audio read. setup takes the file's I/O and an audio decoder; start launches a pool
 * task that seeks and feeds the stream's packets into the ring and, with decoding on, a second
 * task that takes them as a ring consumer and decodes into the samples buffer. Each task's last
 * step marks its end, endWriting for the reader and endDecoding for the decoder. finish stops the
 * ring, waits for decoding, flushes the codec and gives the I/O back, returning to Idle.
 */
#include "media/packets_buffer_reader.h"

#include "media/av_custom_io_context.h"
#include "media/pool_task.h"
#include "media/read_observer.h"
#include "media/task_priority.h"
#include "model/logging.h"
#include "model/media_file.h"
#include "model/media_link.h"

#include <cmath>

PacketsBufferReader::PacketsBufferReader() = default;

PacketsBufferReader::~PacketsBufferReader()
{
    // A reader destroyed while set up or running still ends its tasks and gives the file's I/O
    // back.
    if (m_state != State::Idle)
        finish();
}

bool PacketsBufferReader::setup(MediaLink* pLink, int iStartMs, int iEndMs, int iStream)
{
    if (!pLink || !pLink->file())
        return false;
    return setup(pLink->file(), pLink->speedRatio(), iStartMs, iEndMs, iStream);
}

bool PacketsBufferReader::setup(MediaFile* pFile, double dSpeedRatio, int iStartMs, int iEndMs, int iStream)
{
    // An empty or reversed range is refused before any I/O is acquired.
    if (m_state != State::Idle || !pFile || iEndMs <= iStartMs)
        return false;
    if (pFile->acquireIO() == 0)
        return false;
    avCustomIOContext* pIO = pFile->io();
    AVFormatContext* pFormat = pIO ? pIO->formatContext() : nullptr;
    // Only an index inside the container's streams whose codec type is audio gets a decoder;
    // anything else fails setup.
    const bool bAudio = pFormat && iStream >= 0 && unsigned(iStream) < pFormat->nb_streams &&
                        pFormat->streams[iStream]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    CodecPool::Cell* pCell = bAudio ? m_codecs.openDecoder(pFormat, iStream) : nullptr;
    if (!pCell) {
        pFile->releaseIO();
        return false;
    }
    // Zero, negative, infinite or NaN ratios count as 1. Example: ratio 2.0 with 1000 to 3000 ms
    // reads media from 2000 to 6000 ms.
    const bool bScaled = dSpeedRatio != 1.0 && dSpeedRatio > 0.0 && std::isfinite(dSpeedRatio);
    m_scaledStartMs = bScaled ? int(dSpeedRatio * iStartMs) : iStartMs;
    m_scaledEndMs = bScaled ? int(dSpeedRatio * iEndMs) : iEndMs;
    m_resampler.setSpeedRatio(bScaled ? dSpeedRatio : 1.0);
    // Every failure after acquireIO releases it again, so a false return holds nothing.
    if (m_resample && !m_resampler.init(pCell->context.get())) {
        pFile->releaseIO();
        return false;
    }
    m_file = pFile;
    m_io = pIO;
    m_cell = pCell;
    m_stream = iStream;
    m_state = State::SetUp;
    return true;
}

AVRational PacketsBufferReader::timeBase() const
{
    // Before setup a neutral base of 0/1 is returned.
    if (!m_io || m_stream < 0)
        return AVRational{0, 1};
    return m_io->formatContext()->streams[m_stream]->time_base;
}

void PacketsBufferReader::start()
{
    if (m_state != State::SetUp)
        return;
    m_state = State::Running;
    // Reset before the ring and tasks start, so firstDts stays unset until the reader has seeked.
    m_firstDts = AV_NOPTS_VALUE;
    m_readerEnd = ReadEnd::Completed;
    m_ring.begin();
    // Undone with -1 in finish.
    m_io->decodeOnlyStream(m_stream);
    if (m_decode) {
        // Registered before the reader runs, so that no slot is handed back before it has passed.
        const int iConsumer = m_ring.registerConsumer();
        const AVCodecContext* pDecoder = m_cell->context.get();
        const int iRate = m_resample ? m_resampler.effectiveRate() : pDecoder->sample_rate;
        const int iBytes = m_resample ? m_resampler.bytesPerSample()
                                      : av_get_bytes_per_sample(av_get_packed_sample_fmt(pDecoder->sample_fmt));
        const double dSeconds = double(m_scaledEndMs - m_scaledStartMs) / 1000.0;
        // Room for the range plus a tenth of a second. Example: 2000 ms at 11025 Hz, 2 bytes:
        // (22050 + 1102) * 2 = 46304 bytes.
        const size_t uExpected = size_t(std::ceil(dSeconds * iRate) + iRate / 10) * size_t(iBytes);
        m_samples.beginDecoding(iBytes, iRate, uExpected);
        // Asked on this thread before the decode task starts, so readBegins runs before any
        // samples reach the observer.
        ReadObserver* pObserver = observerForRead();
        startPoolTask([this, iConsumer, pObserver] { runDecoder(iConsumer, pObserver); }, TaskPriority::MediaRead);
    }
    startPoolTask([this] { runReader(); }, TaskPriority::MediaRead);
}

ReadObserver* PacketsBufferReader::observerForRead()
{
    // Only mono signed 16-bit resampled output is shown to the observer, and only if it accepts
    // the read.
    if (!m_observer || !m_resample || m_resampler.outputFormat() != AV_SAMPLE_FMT_S16 ||
        m_resampler.outputChannels() != 1)
        return nullptr;
    ReadFormat format;
    format.pFile = m_file;
    format.iStreamIndex = m_stream;
    format.iStartMs = m_scaledStartMs;
    format.iEndMs = m_scaledEndMs;
    format.iSampleRate = m_resampler.effectiveRate();
    return m_observer->readBegins(format) ? m_observer : nullptr;
}

void PacketsBufferReader::runReader()
{
    // The first slot is taken before seeking, because the seek reads its first packet into that
    // slot.
    if (!m_ring.acquireFreeSlot())
        return endReader(ReadEnd::Stopped);
    AVPacket* pSlot = m_ring.writeSlot();
    const int64_t iStart = m_io->msToTimestamp(m_scaledStartMs, m_stream);
    if (m_io->seekPacketTime(m_stream, iStart, pSlot) != 0)
        return endReader(ReadEnd::SeekFailed);
    // The seek leaves its first packet in the slot; that packet's dts becomes firstDts.
    m_firstDts = pSlot->dts;
    const int64_t iEnd = m_io->msToTimestamp(m_scaledEndMs, m_stream);
    AVFormatContext* pFormat = m_io->formatContext();
    for (;;) {
        if (pSlot->stream_index == m_stream) {
            // A packet reaching the end timestamp is the last; one without dts never ends the
            // read. Example: dts 900, duration 100, end 1000 ends it.
            const bool bLast = pSlot->dts != AV_NOPTS_VALUE && pSlot->dts + pSlot->duration >= iEnd;
            m_ring.publish();
            if (bLast)
                return endReader(ReadEnd::Completed);
            if (!m_ring.acquireFreeSlot())
                return endReader(ReadEnd::Stopped);
            pSlot = m_ring.writeSlot();
        } else if (m_ring.stopRequested()) {
            return endReader(ReadEnd::Stopped);
        }
        // A slot still holds its previous packet until the reader returns to it, so that packet's
        // data is dropped before reading into it.
        av_packet_unref(pSlot);
        const int iRead = av_read_frame(pFormat, pSlot);
        if (iRead == AVERROR_EOF)
            return endReader(ReadEnd::EndOfFile);
        if (iRead < 0) {
            qCDebug(lcSynch) << "Reading packets failed:" << av::errorText(iRead);
            return endReader(ReadEnd::ReadError);
        }
    }
}

void PacketsBufferReader::endReader(ReadEnd::Kind eEnd)
{
    m_readerEnd = eEnd;
    m_ring.endWriting(); // the last use of this object by the reader task
}

void PacketsBufferReader::runDecoder(int iConsumer, ReadObserver* pObserver)
{
    m_decoder.begin(m_cell->context.get(), m_resample ? &m_resampler : nullptr, &m_samples, pObserver);
    while (const AVPacket* pPacket = m_ring.take(iConsumer)) {
        if (pPacket->stream_index == m_stream)
            m_decoder.decodePacket(pPacket);
    }
    const bool bTimedOut = m_ring.timedOut();
    // Leaving before draining hands this consumer's slots back, so a reader waiting for a slot can
    // go on while the decoder flushes.
    m_ring.releaseConsumer(iConsumer);
    m_decoder.drain();
    // A timeout outranks however the reader ended.
    ReadEnd::Kind eEnd = bTimedOut ? ReadEnd::TimedOut : ReadEnd::Kind(m_readerEnd.load());
    // A read where every packet sent failed to decode becomes DecodeFailed unless it already
    // failed otherwise; with no packet sent the reader's end stands.
    if (!ReadEnd::isFailure(eEnd) && m_decoder.packetsSent() > 0 &&
        m_decoder.packetsFailed() >= m_decoder.packetsSent())
        eEnd = ReadEnd::DecodeFailed;
    if (pObserver)
        pObserver->readEnded(eEnd);
    m_samples.endDecoding(eEnd); // the last use of this object by the decode task
}

void PacketsBufferReader::stop()
{
    if (m_state == State::Running)
        m_ring.stop();
}

ReadEnd::Kind PacketsBufferReader::readEnd() const
{
    // Once the decode task has ended, the samples buffer holds the final kind, including
    // DecodeFailed; until then the ring's timeout or the reader's end is reported.
    if (m_decode && !m_samples.isDecoding())
        return m_samples.readEnd();
    return m_ring.timedOut() ? ReadEnd::TimedOut : ReadEnd::Kind(m_readerEnd.load());
}

ReadEnd::Kind PacketsBufferReader::finish()
{
    ReadEnd::Kind eEnd = ReadEnd::Completed;
    if (m_state == State::Running) {
        // Stopping first ends the reader and waits for the ring's consumers to leave; only then is
        // the decode task's end awaited and the samples cleared.
        m_ring.stop();
        if (m_decode) {
            m_samples.waitDecodeEnded();
            m_samples.clear();
        }
        eEnd = readEnd();
        // The decoder stays in the codec pool, so its buffered frames are flushed before the next
        // read.
        avcodec_flush_buffers(m_cell->context.get());
        m_io->decodeOnlyStream(-1);
    }
    // A read that was set up but never started still gives the I/O back.
    if (m_state != State::Idle)
        m_file->releaseIO();
    m_state = State::Idle;
    m_file = nullptr;
    m_io = nullptr;
    m_cell = nullptr;
    return eEnd;
}
