#pragma once

#include "model/cache_table.h"
#include "model/media_info.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

class MediaFile;

// Parts of MediaLink::updateFromFile.
namespace MediaInfoPart {
enum : uint32_t {
    Audio = 1,       // hasAudio, audioBits, audioRate
    Channels = 2,    // channelSystem
    VideoFormat = 4, // the pooled video format
    Timecode = 8,    // the start timecode
    Duration = 16,
};
} // namespace MediaInfoPart

// One media reference of the imported XML (an XMEML "file" element or an
// FCPXML asset), shared by the clips that refer to it and owned by the
// Project. It keeps the media information as the XML states it and its own
// caches, and follows its file: when the file changes it reloads its caches
// and emits updated.
class MediaLink : public QObject {
    Q_OBJECT
public:
    static constexpr int kFingerprintCacheTag = 1;

    QString id;  // id of the XML element it was read from
    QString uid; // FCPXML asset uid
    MediaInfo info;

    explicit MediaLink(MediaFile* pFile);
    ~MediaLink() override;

    // Null when the link has no file or the file is gone.
    MediaFile* file() const;

    // Own video rate when above 0, else the file's, else 0.
    double frameRate() const;
    // Own video rate over the file's; 1.0 unless both are known and non-zero.
    double speedRatio() const;
    // Own duration when positive, else the file's, played at speedRatio.
    int32_t durationMs() const;

    // Which values updateFromFile copies.
    enum class InfoCopy {
        KnownOnly, // only values the file actually has (not 0, not unset)
        All,
    };
    // Copies the parts of the file's information named by uMask
    // (MediaInfoPart) as eCopy says. Nothing happens before the file has
    // been read.
    void updateFromFile(uint32_t uMask, InfoCopy eCopy);

    // A new link on the same file with the same information and uid; no id,
    // no caches. The caller owns it.
    MediaLink* clone() const;

    BasicCache* cache(int iTag) const { return m_caches.get(iTag); }
    void setCache(int iTag, BasicCache* pCache) { m_caches.set(iTag, pCache); }

signals:
    void updated();

private slots:
    void updateSourceFile();

private:
    // Null once the file is gone (the media files may be cleared first).
    QPointer<MediaFile> m_pFile;
    CacheTable m_caches;
};
