#include "media/av_custom_io_context.h"

#include "media/media_info_reading.h"
#include "media/stream_time.h"
#include "model/constants.h"
#include "model/logging.h"

#include <algorithm>
#include <cstring>

namespace {
// The readability test reads as much as fits a probe buffer with its padding.
constexpr int kReadabilityTestSize = 0xFFFE0;
// After a seek the file callback reads little, so that a demuxer skipping the
// streams we do not decode does not pull their data in; sequential reading
// doubles the window up to the I/O buffer.
constexpr int kMinReadWindow = 8 * 1024;
// Backward walk of the packet seek before it falls back to scanning from the start.
constexpr int kMaxSeekSteps = 48;

int64_t coverEnd(const AVPacket* pPacket)
{
    return pPacket->dts + std::max<int64_t>(pPacket->duration, 1);
}
} // namespace

avCustomIOContext::~avCustomIOContext()
{
    close();
}

int avCustomIOContext::open(const QFileInfo& fileInfo)
{
    close();
    if (fileInfo.suffix().toLower() == QLatin1String("r3d"))
        return openRedClip(fileInfo);
    return openFile(fileInfo);
}

void avCustomIOContext::close()
{
    m_format.reset();
    m_io.reset();
    m_red.reset();
    m_file.reset();
    m_mainStreams = {nullptr, nullptr};
}

int avCustomIOContext::openFile(const QFileInfo& fileInfo)
{
    // Unbuffered: libavformat buffers already, a second buffer only copies.
    m_file = std::make_unique<QFile>(fileInfo.absoluteFilePath());
    if (!m_file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qCDebug(lcSynch) << "Can not open" << fileInfo.absoluteFilePath() << m_file->errorString();
        m_file.reset();
        return ErrorCode::CannotOpenFile;
    }
    av::MemoryPtr test(static_cast<uint8_t*>(av_mallocz(kIOBufferSize)));
    if (!test) {
        close();
        return ErrorCode::NotEnoughMemory;
    }
    const qint64 iTested = m_file->read(reinterpret_cast<char*>(test.get()), kReadabilityTestSize);
    if (iTested <= 0 || !m_file->seek(0)) {
        qCDebug(lcSynch) << "Can not read" << fileInfo.absoluteFilePath();
        close();
        return ErrorCode::CannotOpenFile;
    }
    m_bytesRead.store(iTested, std::memory_order_relaxed);
    m_readWindow = kMinReadWindow;
    return openFormat(this, &avCustomIOContext::readFile, &avCustomIOContext::seekFile);
}

int avCustomIOContext::openRedClip(const QFileInfo& fileInfo)
{
    m_red = std::make_unique<R3DAudioBridge>();
    if (!m_red->open(fileInfo.absoluteFilePath())) {
        close();
        return ErrorCode::CannotOpenFile;
    }
    // libavformat refuses an AU stream without channels.
    if (m_red->channelCount() == 0)
        return 0;
    return openFormat(m_red.get(), &R3DAudioBridge::read, &R3DAudioBridge::seek);
}

int avCustomIOContext::openFormat(void* pOpaque, int (*read)(void*, uint8_t*, int),
                                  int64_t (*seek)(void*, int64_t, int))
{
    uint8_t* pBuffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
    if (!pBuffer) {
        close();
        return ErrorCode::NotEnoughMemory;
    }
    m_io.reset(avio_alloc_context(pBuffer, kIOBufferSize, 0, pOpaque, read, nullptr, seek));
    if (!m_io) {
        av_free(pBuffer);
        close();
        return ErrorCode::NotEnoughMemory;
    }
    AVFormatContext* pFormat = avformat_alloc_context();
    if (!pFormat) {
        close();
        return ErrorCode::NotEnoughMemory;
    }
    pFormat->pb = m_io.get();
    pFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure libavformat frees the context itself.
    const int iOpened = avformat_open_input(&pFormat, nullptr, nullptr, nullptr);
    if (iOpened < 0) {
        qCDebug(lcSynch) << "avformat_open_input failed:" << av::errorText(iOpened);
        close();
        return ErrorCode::CannotReadMedia;
    }
    m_format.reset(pFormat);
    const int iInfo = avformat_find_stream_info(pFormat, nullptr);
    if (iInfo < 0)
        qCDebug(lcSynch) << "avformat_find_stream_info failed:" << av::errorText(iInfo);
    findMainStreams();
    return 0;
}

void avCustomIOContext::findMainStreams()
{
    m_mainStreams = {nullptr, nullptr};
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        AVStream* pStream = m_format->streams[i];
        const AVMediaType eType = pStream->codecpar->codec_type;
        if (eType == AVMEDIA_TYPE_VIDEO && !m_mainStreams.first)
            m_mainStreams.first = pStream;
        else if (eType == AVMEDIA_TYPE_AUDIO && !m_mainStreams.second)
            m_mainStreams.second = pStream;
    }
    // A stream's time zero is where its sound starts. libavformat's start time
    // knows the codec delay that the decoder drops (MP3 encoder delay, AAC
    // priming), which the first packet's decoding time does not.
    for (AVStream* pStream : {m_mainStreams.second, m_mainStreams.first}) {
        if (!pStream)
            continue;
        const int64_t iStart =
            pStream->start_time != AV_NOPTS_VALUE ? pStream->start_time : firstPacketDts(pStream->index);
        m_startOffsets.insert(pStream->index, streamtime::timestampToMs(iStart, pStream->time_base));
    }
}

int64_t avCustomIOContext::firstPacketDts(int iStream)
{
    av::PacketPtr packet(av_packet_alloc());
    if (!packet)
        return 0;
    av_seek_frame(m_format.get(), iStream, 0, AVSEEK_FLAG_ANY);
    while (av_read_frame(m_format.get(), packet.get()) >= 0) {
        const bool bFound = packet->stream_index == iStream && packet->dts != AV_NOPTS_VALUE;
        const int64_t iDts = packet->dts;
        av_packet_unref(packet.get());
        if (bFound)
            return iDts;
    }
    return 0;
}

void avCustomIOContext::readStreamInfo(MediaInfo& info) const
{
    if (m_red)
        m_red->readMediaInfo(info);
    else if (m_format)
        mediainfo::readFromStreams(*this, info);
}

void avCustomIOContext::readCreationTime(QDateTime& recordTime) const
{
    QDateTime created;
    if (m_red) {
        QString sDate;
        QString sTime;
        if (m_red->metadataText("gmt_date", sDate) && m_red->metadataText("gmt_time", sTime)) {
            created = QDateTime::fromString(sDate + sTime, QStringLiteral("yyyyMMddHHmmss"));
            created.setTimeSpec(Qt::UTC);
        }
    } else if (m_format) {
        if (const AVDictionaryEntry* pEntry =
                av_dict_get(m_format->metadata, "creation_time", nullptr, AV_DICT_IGNORE_SUFFIX))
            created = QDateTime::fromString(QString::fromUtf8(pEntry->value), Qt::ISODate);
    }
    if (!created.isValid() || !(created < recordTime))
        return;
    const QString sFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    qCDebug(lcSynch) << "DATETIME replaced from METADATA:" << recordTime.toUTC().toString(sFormat) << "changed to"
                     << created.toUTC().toString(sFormat);
    recordTime = created;
}

const int* avCustomIOContext::startOffsetMs(int iStream) const
{
    const auto found = m_startOffsets.constFind(iStream);
    return found == m_startOffsets.constEnd() ? nullptr : &found.value();
}

int64_t avCustomIOContext::msToTimestamp(int iMs, int iStream) const
{
    if (!m_format || iStream < 0 || unsigned(iStream) >= m_format->nb_streams)
        return 0;
    const AVStream* pStream = m_format->streams[iStream];
    return streamtime::msToTimestamp(iMs, pStream->time_base, startOffsetMs(iStream), pStream->start_time);
}

int avCustomIOContext::durationMs(int iStream) const
{
    if (!m_format || iStream < 0 || unsigned(iStream) >= m_format->nb_streams)
        return 0;
    const AVStream* pStream = m_format->streams[iStream];
    if (pStream->duration == AV_NOPTS_VALUE)
        return 0;
    return streamtime::timestampToMs(pStream->duration, pStream->time_base);
}

void avCustomIOContext::decodeOnlyStream(int iStream)
{
    if (!m_format)
        return;
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        m_format->streams[i]->discard = iStream < 0 || int(i) == iStream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

int avCustomIOContext::seekPacket(int iStream, int64_t& iTimestamp, AVPacket* pPacket)
{
    const int iResult = seekCovering(iStream, iTimestamp, pPacket, SeekMode::Position);
    av_packet_unref(pPacket);
    return iResult;
}

int avCustomIOContext::seekPacketTime(int iStream, int64_t iTimestamp, AVPacket* pPacket)
{
    return seekCovering(iStream, iTimestamp, pPacket, SeekMode::KeepPacket);
}

// Lands on the packet of iStream that covers iTimestamp. A seek lands on the
// first packet at or after the time; while that starts after the time, the
// position is walked back by at least one time-base unit, doubling the step
// while the landing does not move (coarse seeking); when the walk reaches the
// stream start or its step limit, a scan from the start decides.
int avCustomIOContext::seekCovering(int iStream, int64_t& iTimestamp, AVPacket* pPacket, SeekMode eMode)
{
    if (!m_format || iStream < 0 || unsigned(iStream) >= m_format->nb_streams)
        return ErrorCode::GeneralError;
    const AVStream* pStream = m_format->streams[iStream];
    const int64_t iStart = pStream->start_time == AV_NOPTS_VALUE ? 0 : pStream->start_time;
    const int64_t iTarget = iTimestamp;
    int64_t iPosition = iTarget;
    int64_t iStep = 0;
    int64_t iLastLanding = AV_NOPTS_VALUE;
    av_packet_unref(pPacket);
    av_seek_frame(m_format.get(), iStream, iPosition, AVSEEK_FLAG_ANY);
    for (int iSteps = 0;;) {
        const int iRead = av_read_frame(m_format.get(), pPacket);
        if (iRead < 0) {
            qCDebug(lcSynch) << "Packet seek failed:" << av::errorText(iRead);
            return ErrorCode::GeneralError;
        }
        if (pPacket->stream_index != iStream || pPacket->dts == AV_NOPTS_VALUE || coverEnd(pPacket) <= iTarget) {
            av_packet_unref(pPacket);
            continue;
        }
        if (pPacket->dts <= iTarget)
            break;
        // The landing packet starts after the target.
        if (iPosition <= iStart || iSteps >= kMaxSeekSteps) {
            av_packet_unref(pPacket);
            return scanFromStart(iStream, iTimestamp, pPacket, eMode);
        }
        const int64_t iUnit = std::max<int64_t>(pPacket->duration, 1);
        iStep = iLastLanding != AV_NOPTS_VALUE && pPacket->dts >= iLastLanding ? std::max(iStep * 2, iUnit) : iUnit;
        iLastLanding = pPacket->dts;
        iPosition = std::max(std::min(iPosition, pPacket->dts) - iStep, iStart);
        ++iSteps;
        av_packet_unref(pPacket);
        av_seek_frame(m_format.get(), iStream, iPosition, AVSEEK_FLAG_ANY);
    }
    if (eMode == SeekMode::Position)
        av_seek_frame(m_format.get(), iStream, pPacket->dts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    return 0;
}

// Reads the stream from its start: the first packet that covers the time, or,
// when the stream starts after it, the stream's first packet, whose time then
// becomes the stream's start offset.
int avCustomIOContext::scanFromStart(int iStream, int64_t& iTimestamp, AVPacket* pPacket, SeekMode eMode)
{
    const AVStream* pStream = m_format->streams[iStream];
    if (av_seek_frame(m_format.get(), iStream, INT64_MIN, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        av_seek_frame(m_format.get(), -1, 0, AVSEEK_FLAG_BYTE);
    bool bFirst = true;
    for (;;) {
        const int iRead = av_read_frame(m_format.get(), pPacket);
        if (iRead < 0) {
            qCDebug(lcSynch) << "Packet seek failed:" << av::errorText(iRead);
            return ErrorCode::GeneralError;
        }
        if (pPacket->stream_index != iStream || pPacket->dts == AV_NOPTS_VALUE) {
            av_packet_unref(pPacket);
            continue;
        }
        if (pPacket->dts <= iTimestamp && iTimestamp < coverEnd(pPacket))
            break;
        if (pPacket->dts > iTimestamp && bFirst) {
            iTimestamp = pPacket->dts;
            if (eMode == SeekMode::KeepPacket)
                m_startOffsets.insert(iStream, streamtime::timestampToMs(pPacket->dts, pStream->time_base));
            break;
        }
        if (pPacket->dts > iTimestamp) // a gap in the stream: the next packet after the time
            break;
        bFirst = false;
        av_packet_unref(pPacket);
    }
    if (eMode == SeekMode::Position)
        av_seek_frame(m_format.get(), iStream, pPacket->dts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    return 0;
}

int avCustomIOContext::readFile(void* pOpaque, uint8_t* pBuffer, int iSize)
{
    auto* pSelf = static_cast<avCustomIOContext*>(pOpaque);
    const int iWanted = std::min(iSize, pSelf->m_readWindow);
    const qint64 iRead = pSelf->m_file->read(reinterpret_cast<char*>(pBuffer), iWanted);
    if (iRead < 0)
        return -1;
    if (iRead == 0)
        return AVERROR_EOF;
    pSelf->m_readWindow = std::min(pSelf->m_readWindow * 2, kIOBufferSize);
    pSelf->m_bytesRead.fetch_add(iRead, std::memory_order_relaxed);
    return int(iRead);
}

int64_t avCustomIOContext::seekFile(void* pOpaque, int64_t iOffset, int iWhence)
{
    auto* pSelf = static_cast<avCustomIOContext*>(pOpaque);
    QFile* pFile = pSelf->m_file.get();
    if (iWhence == AVSEEK_SIZE)
        return pFile->size();
    iWhence &= ~AVSEEK_FORCE;
    if (iWhence < 0 || iWhence > 2)
        return -1;
    // libavformat hands absolute offsets whatever the whence.
    if (iOffset == pFile->pos())
        return iOffset;
    if (!pFile->seek(iOffset))
        return -1;
    pSelf->m_readWindow = kMinReadWindow;
    return pFile->pos();
}
