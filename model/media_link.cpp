/*
 * Implements MediaLink, which keeps the XML's view of a medium and falls back to its MediaFile
 * where the XML gives nothing. The constructor subscribes to the file's changed signal, so the
 * link reloads its caches whenever the file does. frameRate, speedRatio and durationMs blend the
 * link's own values with the file's, and updateFromFile copies file values in under a part mask.
 */
#include "model/media_link.h"

#include "model/constants.h"
#include "model/media_file.h"
#include "model/time_math.h"

#include <cmath>

MediaLink::MediaLink(MediaFile* pFile) : QObject(nullptr), m_pFile(pFile)
{
    // A link without a file is never updated. When the file is deleted, the QPointer member turns
    // null and Qt drops the connection.
    if (pFile)
        connect(pFile, &MediaFile::changed, this, &MediaLink::updateSourceFile);
}

MediaLink::~MediaLink()
{
    m_caches.deleteAll();
}

MediaFile* MediaLink::file() const
{
    return m_pFile;
}

void MediaLink::updateSourceFile()
{
    // This is gated on synchroCacheOn, not peakCacheOn, because the link holds the fingerprint and
    // match caches.
    if (synchroCacheOn.load())
        m_caches.loadAllIfExist();
    emit updated();
}

double MediaLink::frameRate() const
{
    // A zero own rate falls back to the file's rate, even when that is zero too.
    if (info.videoFormat && info.videoFormat->frameRate > 0.0)
        return info.videoFormat->frameRate;
    if (m_pFile && m_pFile->info()->videoFormat)
        return m_pFile->info()->videoFormat->frameRate;
    return 0.0;
}

double MediaLink::speedRatio() const
{
    if (!info.videoFormat || !m_pFile || !m_pFile->info()->videoFormat)
        return 1.0;
    const double dOwn = info.videoFormat->frameRate;
    const double dFile = m_pFile->info()->videoFormat->frameRate;
    if (dOwn == 0.0 || dFile == 0.0)
        return 1.0;
    // For example, the XML states 25 and the file holds 50, giving a ratio of 0.5.
    return dOwn / dFile;
}

int32_t MediaLink::durationMs() const
{
    const int32_t iDuration = info.duration > 0 ? info.duration : (m_pFile ? m_pFile->info()->duration : 0);
    // Dividing by the ratio stretches or shrinks the duration: 10000 ms at ratio 0.5 gives 20000
    // ms. The ratio is never zero here.
    return clampToInt32(std::trunc(iDuration / speedRatio()));
}

void MediaLink::updateFromFile(uint32_t uMask, InfoCopy eCopy)
{
    // valid is set only once the media has been read, so an unread file cannot overwrite the XML's
    // values with zeros.
    if (!m_pFile || !m_pFile->info()->valid)
        return;
    const MediaInfo& source = *m_pFile->info();
    const bool bAll = eCopy == InfoCopy::All;
    if ((uMask & MediaInfoPart::Duration) && (bAll || source.duration != 0))
        info.duration = source.duration;
    // In KnownOnly mode, a file without audio leaves every audio field as the XML had it; a file
    // with audio still skips a zero bit depth or rate.
    if ((uMask & MediaInfoPart::Audio) && (bAll || source.hasAudio)) {
        info.hasAudio = source.hasAudio;
        if (bAll || source.audioBits != 0)
            info.audioBits = source.audioBits;
        if (bAll || source.audioRate != 0)
            info.audioRate = source.audioRate;
    }
    if ((uMask & MediaInfoPart::Channels) && (bAll || source.hasAudio))
        info.channelSystem = source.channelSystem;
    // In KnownOnly mode a start of 0 ms counts as unknown, including a real timecode at frame 0.
    if ((uMask & MediaInfoPart::Timecode) && (bAll || timecodeStartMs(source.startTimecode) != 0))
        info.startTimecode = source.startTimecode;
    if ((uMask & MediaInfoPart::VideoFormat) && (bAll || source.videoFormat))
        info.videoFormat = source.videoFormat;
}

MediaLink* MediaLink::clone() const
{
    // The constructor connects the copy to the same file; id and caches stay empty.
    auto* pCopy = new MediaLink(m_pFile);
    pCopy->uid = uid;
    pCopy->info = info;
    return pCopy;
}
