/*
 * Implements MediaFile. The given path is kept as is, while a normalised copy drives fileInfo, the
 * recording time and the cache name. The demuxer is opened through process-wide hooks only while
 * acquireIO keeps a positive use count, and closed when the count returns to 0. compare chains
 * sort keys until one differs. The hooks and the numbering counter are file-scope state shared by
 * every MediaFile, so setIOHooks has to run before the first acquireIO; otherwise every open fails
 * with NoDecoders.
 */
#include "model/media_file.h"

#include "model/constants.h"
#include "model/logging.h"
#include "model/media_path.h"
#include "model/named_timestamp.h"

#include <atomic>

namespace {

// Numbers tell apart files of the same name in log lines.
std::atomic<int32_t> g_iNextNumber{0};
// Copied in by setIOHooks and read by openIO and closeIO without a lock, so install it before any
// file is opened.
MediaIOHooks g_ioHooks;

// Three-way result built from operator< alone, so it serves QDateTime, qint64 and int alike; for
// example, ascending(2, 5) gives -1.
template <class T> int32_t ascending(const T& a, const T& b)
{
    if (a < b)
        return -1;
    if (b < a)
        return 1;
    return 0;
}

// Folds QString::compare's result of any size to -1, 0 or 1, so the name keys answer in the same
// range as the others.
int32_t sign(int iValue)
{
    return iValue < 0 ? -1 : (iValue > 0 ? 1 : 0);
}

} // namespace

// fetch_add gives each file a distinct number even when files are made on several threads; the
// first file made after resetCounter gets 0.
MediaFile::MediaFile(const QString& sPath) : QObject(nullptr), m_iNumber(g_iNextNumber.fetch_add(1))
{
    assignPath(sPath);
}

// Closes an open demuxer whatever its use count, then deletes the caches held for the file.
MediaFile::~MediaFile()
{
    closeIO();
    m_caches.deleteAll();
}

void MediaFile::setIOHooks(const MediaIOHooks& hooks)
{
    g_ioHooks = hooks;
}

MediaIOHooks MediaFile::ioHooks()
{
    return g_ioHooks;
}

void MediaFile::resetCounter()
{
    g_iNextNumber.store(0);
}

// fileInfo is built from the normalised path, so a file URL read from XML becomes a local path,
// while path() keeps the original text. Emitting changed lets every MediaLink on this file reload
// its own caches.
void MediaFile::assignPath(const QString& sPath)
{
    m_sPath = sPath;
    m_fileInfo = QFileInfo(normaliseMediaPath(sPath));
    m_recordTime = fileRecordTime(m_fileInfo);
    if (peakCacheOn.load())
        m_caches.loadAllIfExist();
    emit changed();
}

void MediaFile::setFilePath(const QString& sPath)
{
    // reset empties m_sCacheName along with the caches, so cacheName() is rebuilt from the new
    // file's name, time and size.
    reset(CacheReset::Clear);
    assignPath(sPath);
}

void MediaFile::reset(CacheReset eCaches)
{
    closeIO();
    m_fileInfo = QFileInfo();
    m_info = MediaInfo();
    m_recordTime = QDateTime();
    // The demuxer is already closed above, so the use count is dropped; a later releaseIO at count
    // 0 is ignored.
    m_uIOUseCount = 0;
    m_iIOError = ErrorCode::Success;
    m_sPath.clear();
    m_sCacheName.clear();
    if (eCaches == CacheReset::Delete)
        m_caches.deleteAll();
    else
        m_caches.clearAll();
}

// Only the first user opens the file; later calls just raise the count (1, 2, 3). A failed open
// leaves the count at 0, so the next call tries again.
uint32_t MediaFile::acquireIO()
{
    if (m_uIOUseCount > 0)
        return ++m_uIOUseCount;
    if (!openIO())
        return 0;
    m_uIOUseCount = 1;
    return 1;
}

void MediaFile::releaseIO()
{
    if (m_uIOUseCount == 0)
        return;
    if (--m_uIOUseCount == 0)
        closeIO();
}

bool MediaFile::openIO()
{
    if (!g_ioHooks.open) {
        // A start-up fault, not a media fault: the process never installed the media input.
        qCCritical(lcSynch) << "Cannot open" << displayName() << ": the media I/O hooks are not installed";
        m_iIOError = ErrorCode::NoDecoders;
        return false;
    }
    int iError = 0;
    m_pIO = g_ioHooks.open(*this, &iError);
    if (!m_pIO) {
        // A hook that fails without setting an error number still leaves a failure code, never
        // Success.
        m_iIOError = iError != 0 ? iError : ErrorCode::CannotReadMedia;
        return false;
    }
    m_iIOError = ErrorCode::Success;
    // The MEDIAINFO line is built only when synch debug output is on, because it formats dates and
    // asks the hook for the codec name.
    if (lcSynch().isDebugEnabled()) {
        const double dFps = m_info.videoFormat ? m_info.videoFormat->frameRate : 0.0;
        const QString sCodec = (m_info.hasAudio && g_ioHooks.audioCodecName) ? g_ioHooks.audioCodecName(m_pIO)
                                                                             : QStringLiteral("no audio");
        qCDebug(lcSynch) << "MEDIAINFO" << displayName()
                         << "recTime =" << m_recordTime.toUTC().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                         << "fps =" << dFps << "duration =" << m_info.duration
                         << "tcStart =" << timecodeStartMs(m_info.startTimecode) << "codec =" << sCodec;
    }
    return true;
}

void MediaFile::closeIO()
{
    if (m_pIO && g_ioHooks.close)
        g_ioHooks.close(m_pIO);
    m_pIO = nullptr;
}

QString MediaFile::cacheName() const
{
    // Built on first use and kept in a mutable member; reset clears it.
    if (m_sCacheName.isEmpty())
        m_sCacheName =
            NamedTimestamp(m_fileInfo.fileName(), m_fileInfo.lastModified(), m_fileInfo.size()).text.toCaseFolded();
    return m_sCacheName;
}

QString MediaFile::displayName() const
{
    return m_fileInfo.fileName() + QLatin1Char('\'') + QString::number(m_iNumber);
}

int32_t MediaFile::compare(const MediaFile* pOther, int iKeyCount, const int* pKeys) const
{
    // Without keys two files never compare equal: the result is 1.
    if (iKeyCount <= 0)
        return 1;
    for (int i = 0; i < iKeyCount; ++i) {
        const int32_t iResult = compareByKey(pOther, pKeys[i]);
        if (iResult != 0)
            return iResult;
    }
    return 0;
}

int32_t MediaFile::compareByKey(const MediaFile* pOther, int iKey) const
{
    switch (iKey) {
    case MediaSortKey::Duration:
        return ascending(m_info.duration, pOther->m_info.duration);
    case MediaSortKey::RecordTime:
        return ascending(m_recordTime, pOther->m_recordTime);
    case MediaSortKey::StartTimecode:
        return ascending(timecodeStartMs(m_info.startTimecode), timecodeStartMs(pOther->m_info.startTimecode));
    case MediaSortKey::BaseName:
        return sign(m_fileInfo.baseName().compare(pOther->m_fileInfo.baseName(), Qt::CaseInsensitive));
    case MediaSortKey::FileName:
        return sign(m_fileInfo.fileName().compare(pOther->m_fileInfo.fileName(), Qt::CaseInsensitive));
    case MediaSortKey::FileNameLength:
        return ascending(m_fileInfo.fileName().size(), pOther->m_fileInfo.fileName().size());
    case MediaSortKey::AbsolutePath:
        return sign(m_fileInfo.absoluteFilePath().compare(pOther->m_fileInfo.absoluteFilePath(), Qt::CaseInsensitive));
    // An unknown key also gives 1, so the comparison stops at it with a non-zero result.
    default:
        return 1;
    }
}
