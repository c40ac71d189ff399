#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class R3dClip;
struct MediaInfo;

// The audio of a RED .R3D clip, read through the RED runtime and served to
// libavformat as an AU stream: a 28-byte header, then the clip's interleaved
// 32-bit big-endian samples as the runtime decodes them. Every live bridge
// keeps the runtime loaded; the last one to go unloads it. A bridge is used by
// one thread at a time.
class R3DAudioBridge {
public:
    static constexpr int kHeaderSize = 28;
    static constexpr int kBufferSize = 1 << 20;
    static constexpr uint32_t kMaxChannels = 255;

    R3DAudioBridge();
    ~R3DAudioBridge();
    R3DAudioBridge(const R3DAudioBridge&) = delete;
    R3DAudioBridge& operator=(const R3DAudioBridge&) = delete;

    // False when the runtime is not loaded, the runtime refuses the clip, or
    // the clip has more than kMaxChannels channels or an impossible size.
    bool open(const QString& sPath);
    bool isOpen() const { return m_clip != nullptr; }
    uint32_t channelCount() const { return m_channels; }
    int64_t totalSize() const { return m_totalSize; }

    void readMediaInfo(MediaInfo& info) const;
    // False when the clip has no metadata item of that name.
    bool metadataText(const char* pName, QString& sValue) const;

    // AVIO callbacks, opaque = the bridge: bytes copied or AVERROR_EOF; the new
    // position, the total size for AVSEEK_SIZE, or -1.
    static int read(void* pOpaque, uint8_t* pBuffer, int iSize);
    static int64_t seek(void* pOpaque, int64_t iOffset, int iWhence);

private:
    struct AlignedDelete {
        void operator()(uint8_t* pBuffer) const;
    };

    int readBytes(uint8_t* pBuffer, int iSize);
    int64_t seekTo(int64_t iOffset, int iWhence);
    void buildHeader(uint32_t uSampleRate);

    std::unique_ptr<R3dClip> m_clip;
    int64_t m_position = 0;
    int64_t m_totalSize = 0;
    uint32_t m_channels = 0;
    uint64_t m_samples = 0; // per channel
    std::unique_ptr<uint8_t, AlignedDelete> m_buffer;
    std::array<uint8_t, kHeaderSize> m_header{};
};
