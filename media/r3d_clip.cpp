/*
 * Owns one runtime clip handle and forwards calls to its copied entry table. Texts are fetched
 * through R3dStringBuffer, which asks again when its buffer was too small.
 */
#include "media/r3d_clip.h"

R3dClip::~R3dClip()
{
    if (m_clip)
        m_api.close(m_clip);
    destroy();
}

bool R3dClip::open(const QByteArray& path)
{
    // Any earlier handle is released first, so reopening does not keep two.
    destroy();
    if (!m_api.loaded())
        return false;
    m_clip = m_api.open(path.constData());
    // A handle with nonzero status is destroyed at once, and open reports false.
    if (m_clip && m_api.status(m_clip) != 0)
        destroy();
    return m_clip != nullptr;
}

void R3dClip::destroy()
{
    if (m_clip)
        m_api.destroy(m_clip);
    m_clip = nullptr;
}

uint64_t R3dClip::decodeAudioBlock(uint64_t uFirstFrame, uint64_t uFrames, void* pBuffer, uint64_t uBufferSize) const
{
    // uFrames is in-out: the runtime overwrites it with the count decoded.
    m_api.decodeAudioBlock(m_clip, uFirstFrame, &uFrames, pBuffer, uBufferSize);
    return uFrames;
}

QString R3dClip::startTimecode(uint32_t uIndex) const
{
    R3dStringBuffer text;
    text.read([&](char* pBuffer, uint32_t uSize) { return m_api.startTimecode(m_clip, uIndex, pBuffer, uSize); });
    return text.toString();
}

QString R3dClip::metadataString(const char* pName) const
{
    R3dStringBuffer text;
    text.read([&](char* pBuffer, uint32_t uSize) { return m_api.metadataText(m_clip, pName, pBuffer, uSize); });
    return text.toString();
}
