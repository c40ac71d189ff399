#pragma once

#include "model/cache_table.h"
#include "model/media_info.h"
#include "model/select_flags.h"

#include <QDateTime>
#include <QFileInfo>
#include <QObject>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>

class avCustomIOContext;
class MediaFile;

// How a media file opens its demuxer. The media library provides them
// (installMediaIOHooks) and whoever starts the process installs them once; the
// model cannot see the media library. `open` opens the file's fileInfo(), fills *file.info()
// and passes the recording time through setRecordTime; it returns null (and
// an error code in *pError) on failure. `audioCodecName` may be null.
struct MediaIOHooks {
    avCustomIOContext* (*open)(MediaFile& file, int* pError) = nullptr;
    void (*close)(avCustomIOContext* pIO) = nullptr;
    QString (*audioCodecName)(const avCustomIOContext* pIO) = nullptr;
};

// Sort keys of MediaFile::compare.
namespace MediaSortKey {
enum : int {
    Duration = 2,
    RecordTime = 3,
    StartTimecode = 4,
    BaseName = 5,
    FileName = 7,
    FileNameLength = 8,
    AbsolutePath = 9,
};
} // namespace MediaSortKey

// One media file on disk, shared by every clip that shows it: its path,
// recording time, the information read from it, its caches and, while
// somebody reads it, the open demuxer (use-counted by acquireIO/releaseIO).
class MediaFile : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeakCacheTag = 3;

    explicit MediaFile(const QString& sPath);
    ~MediaFile() override;

    // Opens the demuxer for the first user; returns the new use count, 0
    // when the file cannot be opened (lastIOError() tells why).
    virtual uint32_t acquireIO();
    // Closes the demuxer when the last user lets go; nothing at count 0.
    virtual void releaseIO();
    virtual MediaInfo* info() { return &m_info; }
    const MediaInfo* info() const { return &m_info; }

    avCustomIOContext* io() const { return m_pIO; }
    uint32_t ioUseCount() const { return m_uIOUseCount; }
    // Why the last open failed (an ErrorCode or the demuxer's error number;
    // ErrorCode::NoDecoders when no I/O hooks were installed); Success after
    // an open that worked.
    int32_t lastIOError() const { return m_iIOError; }
    // The path as it was given.
    const QString& path() const { return m_sPath; }
    // The normalised path.
    const QFileInfo& fileInfo() const { return m_fileInfo; }
    const QDateTime& recordTime() const { return m_recordTime; }
    void setRecordTime(const QDateTime& recordTime) { m_recordTime = recordTime; }
    int32_t number() const { return m_iNumber; }
    uint8_t uiFlags() const { return m_uUiFlags; }
    void setUiFlags(uint8_t uFlags) { m_uUiFlags = uFlags; }

    // Key shared by the file's ".peak", ".dat" and ".ml" files: file name,
    // last-modified time and size, case-folded.
    QString cacheName() const;
    // "A001.mov'3": file name and number, for log lines.
    QString displayName() const;

    BasicCache* cache(int iTag) const { return m_caches.get(iTag); }
    void setCache(int iTag, BasicCache* pCache) { m_caches.set(iTag, pCache); }

    // Points the file at another path: closes it, clears its caches (and
    // reloads them when peak caching is on), re-reads the recording time and
    // emits changed. A path that does not exist is stored all the same.
    void setFilePath(const QString& sPath);
    // What reset() does with the caches held for the file.
    enum class CacheReset {
        Clear,  // kept, emptied
        Delete, // removed from the file and deleted
    };
    // Closes the file and forgets what was read.
    void reset(CacheReset eCaches);

    // Compares by the keys in order (MediaSortKey); the first non-zero
    // result counts. 1 without keys or at an unknown key.
    int32_t compare(const MediaFile* pOther, int iKeyCount, const int* pKeys) const;
    int32_t compare(const MediaFile* pOther, std::initializer_list<int> keys) const
    {
        return compare(pOther, static_cast<int>(keys.size()), keys.begin());
    }

    static void setIOHooks(const MediaIOHooks& hooks);
    static MediaIOHooks ioHooks();
    // The next file made takes number 0.
    static void resetCounter();

signals:
    void changed();
    void selected(ui::eSelectFlags flag, bool bOn);
    void selected(ui::eSelectFlags flag);

private:
    bool openIO();
    void closeIO();
    void assignPath(const QString& sPath);
    int32_t compareByKey(const MediaFile* pOther, int iKey) const;

    avCustomIOContext* m_pIO = nullptr;
    MediaInfo m_info;
    uint32_t m_uIOUseCount = 0;
    int32_t m_iIOError = 0;
    QString m_sPath;
    QFileInfo m_fileInfo;
    QDateTime m_recordTime;
    mutable QString m_sCacheName;
    CacheTable m_caches;
    int32_t m_iNumber = 0;
    uint8_t m_uUiFlags = 0;
};
