#pragma once

#include "media/av_holders.h"
#include "media/r3d_audio_bridge.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <atomic>
#include <memory>
#include <utility>

struct MediaInfo;

// The demuxer of one media file: libavformat reading a QFile through our own
// read and seek callbacks (or the audio stream of a RED clip), with the first
// video and first audio stream, per-stream start offsets and packet seeking.
// Used by one thread at a time.
class avCustomIOContext {
public:
    // {first video stream, first audio stream}; either may be null.
    using MainStreams = std::pair<AVStream*, AVStream*>;

    static constexpr int kIOBufferSize = 1 << 20;

    avCustomIOContext() = default;
    ~avCustomIOContext();
    avCustomIOContext(const avCustomIOContext&) = delete;
    avCustomIOContext& operator=(const avCustomIOContext&) = delete;

    // 0, ErrorCode::CannotOpenFile (missing, unreadable or empty file) or
    // ErrorCode::CannotReadMedia (libavformat does not recognise it).
    int open(const QFileInfo& fileInfo);
    void close();
    // A RED clip without audio is open with no demuxer: its information and
    // recording time come from the clip.
    bool isOpen() const { return m_format != nullptr || m_red != nullptr; }

    void readStreamInfo(MediaInfo& info) const;
    // Replaces recordTime by the container's "creation_time" when that is earlier.
    void readCreationTime(QDateTime& recordTime) const;

    int64_t msToTimestamp(int iMs, int iStream) const;
    int durationMs(int iStream) const;
    MainStreams mainStreams() const { return m_mainStreams; }
    AVFormatContext* formatContext() const { return m_format.get(); }

    // Seeks so that reading goes on from the packet that covers iTimestamp (in
    // formats that seek only roughly, from a little before it); 0 or
    // ErrorCode::GeneralError. A stream starting after iTimestamp moves
    // iTimestamp to its first packet.
    int seekPacket(int iStream, int64_t& iTimestamp, AVPacket* pPacket);
    // As seekPacket, but the covering packet (or the stream's first packet when
    // the stream starts later) is left in pPacket.
    int seekPacketTime(int iStream, int64_t iTimestamp, AVPacket* pPacket);

    // The start offset measured for iStream, or null when it has none.
    const int* startOffsetMs(int iStream) const;

    // Streams other than iStream are skipped by the demuxer where it can;
    // -1 lets every stream through again.
    void decodeOnlyStream(int iStream);

    // Bytes handed to libavformat by the read callback since open.
    int64_t bytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }

private:
    enum class SeekMode { Position, KeepPacket };

    int openFile(const QFileInfo& fileInfo);
    int openRedClip(const QFileInfo& fileInfo);
    int openFormat(void* pOpaque, int (*read)(void*, uint8_t*, int), int64_t (*seek)(void*, int64_t, int));
    void findMainStreams();
    int64_t firstPacketDts(int iStream);
    int seekCovering(int iStream, int64_t& iTimestamp, AVPacket* pPacket, SeekMode eMode);
    int scanFromStart(int iStream, int64_t& iTimestamp, AVPacket* pPacket, SeekMode eMode);

    static int readFile(void* pOpaque, uint8_t* pBuffer, int iSize);
    static int64_t seekFile(void* pOpaque, int64_t iOffset, int iWhence);

    // Declared before the format context: destroyed after it.
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<R3DAudioBridge> m_red;
    av::IOContextPtr m_io;
    av::FormatContextPtr m_format;
    MainStreams m_mainStreams{nullptr, nullptr};
    QHash<int, int> m_startOffsets;
    std::atomic<int64_t> m_bytesRead{0};
    // Read-ahead of the file callback: small after a seek, growing while reads are sequential.
    int m_readWindow = 0;
};
