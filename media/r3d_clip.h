#pragma once

#include "media/r3d_clip_api.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

// A text read from the runtime through a caller buffer. The runtime answers
// the text's full length; a buffer that was too small grows and the runtime
// is asked again, up to kMaxSize (longer texts are cut).
class R3dStringBuffer {
public:
    static constexpr uint32_t kMaxSize = 64 * 1024;

    // ask(char* pBuffer, uint32_t uSize) returns the text's full length.
    template <typename AskT>
    void read(AskT ask)
    {
        m_data.assign(kInitialSize, '\0');
        uint32_t uLength = ask(m_data.data(), uint32_t(m_data.size()));
        if (uLength >= m_data.size() && m_data.size() < kMaxSize) {
            m_data.assign(std::min<size_t>(size_t(uLength) + 1, kMaxSize), '\0');
            ask(m_data.data(), uint32_t(m_data.size()));
        }
        m_data.back() = '\0';
    }

    // "" when nothing was read.
    const char* text() const { return m_data.empty() ? "" : m_data.data(); }
    QString toString() const { return QString::fromUtf8(text()); }

private:
    static constexpr size_t kInitialSize = 256;
    std::vector<char> m_data;
};

// One clip opened by the RED runtime; forwards to the runtime's clip entries.
// Valid only while the runtime stays loaded (a live RED audio bridge keeps it).
class R3dClip {
public:
    explicit R3dClip(const R3dClipApi& api) : m_api(api) {}
    ~R3dClip();
    R3dClip(const R3dClip&) = delete;
    R3dClip& operator=(const R3dClip&) = delete;

    // Opens the clip at the encoded path; false (nothing kept) when the
    // runtime does not answer status 0.
    bool open(const QByteArray& path);
    bool isOpen() const { return m_clip != nullptr; }

    uint32_t audioChannelCount() const { return m_api.audioChannelCount(m_clip); }
    uint64_t audioSampleCount() const { return m_api.audioSampleCount(m_clip); }
    // Frames decoded from uFirstFrame, as the runtime reports them.
    uint64_t decodeAudioBlock(uint64_t uFirstFrame, uint64_t uFrames, void* pBuffer, uint64_t uBufferSize) const;
    uint32_t width() const { return m_api.width(m_clip); }
    uint32_t height() const { return m_api.height(m_clip); }
    uint32_t videoFrameCount() const { return m_api.videoFrameCount(m_clip); }
    float videoFrameRate() const { return m_api.videoFrameRate(m_clip); }
    float timecodeFrameRate() const { return m_api.timecodeFrameRate(m_clip); }
    QString startTimecode(uint32_t uIndex) const;
    bool hasMetadata(const char* pName) const { return m_api.hasMetadata(m_clip, pName) != 0; }
    int64_t metadataInt(const char* pName) const { return m_api.metadataInt(m_clip, pName); }
    QString metadataString(const char* pName) const;

private:
    void destroy();

    R3dClipApi m_api;
    R3dRuntimeClip* m_clip = nullptr;
};
