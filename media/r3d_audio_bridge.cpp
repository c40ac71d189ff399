/*
 * Presents a RED clip's audio to libavformat as a virtual AU file. open sizes the file and writes
 * its 28-byte header. The read and seek callbacks turn byte positions into whole frames, which the
 * runtime decodes into an aligned buffer. All bridges share the loading and unloading of the
 * runtime through one counted, locked state. Reads, media info and metadata all answer nothing
 * until open succeeds.
 */
#include "media/r3d_audio_bridge.h"

#include "media/media_info_reading.h"
#include "media/r3d_clip.h"
#include "media/r3d_sdk_loader.h"
#include "model/channel_system.h"
#include "model/logging.h"
#include "model/media_info.h"
#include "model/rates.h"

#include <QFile>
#include <QMutex>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/timecode.h>
}

namespace {

// The decode buffer is allocated at this alignment and must be freed with it, as AlignedDelete
// does.
constexpr std::align_val_t kBufferAlignment{512};
constexpr uint32_t kBytesPerSample = 4;
constexpr uint32_t kAuMagic = 0x2E736E64; // ".snd"
constexpr uint32_t kAuUnknownSize = 0xFFFFFFFF;
constexpr uint32_t kAuLinearPcm32 = 5;
// Used when the clip reports a timecode rate that is not finite and positive.
constexpr double kDefaultTimecodeRate = 25.0;

// Whether the runtime is loaded and how many bridges live, under one lock:
// bridges of different media files come and go on different threads.
struct RuntimeState {
    QMutex mutex;
    bool bInitialised = false;
    int iLiveBridges = 0;
};

RuntimeState& runtimeState()
{
    static RuntimeState state;
    return state;
}

void storeBigEndian(uint8_t* pTarget, uint32_t uValue)
{
    // Most significant byte first: 28 is stored as 00 00 00 1C.
    pTarget[0] = uint8_t(uValue >> 24);
    pTarget[1] = uint8_t(uValue >> 16);
    pTarget[2] = uint8_t(uValue >> 8);
    pTarget[3] = uint8_t(uValue);
}

template <typename IntT>
IntT saturated(int64_t iValue)
{
    // Clamps into IntT's range: saturated<uint8_t>(300) gives 255, and -5 gives 0.
    return IntT(std::clamp<int64_t>(iValue, std::numeric_limits<IntT>::min(), std::numeric_limits<IntT>::max()));
}

// trunc(uCount * 1000 / dRate) in ms, saturated; 0 unless the rate is finite and positive.
int32_t countToMs(uint64_t uCount, double dRate)
{
    if (!std::isfinite(dRate) || dRate <= 0.0)
        return 0;
    // Example: 250 video frames at 25.0 give 10000 ms.
    const double dMs = std::trunc(double(uCount) * 1000.0 / dRate);
    return dMs >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(dMs);
}

// trunc(uSamples * 1000 / iRate) in exact integers, saturated.
int32_t samplesToMs(uint64_t uSamples, int32_t iRate)
{
    // iRate must be positive; readMediaInfo calls this only for a rate above 0.
    const uint64_t uRate = uint64_t(iRate);
    const uint64_t uWhole = uSamples / uRate;
    // Whole seconds are scaled apart from the remainder, so uSamples * 1000 cannot overflow.
    // Example: 1000 samples at 48000 give 0 + 1000000 / 48000 = 20 ms.
    if (uWhole > uint64_t(std::numeric_limits<int32_t>::max()) / 1000)
        return std::numeric_limits<int32_t>::max();
    const uint64_t uMs = uWhole * 1000 + (uSamples % uRate) * 1000 / uRate;
    return int32_t(std::min<uint64_t>(uMs, uint64_t(std::numeric_limits<int32_t>::max())));
}

} // namespace

void R3DAudioBridge::AlignedDelete::operator()(uint8_t* pBuffer) const
{
    ::operator delete(pBuffer, kBufferAlignment);
}

R3DAudioBridge::R3DAudioBridge()
    : m_buffer(static_cast<uint8_t*>(::operator new(kBufferSize, kBufferAlignment, std::nothrow)))
{
    RuntimeState& state = runtimeState();
    QMutexLocker locker(&state.mutex);
    // Counted from here on, so the runtime is never unloaded under a bridge.
    ++state.iLiveBridges;
    // The runtime is initialised once; later bridges only add to the count. A failed load is tried
    // again by the next bridge constructed.
    if (state.bInitialised)
        return;
    const int iStatus = R3dSdkLoader::initialize(QStringLiteral("."), 0);
    state.bInitialised = iStatus == R3dStatus::Ok;
    if (!state.bInitialised)
        qCDebug(lcSynch) << "RED runtime not loaded, status" << iStatus;
}

R3DAudioBridge::~R3DAudioBridge()
{
    // The clip goes first, while the runtime is still loaded, because closing it calls into the
    // runtime.
    m_clip.reset();
    RuntimeState& state = runtimeState();
    QMutexLocker locker(&state.mutex);
    // The last bridge unloads the runtime and clears the flag, so a later bridge loads it anew.
    if (--state.iLiveBridges == 0 && state.bInitialised) {
        R3dSdkLoader::finalize();
        state.bInitialised = false;
    }
}

bool R3DAudioBridge::open(const QString& sPath)
{
    // Reset first, so a failed open leaves isOpen false and every size at 0.
    m_clip.reset();
    m_position = 0;
    m_totalSize = 0;
    m_channels = 0;
    m_samples = 0;
    if (!m_buffer)
        return false;
    R3dClipApi api;
    {
        RuntimeState& state = runtimeState();
        QMutexLocker locker(&state.mutex);
        if (!state.bInitialised)
            return false;
        // The entry table is copied under the lock; the clip then keeps its own copy.
        api = R3dSdkLoader::instance()->clipApi();
    }
    auto clip = std::make_unique<R3dClip>(api);
    if (!clip->open(QFile::encodeName(sPath))) {
        qCDebug(lcSynch) << "RED runtime cannot open" << sPath;
        return false;
    }
    const uint32_t uChannels = clip->audioChannelCount();
    const uint64_t uSamples = clip->audioSampleCount();
    const uint64_t uFrameSize = uint64_t(uChannels) * kBytesPerSample;
    const uint64_t uMaxData = uint64_t(std::numeric_limits<int64_t>::max()) - kHeaderSize;
    // The virtual file length, samples * frame size + 28, must fit in int64_t. With no channels
    // the frame size is 0, no check applies, and the file is the header alone.
    if (uChannels > kMaxChannels || (uFrameSize != 0 && uSamples > uMaxData / uFrameSize)) {
        qCDebug(lcSynch) << "RED clip audio not usable:" << uChannels << "channels," << uSamples << "samples" << sPath;
        return false;
    }
    m_channels = uChannels;
    m_samples = uSamples;
    m_totalSize = int64_t(uSamples * uFrameSize) + kHeaderSize;
    // A clip without sample rate metadata gets 0 in the header.
    const int64_t iRate = clip->hasMetadata("samplerate") ? clip->metadataInt("samplerate") : 0;
    m_clip = std::move(clip);
    buildHeader(saturated<uint32_t>(iRate));
    return true;
}

void R3DAudioBridge::buildHeader(uint32_t uSampleRate)
{
    // AU layout, all big-endian: magic, data offset (28), data size, encoding, sample rate,
    // channel count, then a zero word that fills the header to 28 bytes.
    uint8_t* pHeader = m_header.data();
    storeBigEndian(pHeader, kAuMagic);
    storeBigEndian(pHeader + 4, kHeaderSize);
    storeBigEndian(pHeader + 8, kAuUnknownSize);
    storeBigEndian(pHeader + 12, kAuLinearPcm32);
    storeBigEndian(pHeader + 16, uSampleRate);
    storeBigEndian(pHeader + 20, m_channels);
    storeBigEndian(pHeader + 24, 0);
}

int R3DAudioBridge::read(void* pOpaque, uint8_t* pBuffer, int iSize)
{
    // pOpaque must be the bridge the AVIO context was created with.
    return static_cast<R3DAudioBridge*>(pOpaque)->readBytes(pBuffer, iSize);
}

int64_t R3DAudioBridge::seek(void* pOpaque, int64_t iOffset, int iWhence)
{
    return static_cast<R3DAudioBridge*>(pOpaque)->seekTo(iOffset, iWhence);
}

int R3DAudioBridge::readBytes(uint8_t* pBuffer, int iSize)
{
    if (!m_clip || iSize <= 0)
        return AVERROR_EOF;
    // Header bytes first, even when no whole frame fits behind them.
    int64_t iCopied = 0;
    // A read that ends inside the header copies only header bytes; data starts with the next call.
    if (m_position < kHeaderSize) {
        iCopied = std::min<int64_t>(kHeaderSize - m_position, iSize);
        std::memcpy(pBuffer, m_header.data() + m_position, size_t(iCopied));
    }
    const uint64_t uFrameSize = uint64_t(m_channels) * kBytesPerSample;
    const int64_t iDataPosition = m_position + iCopied - kHeaderSize;
    if (uFrameSize != 0 && iDataPosition >= 0) {
        // Positions past the header stay on frame boundaries, because seekTo refuses others and
        // reads add whole frames. Example: 2 channels (8-byte frames), position 0, iSize 32768: 28
        // header bytes, then (32768 - 28) / 8 = 4092 frames, 32764 bytes in all.
        const uint64_t uFirstFrame = uint64_t(iDataPosition) / uFrameSize;
        const uint64_t uFramesLeft = uFirstFrame < m_samples ? m_samples - uFirstFrame : 0;
        // Limited by the caller's space, the buffer's capacity and the frames left in the clip.
        const uint64_t uFrames = std::min({uint64_t(iSize - iCopied) / uFrameSize, kBufferSize / uFrameSize, uFramesLeft});
        if (uFrames > 0) {
            // A runtime may report more than it was asked for (a clip switch):
            // only the frames asked for are in the buffer.
            const uint64_t uDecoded =
                std::min(m_clip->decodeAudioBlock(uFirstFrame, uFrames, m_buffer.get(), kBufferSize), uFrames);
            std::memcpy(pBuffer + iCopied, m_buffer.get(), size_t(uDecoded * uFrameSize));
            iCopied += int64_t(uDecoded * uFrameSize);
        }
    }
    // Nothing was copied: the position is past the end, no frames are left, or no whole frame fits
    // in iSize.
    if (iCopied == 0)
        return AVERROR_EOF;
    m_position += iCopied;
    return int(iCopied);
}

int64_t R3DAudioBridge::seekTo(int64_t iOffset, int iWhence)
{
    iWhence &= ~AVSEEK_FORCE;
    if (iWhence == AVSEEK_SIZE)
        return m_totalSize;
    if (iWhence < 0 || iWhence > 2)
        return -1;
    // libavformat hands absolute offsets whatever the whence; data is read
    // in whole frames only.
    const int64_t iFrameSize = int64_t(m_channels) * kBytesPerSample;
    // Seeking to exactly the total size is refused as well.
    if (iOffset < 0 || iOffset >= m_totalSize)
        return -1;
    // Offsets inside the header are allowed; data offsets must sit on a frame boundary. With
    // 8-byte frames, 36 is accepted and 38 is refused.
    if (iOffset > kHeaderSize && iFrameSize != 0 && (iOffset - kHeaderSize) % iFrameSize != 0)
        return -1;
    m_position = iOffset;
    return iOffset;
}

void R3DAudioBridge::readMediaInfo(MediaInfo& info) const
{
    if (!m_clip)
        return;
    int32_t iDuration = 0;
    info.hasAudio = m_channels != 0;
    if (m_channels != 0) {
        if (m_clip->hasMetadata("samplerate"))
            info.audioRate = saturated<int32_t>(m_clip->metadataInt("samplerate"));
        // Duration comes from the audio samples when the rate is known, and otherwise from the
        // video frames below.
        if (info.audioRate > 0)
            iDuration = samplesToMs(m_samples, info.audioRate);
        info.channelSystem.init(channelLayoutIdForCount(int(m_channels)), ChannelRouting::Renumber, uint8_t(m_channels));
        if (m_clip->hasMetadata("sample_size"))
            info.audioBits = saturated<uint8_t>(m_clip->metadataInt("sample_size"));
    }

    double dTimecodeRate = m_clip->timecodeFrameRate();
    if (!std::isfinite(dTimecodeRate) || dTimecodeRate <= 0.0)
        dTimecodeRate = kDefaultTimecodeRate;
    const QByteArray timecodeText = m_clip->startTimecode(0).toUtf8();
    AVTimecode timecode;
    // Reads the clip's first start timecode. A text the library rejects leaves info.startTimecode
    // as it was.
    const int iTimecode = av_timecode_init_from_string(&timecode, frameRateToRational(dTimecodeRate),
                                                       timecodeText.constData(), nullptr);
    if (iTimecode == 0)
        info.startTimecode = timecode;
    else
        qCDebug(lcSynch) << "RED clip start timecode not read:" << timecodeText;

    const double dVideoRate = m_clip->videoFrameRate();
    if (iDuration == 0)
        iDuration = countToMs(m_clip->videoFrameCount(), dVideoRate);
    info.duration = iDuration;

    VideoFormat format;
    format.width = saturated<uint16_t>(m_clip->width());
    format.height = saturated<uint16_t>(m_clip->height());
    format.fieldDominance = FieldDominance::None;
    format.frameRate = std::isfinite(dVideoRate) ? dVideoRate : 0.0;
    info.videoFormat = mediainfo::pooledVideoFormat(format);
    // Set whenever a clip is open, even when some fields stayed unread.
    info.valid = 1;
}

bool R3DAudioBridge::metadataText(const char* pName, QString& sValue) const
{
    if (!m_clip || !m_clip->hasMetadata(pName))
        return false;
    sValue = m_clip->metadataString(pName);
    return true;
}
