/*
 * Holds per-stream waveform peak segments for one media file and stores them in a file under the
 * peak cache root. The layout is a magic string, a version byte and a stream count, then per
 * stream its index and segment count, and per segment its start, end, pair count and raw pairs.
 * Loading parses into a local map that is swapped in only when the whole file is valid; the
 * streams are only touched under m_mutex. New segments are merged per stream and saved when the
 * peak cache is on, else marked unsaved; the destructor saves what is still unsaved.
 */
#include "media/peak_cache.h"

#include "model/constants.h"
#include "model/media_file.h"
#include "model/stream_bounds.h"

#include <QDataStream>
#include <QFile>
#include <QMutexLocker>
#include <QSaveFile>

#include <algorithm>
#include <limits>

namespace {

const QString magic = QStringLiteral("peak");
// A file of any other version is rejected whole.
constexpr qint8 fileVersion = 1;

// Smallest byte sizes of the blocks of the file, to bound every count by the bytes left.
constexpr qint64 streamHeaderBytes = 8;   // stream index, segment count
constexpr qint64 segmentHeaderBytes = 12; // start, end, pair count
constexpr qint64 pairBytes = 2;

static_assert(sizeof(PeakPair) == pairBytes, "peak pairs are read and written as raw bytes");

// The magic is a serialised QString (byte length, then UTF-16 big-endian); it is compared by hand so that a
// foreign length field never drives an allocation.
bool readMagic(QDataStream& in)
{
    static const QByteArray expected("\0p\0e\0a\0k", 8);
    quint32 byteLength = 0;
    in >> byteLength;
    // Any other length fails before a byte of text is read.
    if (in.status() != QDataStream::Ok || byteLength != static_cast<quint32>(expected.size())) {
        return false;
    }
    QByteArray text(expected.size(), Qt::Uninitialized);
    return in.readRawData(text.data(), text.size()) == text.size() && text == expected;
}

bool readSegment(QDataStream& in, PeakSegment& segment)
{
    qint32 pairCount = 0;
    in >> segment.iStart >> segment.iEnd >> pairCount;
    // The first test keeps pairCount * pairBytes within an int; countFitsInStream bounds it by the
    // bytes left before the resize below allocates.
    if (in.status() != QDataStream::Ok || pairCount > std::numeric_limits<int>::max() / pairBytes ||
        !countFitsInStream(in, pairCount, pairBytes)) {
        return false;
    }
    // Merging relies on one pair per tick.
    if (static_cast<qint64>(segment.iEnd) - segment.iStart != pairCount) {
        return false;
    }
    segment.pairs.resize(static_cast<size_t>(pairCount));
    const int byteCount = static_cast<int>(pairCount * pairBytes);
    return in.readRawData(reinterpret_cast<char*>(segment.pairs.data()), byteCount) == byteCount;
}

} // namespace

PeakCache::PeakCache(MediaFile* pFile) : MediaFileCache(pFile)
{
    if (pFile) {
        // Settles the file's cache name here, before pool threads ask for it while saving.
        pFile->cacheName();
        pFile->setCache(MediaFile::kPeakCacheTag, this);
    }
}

PeakCache::~PeakCache()
{
    // An empty cache (nothing built, or a file that did not load) is never written: it would
    // replace a file this version could not read with nothing.
    bool bEmpty = false;
    {
        QMutexLocker locker(&m_mutex);
        // Read under the lock, which is released before save, since serialise locks m_mutex again.
        bEmpty = m_streams.empty();
    }
    if (!isSaved() && !bEmpty && peakCacheOn.load() && mediaExists())
        save();
}

QString PeakCache::fileName() const
{
    // Without a media file the name is empty.
    return mediaFile() ? mediaFile()->cacheName() + QStringLiteral(".peak") : QString();
}

QString PeakCache::filePath() const
{
    return peakCacheRoot.path() + QStringLiteral("peak/") + fileName();
}

void PeakCache::clear()
{
    {
        QMutexLocker locker(&m_mutex);
        m_streams.clear();
    }
    setSaved(false);
}

bool PeakCache::load()
{
    // Clearing first leaves the cache empty and unsaved when the file is missing or unreadable.
    clear();
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    if (!deserialise(file)) {
        clear();
        return false;
    }
    // Marked saved: the contents match the file on disk.
    setSaved(true);
    return true;
}

bool PeakCache::deserialise(QIODevice& device)
{
    QDataStream in(&device);
    qint8 version = 0;
    if (!readMagic(in)) {
        return false;
    }
    in >> version;
    if (in.status() != QDataStream::Ok || version != fileVersion) {
        return false;
    }
    qint32 streamCount = 0;
    in >> streamCount;
    if (in.status() != QDataStream::Ok || !countFitsInStream(in, streamCount, streamHeaderBytes)) {
        return false;
    }
    // Parsed into a local map, so a file that fails halfway leaves the current streams untouched.
    std::map<int, PeakSegmentDeque> streams;
    for (qint32 s = 0; s < streamCount; ++s) {
        qint32 streamIndex = 0;
        qint32 segmentCount = 0;
        in >> streamIndex >> segmentCount;
        if (in.status() != QDataStream::Ok || !countFitsInStream(in, segmentCount, segmentHeaderBytes)) {
            return false;
        }
        for (qint32 g = 0; g < segmentCount; ++g) {
            PeakSegment segment;
            if (!readSegment(in, segment)) {
                return false;
            }
            // Segments are appended in file order; a repeated stream index adds to the same deque.
            streams[streamIndex].push_back(std::move(segment));
        }
    }
    QMutexLocker locker(&m_mutex);
    // Swapped under the lock, so readers see either the old streams or the complete new ones.
    m_streams.swap(streams);
    return true;
}

bool PeakCache::save()
{
    const QByteArray bytes = serialise();
    QSaveFile file(filePath());
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failed write
    // leaves the old cache file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return false;
    }
    setSaved(true);
    return true;
}

QByteArray PeakCache::serialise() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Locked for the whole write, so every count and pair comes from the same state.
    QMutexLocker locker(&m_mutex);
    // The magic goes out as a serialised QString, the form readMagic checks by hand.
    out << magic << fileVersion << static_cast<qint32>(m_streams.size());
    for (const auto& [streamIndex, segments] : m_streams) {
        out << static_cast<qint32>(streamIndex) << static_cast<qint32>(segments.size());
        for (const PeakSegment& segment : segments) {
            out << segment.iStart << segment.iEnd << static_cast<qint32>(segment.pairs.size());
            out.writeRawData(reinterpret_cast<const char*>(segment.pairs.data()),
                             static_cast<int>(segment.pairs.size() * pairBytes));
        }
    }
    return bytes;
}

PeakSegmentDeque PeakCache::segments(int iStreamIndex) const
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_streams.find(iStreamIndex);
    return it == m_streams.end() ? PeakSegmentDeque() : it->second;
}

PeakSegmentDeque PeakCache::segmentsIn(int iStreamIndex, qint32 iFrom, qint32 iTo, bool* pStreamHasPeaks) const
{
    QMutexLocker locker(&m_mutex);
    PeakSegmentDeque parts;
    const auto it = m_streams.find(iStreamIndex);
    if (pStreamHasPeaks)
        *pStreamHasPeaks = it != m_streams.end() && !it->second.empty();
    if (it == m_streams.end())
        return parts;
    for (const PeakSegment& segment : it->second) {
        // The scan stops at the first segment starting at or after iTo, which relies on the deque
        // being ordered by start.
        if (segment.iStart >= iTo)
            break;
        const qint32 iStart = std::max(segment.iStart, iFrom);
        // Clipped to the range and to the pairs actually held. Example: segment 100 to 200 with
        // range 150 to 400 gives a part from 150 to 200 holding pairs 50 to 99.
        const qint32 iEnd = std::min({segment.iEnd, iTo, qint32(segment.iStart + qint64(segment.pairs.size()))});
        if (iEnd <= iStart)
            continue;
        PeakSegment part;
        part.iStart = iStart;
        part.iEnd = iEnd;
        part.pairs.assign(segment.pairs.begin() + (iStart - segment.iStart), segment.pairs.begin() + (iEnd - segment.iStart));
        parts.push_back(std::move(part));
    }
    return parts;
}

QList<int> PeakCache::streamIndices() const
{
    QMutexLocker locker(&m_mutex);
    QList<int> indices;
    for (const auto& entry : m_streams) {
        indices.append(entry.first);
    }
    return indices;
}

void PeakCache::addSegment(int iStreamIndex, PeakSegment segment)
{
    {
        QMutexLocker locker(&m_mutex);
        peaks::merge(m_streams[iStreamIndex], std::move(segment));
    }
    // Any merged segment ends the building state that the peak build observer set.
    m_bBuilding.store(false);
    emit updated();
    // With the cache off, the merged peaks stay in memory, marked unsaved.
    if (peakCacheOn.load()) {
        saveIfExists();
    } else {
        setSaved(false);
    }
}
